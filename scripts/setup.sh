#!/usr/bin/env bash
# Sets up a Debian 12 machine and builds everything into build/. Safe to run again:
# it installs only what is missing and rebuilds only what changed.
set -euo pipefail
cd "$(dirname "$0")/.."

# The front end's build (Vite 7) needs Node.js ^20.19.0 || >=22.12.0. This script installs
# no Node.js, so it stops here, before installing or building anything, when it finds none
# that fits.
node_fits() {
  local major minor
  IFS=. read -r major minor _ <<<"${1#v}"
  [[ $major =~ ^[0-9]+$ && $minor =~ ^[0-9]+$ ]] || return 1
  ((major == 20 && minor >= 19)) || ((major == 22 && minor >= 12)) || ((major > 22))
}
node_version=$(node --version 2>/dev/null || true)
if ! node_fits "$node_version"; then
  echo "setup.sh: Node.js ${node_version:-is missing}${node_version:+ does not fit}." >&2
  echo "  The front end (Vite 7) needs Node.js 20.19 or later in the 20 line, or 22.12 or later." >&2
  echo "  Debian 12's own nodejs package (18) is too old: install Node.js 22 LTS, put its" >&2
  echo "  node and npm first on PATH, and run this again." >&2
  exit 1
fi

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libsqlite3-dev nlohmann-json3-dev libicu-dev libssl-dev libcurl4-openssl-dev
  libcpp-httplib-dev libpng-dev libjpeg62-turbo-dev libcups2-dev libsecret-1-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  chromium xvfb xauth x11-utils matchbox-window-manager libgl1-mesa-dri fonts-noto-color-emoji
  gnome-keyring dbus dbus-x11 cups-daemon cups-client python3
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The front end's packages, from the committed lock file.
if [[ -f web/package-lock.json ]]; then
  if [[ ! -f web/node_modules/.package-lock.json || web/package-lock.json -nt web/node_modules/.package-lock.json ]]; then
    (cd web && npm ci --no-audit --no-fund)
  fi
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
