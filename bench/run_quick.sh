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
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: bench/run_quick.sh BUILD_DIR}" && pwd)
root=$(cd "$here/.." && pwd)

tools=(kavrelin kavrelin-editor harlok resample_cli codec_cli io_cli gif_cli tiff_cli avi_load_cli image_tools_cli
  http_serve ftp_upload_cli print_preview_cli automation_cli browser_grid_timing slides_cli webcam_chain_cli
  ff_bench area_filters_bench rotate_bench simple_formats_bench)
cmake -S "$root" -B "$build" -DKV_BENCH_TOOLS=ON >/dev/null || exit 1
cmake --build "$build" --target "${tools[@]}" || exit 1

failed=()
start=$SECONDS
for script in "$here"/check_*.sh "$here"/compare_*.sh; do
  name=$(basename "$script")
  t0=$SECONDS
  # A script that fails gets a second run, as a failed test does in CI.
  if QUICK=1 timeout -k 10 600 bash "$script" "$build" >"$build/quick-$name.log" 2>&1 ||
    { echo "bench quick: $name failed once, run again:"; tail -n 5 "$build/quick-$name.log";
      QUICK=1 timeout -k 10 600 bash "$script" "$build" >"$build/quick-$name.log" 2>&1; }; then
    echo "bench quick: $name ran to its end ($((SECONDS - t0)) s)"
  else
    echo "bench quick: $name FAILED ($((SECONDS - t0)) s):"
    tail -n 30 "$build/quick-$name.log"
    failed+=("$name")
  fi
done
echo "bench quick: $((SECONDS - start)) s for every script"
[ ${#failed[@]} -eq 0 ] || { echo "bench quick: did not run to their end: ${failed[*]}"; exit 1; }
