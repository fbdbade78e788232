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
# nothing: each works in a scratch folder of its own, with its own home where
# it runs the program, and picks its ports and display when it starts.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: bench/run_quick.sh BUILD_DIR}" && pwd)
root=$(cd "$here/.." && pwd)

tools=(kavrelin kavrelin-editor harlok resample_cli codec_cli io_cli gif_cli tiff_cli avi_load_cli image_tools_cli
  http_serve ftp_upload_cli print_preview_cli automation_cli browser_grid_timing slides_cli webcam_chain_cli
  ff_bench area_filters_bench rotate_bench simple_formats_bench)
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
# Each script says on this pipe that it has ended ("NAME STATUS").
mkfifo "$reports/ended"
exec 9<>"$reports/ended"
scripts=("$here"/check_*.sh "$here"/compare_*.sh)
failed=()
start=$SECONDS
running=0
for script in "${scripts[@]}" ""; do
  while [ "$running" -ge "$jobs" ] || { [ -z "$script" ] && [ "$running" -gt 0 ]; }; do
    # A script's lines come out whole, once it has ended.
    read -r name status <&9
    running=$((running - 1))
    cat "$reports/$name"
    [ "$status" = 0 ] || failed+=("$name")
  done
  [ -n "$script" ] || break
  name=$(basename "$script")
  { run_script "$script" >"$reports/$name" 2>&1 9>&-; echo "$name $?" >&9; } &
  running=$((running + 1))
done
wait
echo "bench quick: $((SECONDS - start)) s for every script, $jobs at a time"
[ ${#failed[@]} -eq 0 ] || { echo "bench quick: did not run to their end: ${failed[*]}"; exit 1; }
