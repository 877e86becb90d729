#!/usr/bin/env bash
# Smoke test of the real window under Xvfb, inside a private D-Bus session so that the
# credential store never touches a real keyring (the layout walk pairs with a fake cloud
# and keeps its token in a keyring of that session).
# Usage: smoke_test.sh WENUKASSE TEST_HOST CLOSE_HELPER WK_INVOKE SALE_SCRIPT LAYOUT_SCRIPT
#                      GRAB_HELPER PAINT_SCRIPT
set -euo pipefail

if [[ -z "${WK_SMOKE_DIR:-}" ]]; then
  WK_SMOKE_DIR=$(mktemp -d "${TMPDIR:-/tmp}/wk-window-XXXXXX")
  trap 'rm -rf "$WK_SMOKE_DIR"' EXIT
  export WK_SMOKE_DIR HOME="$WK_SMOKE_DIR/home" XDG_CONFIG_HOME="$WK_SMOKE_DIR/config"
  export XDG_CACHE_HOME="$WK_SMOKE_DIR/cache" NO_AT_BRIDGE=1 WENU_CLOUD_URL=http://127.0.0.1:9
  export XDG_RUNTIME_DIR="$WK_SMOKE_DIR/run"
  unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  status=0
  # -noreset: Xvfb otherwise starts over when its last client leaves, and a window started
  # in that moment (the test page's second run) cannot open the display.
  dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp -noreset" "$0" "$@" || status=$?
  exit "$status"
fi

