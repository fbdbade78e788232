#!/usr/bin/env bash
# A Filter Factory filter of about ten operations per channel on a 4000 x 3000
# photo, one core: our formula engine, the same filter written by hand in C++,
# and ImageMagick's -fx on one thread with the nearest expression it can say
# (its values run from 0 to 1), all on the same file in the same run, the
# whole commands in turns.
#
#   bench/compare_ff.sh [BUILD_DIR]
#
# BUILD_DIR is an optimised build with -DKV_BENCH=ON (default build-bench)
# holding bench/ff_bench and bench/resample_cli (which makes the photo). RUNS
# sets the rounds (default 3; ImageMagick's -fx takes many seconds a round).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
RUNS=${RUNS:-3}
bench_tools="python3"
source "$here/common.sh"
need_binaries ff_bench resample_cli
tool=$build/bench/ff_bench

w=$(sized 4000 200) h=$(sized 3000 150)
"$build/bench/resample_cli" photo "$work/in.ppm" "$w" "$h"

# The filter time our tool reports, and the whole commands in turns.
ff_filter=$(best_reported filter_ms "$tool" run "$work/in.ppm" "$work/run.ppm")
hand_filter=$(best_reported filter_ms "$tool" hand "$work/in.ppm" "$work/hand.ppm")
mapfile -t t < <(interleave "$tool run $work/in.ppm $work/run.ppm" "$tool hand $work/in.ppm $work/hand.ppm" \
  "$im $work/in.ppm $work/im.ppm" "$im $work/in.ppm -fx 'u*0.7843 + g*0.2157 + sin(i*pi/512)*0.251' $work/im.ppm")
cmp "$work/run.ppm" "$work/hand.ppm" && same=yes || same=NO

python3 - "$ff_filter" "${t[0]}" "$hand_filter" "${t[1]}" "${t[2]}" "${t[3]}" "$same" "$w x $h" <<'PY'
import sys
ff, ffc, hand, handc, imc, imfx = map(float, sys.argv[1:7])
print(f"{sys.argv[8]}, one core, medians in ms")
print(f"formula engine   filter {ff*1000:8.1f}   whole command {ffc*1000:8.1f}")
print(f"by hand in C++   filter {hand*1000:8.1f}   whole command {handc*1000:8.1f}   same pixels: {sys.argv[7]}")
print(f"ImageMagick -fx  filter {(imfx-imc)*1000:8.1f}   whole command {imfx*1000:8.1f}   (load and save alone {imc*1000:.1f})")
print(f"engine / by hand: {ff/hand:.2f}   engine / ImageMagick: filter {ff/max(imfx-imc, 1e-6):.3f}, whole command {ffc/imfx:.3f}")
PY
[ "$same" = yes ] || echo "the formula engine and the filter by hand differ" >&2
report_measures
