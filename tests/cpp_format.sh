#!/bin/sh
# Fails when a C++ file of the tree drifts from .clang-format. Calls the formatter by its
# versioned name: another version formats some constructs differently.
set -eu
cd "${1:?usage: cpp_format.sh SOURCE_DIR}"
formatter=clang-format-14
command -v "$formatter" >/dev/null || { echo "$formatter is missing (scripts/test.sh installs it)" >&2; exit 1; }
files=$(find src tests bench fuzz -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
# An empty list would pass silently: a moved folder must not switch the check off.
[ -n "$files" ] || { echo "no C++ files found" >&2; exit 1; }
echo "$files" | tr '\n' '\0' | xargs -0 "$formatter" --dry-run --Werror
echo "$(echo "$files" | wc -l) files checked"