WENUKASSE=$1 TEST_HOST=$2 CLOSE=$3 WK_INVOKE=$4 SALE_SCRIPT=$5 LAYOUT_SCRIPT=$6 GRAB=$7 PAINT_SCRIPT=$8
WORK=$WK_SMOKE_DIR
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill -9 "$p" 2>/dev/null || true; done
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  for f in "$WORK"/*.out "$WORK"/*.err; do
    [[ -f $f ]] && { echo "--- $f" >&2; tail -n 40 "$f" >&2; }
  done
  exit 1
}

now_ms() { date +%s%3N; }

# An unlocked keyring of this session, started before any program of the test could start
# the credential store on its own (a store started that way has no collection to write
# to): the layout walk pairs, and the device token goes there.
printf '%s' smoke-keyring | gnome-keyring-daemon --unlock --components=secrets >/dev/null ||
  fail "no keyring for the layout walk's pairing"

# start NAME BINARY DATA_HOME: starts BINARY with tracing on (trace lines and the
# page's console go to NAME.err); sets PID.
start() {
  local name=$1 binary=$2 data=$3
  mkdir -p "$data"
  WK_TRACE=1 XDG_DATA_HOME="$data" "$binary" >"$WORK/$name.out" 2>"$WORK/$name.err" &
  PID=$!
  PIDS+=("$PID")
}

# wait_for FILE PATTERN SECONDS: waits until FILE has a line matching PATTERN while PID runs.
wait_for() {
  local file=$1 pattern=$2 deadline=$(($(now_ms) + $3 * 1000))
  until grep -qE -- "$pattern" "$file" 2>/dev/null; do
    kill -0 "$PID" 2>/dev/null || fail "process ended before '$pattern' appeared in $file"
    (($(now_ms) < deadline)) || fail "'$pattern' did not appear in $file within $3 s"
    sleep 0.05
  done
}

# window_line TITLE CLASS: the xwininfo line of the mapped window with that title and class.
window_line() {
  xwininfo -root -tree | grep -F "\"$1\": (\"$2\"" | head -n 1 || true
}

wait_window() {
  local deadline=$(($(now_ms) + $3 * 1000)) line=""
  while [[ -z $line ]]; do
    (($(now_ms) < deadline)) || fail "no window \"$1\" within $3 s"
    sleep 0.1
    line=$(window_line "$1" "$2")
  done
  echo "$line"
}

# wait_exit SECONDS WHAT: waits for PID to end; sets EXIT_CODE.
wait_exit() {
  local deadline=$(($(now_ms) + $1 * 1000))
  while kill -0 "$PID" 2>/dev/null; do
    (($(now_ms) < deadline)) || fail "process did not end within $1 s $2"
    sleep 0.05
  done
  EXIT_CODE=0
  wait "$PID" || EXIT_CODE=$?
}

# close_and_wait: closes the main window as a person would and expects exit code 0.
close_and_wait() {
  local id
  id=$(window_line "Wenu Kasse" "de.wenu.kasse" | awk '{print $1}')
  [[ -n $id ]] || fail "main window not found for closing"
  "$CLOSE" "$id"
  wait_exit 30 "of closing its window"
  [[ $EXIT_CODE -eq 0 ]] || fail "exit code $EXIT_CODE after closing the window"
}

# --- 1. The product: window, front end, first command ------------------------------
t0=$(now_ms)
start product "$WENUKASSE" "$WORK/product"
wait_for "$WORK/product.err" '^wk-trace: answer status \{"ok":' 120
t1=$(now_ms)
line=$(wait_window "Wenu Kasse" "de.wenu.kasse" 30)
[[ $line == *" 1280x820+"* ]] || fail "window geometry: $line"
grep -q '^wk-trace: loaded wenu://app/index.html (' "$WORK/product.err" || fail "page not loaded"
if grep -E '^wk-trace: (csp|not found|blocked) ' "$WORK/product.err"; then
  fail "the front end met the policy, a missing file or the guard"
fi
[[ -d $WORK/product/de.wenu.kasse/webview ]] || fail "no web view data folder in the application's folder"
close_and_wait
inside=$(grep -m1 '^wk-trace: answer status' "$WORK/product.err" | grep -oE '\([0-9]+ ms\)$' || true)
echo "start to first answered status: $((t1 - t0)) ms measured outside, $inside inside"

# --- 2. The test page: bridge, shell abilities, policy, guard, local storage ----------
run_test_page() {
  local run=$1
  start "page$run" "$TEST_HOST" "$WORK/page"
  wait_for "$WORK/page$run.err" 'WK-TEST dialog-open' 120
  local box
  box=$(wait_window "wk-test-frage" "de.wenu.kasse" 30 | awk '{print $1}')
  "$CLOSE" "$box"
  wait_for "$WORK/page$run.err" 'WK-TEST done' 60
  if grep -q 'WK-TEST FAIL' "$WORK/page$run.err"; then
    fail "page checks failed: $(grep 'WK-TEST FAIL' "$WORK/page$run.err")"
  fi
  grep -q 'WK-TEST done failures=0' "$WORK/page$run.err" || fail "page checks incomplete"
  grep -q "WK-TEST storage-run $run" "$WORK/page$run.err" ||
    fail "local storage: expected run $run, got $(grep -o 'storage-run [0-9]*' "$WORK/page$run.err")"
  for blocked in 'wenu://elsewhere/index.html' 'http://127.0.0.1:8/'; do
    grep -qF "wk-trace: blocked $blocked (" "$WORK/page$run.err" || fail "guard did not report $blocked"
  done
  grep -q '^wk-trace: csp ' "$WORK/page$run.err" || fail "the inline script raised no policy violation"
  close_and_wait
}
run_test_page 1
run_test_page 2
echo "test page: $(grep -c 'WK-TEST ok' "$WORK/page1.err") checks passed in each of two runs"

# --- 3. A sale booked through the page reaches the file printer ------------------------
# The register is set up as the back office would leave it; the injected script (a test
# hook that is off unless WK_TEST_SCRIPT is set under WK_TRACE=1) taps a tile and pays.
mkdir -p "$WORK/sale"
RECEIPTS=$WORK/receipts.bin
seed() {
  XDG_DATA_HOME="$WORK/sale" "$WK_INVOKE" >>"$WORK/seed.out" 2>>"$WORK/seed.err"
}
printf '%s\n' '{"cmd":"start_standalone","args":{"venueName":"Café Smoke"}}' \
  "{\"cmd\":\"set_printer\",\"args\":{\"kind\":\"file\",\"target\":\"$RECEIPTS\",\"openDrawerOnCash\":false}}" \
  '{"cmd":"save_category","args":{"id":null,"name":"Getränke"}}' | seed
category=$(tail -n 1 "$WORK/seed.out" | sed -E 's/^[{]"ok":"([^"]+)"[}]$/\1/')
printf '{"cmd":"save_item","args":{"id":null,"categoryId":"%s","name":"Espresso","priceCents":250,"taxRate":19,"available":true}}\n' \
  "$category" | seed
if grep -q '"err"' "$WORK/seed.out"; then fail "seeding the sale register: $(cat "$WORK/seed.out")"; fi
WK_TEST_SCRIPT=$SALE_SCRIPT start sale "$WENUKASSE" "$WORK/sale"
wait_for "$WORK/sale.err" '^wk-trace: test (booked|timeout)' 120
grep -q '^wk-trace: test booked ' "$WORK/sale.err" || fail "the page did not book: $(grep 'wk-trace: test' "$WORK/sale.err")"
receipt=$(grep -m1 -oE 'wk-trace: test booked [^ ]+' "$WORK/sale.err" | awk '{print $4}')
deadline=$(($(now_ms) + 30000))
until [[ -f $RECEIPTS ]] && grep -aqF "$receipt" "$RECEIPTS"; do
  (($(now_ms) < deadline)) || fail "receipt $receipt not in the file printer's output"
  sleep 0.1
done
if grep -E '^wk-trace: (csp|not found|blocked) ' "$WORK/sale.err"; then
  fail "the sale met the policy, a missing file or the guard"
fi
close_and_wait
echo "sale through the page: receipt $receipt printed to the file printer"

# --- 3a. Every message line written is painted on the screen --------------------------
# The page writes an error alone in the message slot, an info after a storno and an
# error under it; the screen itself must show each line (a capture of the X screen: the
# engine's own snapshot paints afresh and would hide a region left unpainted), at the
# window's size and at its smallest.
seed_till() {
  mkdir -p "$1"
  printf '%s\n' '{"cmd":"start_standalone","args":{"venueName":"Café Smoke"}}' \
    '{"cmd":"save_category","args":{"id":null,"name":"Getränke"}}' |
    XDG_DATA_HOME="$1" "$WK_INVOKE" >"$1.seed" 2>&1
  local category
  category=$(tail -n 1 "$1.seed" | sed -E 's/^[{]"ok":"([^"]+)"[}]$/\1/')
  printf '{"cmd":"save_item","args":{"id":null,"categoryId":"%s","name":"Espresso","priceCents":250,"taxRate":19,"available":true}}\n' \
    "$category" | XDG_DATA_HOME="$1" "$WK_INVOKE" >>"$1.seed" 2>&1
  if grep -q '"err"' "$1.seed"; then fail "seeding $1: $(cat "$1.seed")"; fi
}
# screen_paint NAME: the screen's side of the page's steps, for the window started as NAME.
screen_paint() {
  mkdir -p "$WORK/$1-shots"
  python3 "$(dirname "$0")/screen_paint.py" "$WORK/$1.err" "$PID" "$GRAB" "$WK_INVOKE" \
    "$WORK/$1" "$WORK/$1-shots" >"$WORK/$1.screen" 2>&1 || {
    cat "$WORK/$1.screen" >&2
    fail "message lines not painted on the screen ($1)"
  }
  sed "s/^/  /" "$WORK/$1.screen"
}
seed_till "$WORK/paint"
WK_TEST_SCRIPT=$PAINT_SCRIPT start paint "$WENUKASSE" "$WORK/paint"
wait_window "Wenu Kasse" "de.wenu.kasse" 120 >/dev/null
echo "message lines on the screen at 1280 x 820:"
screen_paint paint
close_and_wait

PAINT_DISPLAY_FILE=$WORK/paint-small.display
seed_till "$WORK/paint-small"
WK_TRACE=1 WK_TEST_SCRIPT=$PAINT_SCRIPT XDG_DATA_HOME="$WORK/paint-small" \
  xvfb-run -a -s "-screen 0 900x640x24 -nolisten tcp -noreset" "$(dirname "$0")/on_small_screen.sh" \
  "$PAINT_DISPLAY_FILE" "$WENUKASSE" >"$WORK/paint-small.out" 2>"$WORK/paint-small.err" &
PID=$!
PIDS+=("$PID")
wait_for "$WORK/paint-small.err" '^wk-trace: test paint before' 120
echo "message lines on the screen at 900 x 640:"
(export $(cat "$PAINT_DISPLAY_FILE") && screen_paint paint-small)
small=$(env $(cat "$PAINT_DISPLAY_FILE") xwininfo -root -tree | grep -aF '"Wenu Kasse": ("de.wenu.kasse"' | head -n 1 || true)
[[ $small == *" 900x640+"* ]] || fail "small window geometry: $small"
env $(cat "$PAINT_DISPLAY_FILE") "$CLOSE" "$(awk '{print $1}' <<<"$small")"
wait_exit 30 "of closing the small window"

# --- 3b. Layout in the real engine at the window's size -------------------------------
# The injected walk starts at the onboarding card of a fresh folder, sets the register up
# through the bridge and checks every screen, panel and back-office tab it reaches; it
# pairs with a fake cloud on loopback that lists guest orders and reservations, and keeps
# the device token in an unlocked keyring of this session.
coproc CLOUD { exec python3 "$(dirname "$0")/../fake_cloud/fake_cloud.py"; }
PIDS+=("$CLOUD_PID")
read -r -t 30 cloud_port <&"${CLOUD[0]}" || fail "the fake cloud did not start"
[[ $cloud_port =~ ^PORT\ ([0-9]+)$ ]] || fail "the fake cloud said: $cloud_port"
CLOUD_URL=http://127.0.0.1:${BASH_REMATCH[1]}
# fresh_cloud: the walk's guest orders and reservations, as at the start of each walk.
fresh_cloud() {
  python3 - "$CLOUD_URL" "$(dirname "$LAYOUT_SCRIPT")/layout_cloud.json" <<'PY' || fail "setting up the fake cloud"
import sys, urllib.request
url, state = sys.argv[1], open(sys.argv[2], 'rb').read()
for what, body in (('reset', b''), ('state', state)):
    urllib.request.urlopen(urllib.request.Request(url + '/_fake/' + what, data=body, method='POST'), timeout=10).read()
PY
}
fresh_cloud
WENU_CLOUD_URL=$CLOUD_URL WK_TEST_SCRIPT=$LAYOUT_SCRIPT start layout "$WENUKASSE" "$WORK/layout"
wait_for "$WORK/layout.err" '^wk-trace: test layout done' 480
if grep '^wk-trace: test layout problem' "$WORK/layout.err" >&2; then
  fail "layout faults in the window (lines above)"
fi
if grep -E '^wk-trace: (csp|not found|blocked) ' "$WORK/layout.err"; then
  fail "the layout walk met the policy, a missing file or the guard"
fi
close_and_wait
echo "layout in the window: $(grep -m1 -oE 'views=[0-9]+' "$WORK/layout.err") checked without a fault"

# The same walk at the window's smallest size: a screen of its own, 900 × 640, whose window
# manager gives the window the whole screen, as a small till's display would.
SMALL_DISPLAY_FILE=$WORK/small.display
mkdir -p "$WORK/layout-small"
fresh_cloud
WENU_CLOUD_URL=$CLOUD_URL WK_TRACE=1 WK_TEST_SCRIPT=$LAYOUT_SCRIPT XDG_DATA_HOME="$WORK/layout-small" \
  xvfb-run -a -s "-screen 0 900x640x24 -nolisten tcp -noreset" "$(dirname "$0")/on_small_screen.sh" \
  "$SMALL_DISPLAY_FILE" "$WENUKASSE" >"$WORK/layout-small.out" 2>"$WORK/layout-small.err" &
PID=$!
PIDS+=("$PID")
wait_for "$WORK/layout-small.err" '^wk-trace: test layout done' 480
if grep '^wk-trace: test layout problem' "$WORK/layout-small.err" >&2; then
  fail "layout faults in the window at 900 x 640 (lines above)"
fi
small=$(env $(cat "$SMALL_DISPLAY_FILE") xwininfo -root -tree | grep -aF '"Wenu Kasse": ("de.wenu.kasse"' | head -n 1 || true)
[[ $small == *" 900x640+"* ]] || fail "small window geometry: $small"
env $(cat "$SMALL_DISPLAY_FILE") "$CLOSE" "$(awk '{print $1}' <<<"$small")"
wait_exit 30 "of closing the small window"
echo "layout at 900 x 640: $(grep -m1 -oE 'views=[0-9]+' "$WORK/layout-small.err") checked without a fault"

# --- 3c. A kitchen display parked in its wait does not hold the window's end ------------
mkdir -p "$WORK/kds"
printf '%s\n' '{"cmd":"start_standalone","args":{"venueName":"Café Smoke"}}' \
  '{"cmd":"save_settings","args":{"settings":{"venue_name":"Café Smoke","biz_address":"","biz_tax_id":"","receipt_header":"","receipt_footer":"","receipt_width":80,"pay_cash":true,"pay_card":true,"table_count":2,"kds_enabled":true,"training_mode":false,"pin_lock":false}}}' |
  XDG_DATA_HOME="$WORK/kds" "$WK_INVOKE" >"$WORK/kds-seed.out" 2>"$WORK/kds-seed.err"
if grep -q '"err"' "$WORK/kds-seed.out"; then fail "seeding the display register: $(cat "$WORK/kds-seed.out")"; fi
start kds "$WENUKASSE" "$WORK/kds"
wait_for "$WORK/kds.err" '^wk-trace: answer status \{"ok":' 120
# http_get TARGET: the body of one GET on the display's port.
http_get() {
  exec 3<>/dev/tcp/127.0.0.1/8420 || fail "the display does not listen on 8420"
  printf 'GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n' "$1" >&3
  sed -e '1,/^\r$/d' <&3
  exec 3<&-
}
counter=$(http_get '/api/wait?v=0')
[[ $counter =~ ^[0-9]+$ ]] || fail "the display's wait answered '$counter'"
exec 4<>/dev/tcp/127.0.0.1/8420
printf 'GET /api/wait?v=%s HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n' "$counter" >&4
sleep 0.5 # parked: no change comes
t0=$(now_ms)
close_and_wait
closed_ms=$(($(now_ms) - t0))
exec 4<&-
# The stop gives the server 1 s at most; a wait that held the end would take 25 s.
((closed_ms < 10000)) || fail "closing with a parked display took $closed_ms ms"
echo "window closed with a parked kitchen display in $closed_ms ms"

# --- 4. A database that cannot be opened ends the start with 101 ---------------------
mkdir -p "$WORK/broken/de.wenu.kasse/wenukasse.sqlite"
start broken "$WENUKASSE" "$WORK/broken"
wait_exit 60 "after a failed set-up"
[[ $EXIT_CODE -eq 101 ]] || fail "exit code $EXIT_CODE for a database that cannot be opened"
grep -q '^Wenu Kasse konnte nicht starten: ' "$WORK/broken.err" || fail "no start failure line"

# --- 4b. A damaged database keeps the window open for the restore ------------------------
mkdir -p "$WORK/damaged/de.wenu.kasse"
head -c 8192 /dev/zero | tr '\0' x >"$WORK/damaged/de.wenu.kasse/wenukasse.sqlite"
start damaged "$WENUKASSE" "$WORK/damaged"
wait_for "$WORK/damaged.err" '^wk-trace: answer status \{"err":".*Datenbank beschädigt' 120
grep -q '^Wenu Kasse: .*Datenbank beschädigt' "$WORK/damaged.err" || fail "no line about the damage"
close_and_wait

# --- 5. Without a display the start fails with 101 as well -----------------------------
DISPLAY= start nodisplay "$WENUKASSE" "$WORK/nodisplay"
wait_exit 60 "without a display"
[[ $EXIT_CODE -eq 101 ]] || fail "exit code $EXIT_CODE without a display"
grep -q 'cannot open the display' "$WORK/nodisplay.err" || fail "no line about the display"
echo "window smoke test passed"
