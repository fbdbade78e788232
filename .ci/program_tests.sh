#!/usr/bin/env bash
# Prints a ctest regular expression for the tests that start the built program:
# the suites of the test files that use the program folder, a program batch or
# a display session. CI runs them against the optimised program, as users run
# it. With --optimised-only it leaves out the suites listed in
# .ci/sanitized_program_suites.txt, which CI also runs against the sanitizer
# build's program: the first test pass skips what this prints.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(grep -lE 'KV_PROGRAM_DIR|support/program_batch\.h|support/display_session\.h' tests/app/*.cpp)
[ ${#files[@]} -gt 0 ] || { echo "no program tests found" >&2; exit 1; }
suites=$(grep -hoP '^\s*TEST(_F|_P)?\(\s*\K\w+' "${files[@]}" | sort -u)
if [ "${1:-}" = --optimised-only ]; then
  kept=$(sed 's/#.*//' .ci/sanitized_program_suites.txt | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)
  suites=$(comm -23 <(echo "$suites") <(echo "$kept"))
fi
echo "(^|/)($(echo "$suites" | paste -sd'|'))\\."
