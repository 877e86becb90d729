#!/usr/bin/env bash
# Runs every test: unit tests (also under ASan/UBSan), wk-invoke scripts and the rest.
set -euo pipefail
cd "$(dirname "$0")/.."
ctest --test-dir build --output-on-failure -j "$(nproc)" "$@"
