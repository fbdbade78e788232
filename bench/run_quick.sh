#!/usr/bin/env bash
# Runs every script of bench/ once in its quick mode (QUICK=1: one round on
# small inputs) against an optimised build, to see that each still runs to its
# end; fails when one does not. It asserts no figure: they mean nothing here.
#
#   bench/run_quick.sh BUILD_DIR
#
# BUILD_DIR is an optimised build of the program (CI: build-release-ci). The
# benchmark programs the scripts call are added to it first (KV_BENCH_TOOLS:
# their own files only; the program's objects stay as they are, so a program
# built without the start marks leaves out the rows that need them).
#
# The scripts run side by side, as many at a time as the machine has cores
# (at least two; JOBS sets another number), each with its log in
# BUILD_DIR/quick-NAME.log; a script's line is printed as it ends. They share
# nothing: each works in a scratch folder of its own, with folders of its own
# for our tools' settings, and picks its ports and display when it starts.
# The slowest of the last run (BUILD_DIR/quick-times.txt) start first, so
# that none of them is left to run alone at the end.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: bench/run_quick.sh BUILD_DIR}" && pwd)
root=$(cd "$here/.." && pwd)

tools=(kavrelin kavrelin-editor harlok resample_cli codec_cli io_cli gif_cli tiff_cli avi_load_cli image_tools_cli
  http_serve ftp_upload_cli print_preview_cli automation_cli browser_grid_timing slides_cli webcam_chain_cli
  ff_bench area_filters_bench rotate_bench simple_formats_bench paint_poll)
cmake -S "$root" -B "$build" -DKV_BENCH_TOOLS=ON >/dev/null || exit 1
cmake --build "$build" --target "${tools[@]}" || exit 1

# One script's quick run, and a second one when it fails, as a failed test
# gets in CI; prints its report lines and fails when the second run failed.
run_script() {
  local script=$1 name log t0=$SECONDS
  name=$(basename "$script")
  log=$build/quick-$name.log
  if QUICK=1 timeout -k 10 600 bash "$script" "$build" >"$log" 2>&1 ||
    { echo "bench quick: $name failed once, run again:"; tail -n 5 "$log";
      QUICK=1 timeout -k 10 600 bash "$script" "$build" >"$log" 2>&1; }; then
    echo "bench quick: $name ran to its end ($((SECONDS - t0)) s)"
  else
    echo "bench quick: $name FAILED ($((SECONDS - t0)) s):"
    tail -n 30 "$log"
    return 1
  fi
}

jobs=${JOBS:-$(nproc)}
[ "$jobs" -ge 2 ] || jobs=2
reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT
# Each script says on this pipe that it has ended ("NAME STATUS SECONDS").
mkfifo "$reports/ended"
exec 9<>"$reports/ended"
times=$build/quick-times.txt
# Scripts the last run did not time come first of all.
mapfile -t scripts < <(printf '%s\n' "$here"/check_*.sh "$here"/compare_*.sh |
  awk -v t="$times" 'BEGIN { while ((getline line < t) > 0) { split(line, f, " "); s[f[2]] = f[1] } }
    { n = $0; sub(/.*\//, "", n); print (n in s ? s[n] : 1e9), $0 }' | sort -s -k1,1gr | cut -d' ' -f2-)
took=()
failed=()
echo "bench quick: ${#scripts[@]} scripts, $jobs at a time"
start=$SECONDS
running=0
for script in "${scripts[@]}" ""; do
  while [ "$running" -ge "$jobs" ] || { [ -z "$script" ] && [ "$running" -gt 0 ]; }; do
    # A script's lines come out whole, once it has ended.
    read -r name status seconds <&9
    running=$((running - 1))
    took+=("$seconds $name")
    cat "$reports/$name"
    [ "$status" = 0 ] || failed+=("$name")
  done
  [ -n "$script" ] || break
  name=$(basename "$script")
  { t0=$SECONDS; run_script "$script" >"$reports/$name" 2>&1 9>&-; echo "$name $? $((SECONDS - t0))" >&9; } &
  running=$((running + 1))
done
wait
printf '%s\n' "${took[@]}" >"$times"
echo "bench quick: $((SECONDS - start)) s for every script"
[ ${#failed[@]} -eq 0 ] || { echo "bench quick: did not run to their end: ${failed[*]}"; exit 1; }
