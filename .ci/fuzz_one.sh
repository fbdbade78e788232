#!/usr/bin/env bash
# Fuzzes one target for a given time on a scratch copy of its seed corpus and
# prints its report as one block, so targets run side by side stay readable.
#   .ci/fuzz_one.sh ROOT SECONDS TARGET
set -uo pipefail
root=$1 seconds=$2 target=$3
name=$(basename "$target" _fuzz)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
[ -d "$root/fuzz/corpus/$name" ] && cp -r "$root/fuzz/corpus/$name/." "$scratch/"
# A target may add flags of its own (fuzz/<name>.flags, one line).
flags=()
[ -f "$root/fuzz/$name.flags" ] && read -r -a flags <"$root/fuzz/$name.flags"
log=$(mktemp)
"$target" "$scratch" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 "${flags[@]}" >"$log" 2>&1
status=$?
if [ "$status" -eq 0 ]; then
  { echo "fuzzing $name"; tail -n 3 "$log"; }
else
  { echo "fuzzing $name FAILED (status $status)"; tail -n 60 "$log"; }
fi
rm -f "$log"
exit "$status"
