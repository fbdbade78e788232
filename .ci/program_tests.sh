#!/usr/bin/env bash
# Prints a ctest regular expression for the tests that start the built program:
# the suites of the test files that use the program folder, a program batch or
# a display session. CI runs them once more against the optimised program.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(grep -lE 'KV_PROGRAM_DIR|support/program_batch\.h|support/display_session\.h' tests/app/*.cpp)
[ ${#files[@]} -gt 0 ] || { echo "no program tests found" >&2; exit 1; }
suites=$(grep -hoP '^\s*TEST(_F|_P)?\(\s*\K\w+' "${files[@]}" | sort -u | paste -sd'|')
echo "(^|/)(${suites})\\."
