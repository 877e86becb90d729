#!/usr/bin/env bash
# Runs PROGRAM under a window manager that gives its window the whole screen, and writes
# the display's DISPLAY and XAUTHORITY to FILE for the caller's X clients.
# Usage (inside xvfb-run): on_small_screen.sh FILE PROGRAM
set -euo pipefail
printf 'DISPLAY=%s XAUTHORITY=%s\n' "$DISPLAY" "${XAUTHORITY:-}" >"$1"
matchbox-window-manager -use_titlebar no -use_cursor no &
exec "$2"
