#!/usr/bin/env bash
# Builds and runs every test in build/: unit tests (also under ASan/UBSan), the wk-invoke
# suites, browser tests, the real window, printers, keyring, fuzzing and the display's
# load run. Run scripts/setup.sh first. Arguments go to ctest (e.g. -R '^browser\.').
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

# What only the tests need.
TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev clang-format-14
  chromium xvfb xauth x11-utils matchbox-window-manager
  gnome-keyring dbus dbus-x11 cups-daemon cups-client
)
install_packages "${TEST_PACKAGES[@]}"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DWK_TESTS=ON -DWK_SANITIZE=ON -DWK_FUZZ=ON -DWK_BENCH=ON >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure -j "$(nproc)" "$@"
