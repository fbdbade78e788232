#!/usr/bin/env bash
# Cold thumbnails: the image browser on a folder of camera-sized JPEGs
# (6000 x 4000) with an empty thumbnail cache, beside vipsthumbnail making
# thumbnails of the same size (100 x 70) with its default threads:
#   first screen: ours to the first full screen of the grid (the cells in
#     view, counted by the tool), vipsthumbnail over as many files;
#   all:          ours through every screen of the folder, vipsthumbnail over
#     every file.
# Ours decodes JPEGs at a reduction and the cells of a screen on every core
# (THREADS=all, the default here) or on one (THREADS=1, vipsthumbnail then
# with --vips-concurrency=1). Prints times (ours the mean of the benchmark's
# runs, vipsthumbnail the median of RUNS) and ratios (ours / vipsthumbnail).
#
#   bench/compare_thumbnails.sh [BUILD_DIR] [PHOTO_DIR]
#
# BUILD_DIR is an optimised build with -DKV_BENCH=ON (default build-bench:
# ninja -C build-bench browser_grid_timing). PHOTO_DIR holds the photos; when
# it has no JPEG files, 200 are made there first (ImageMagick's plasma and
# cjpeg at qualities 84 to 93; this takes a while). Needs vipsthumbnail
# (libvips-tools), ImageMagick and cjpeg.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
photos=${2:-/tmp/kv_photos}
RUNS=${RUNS:-3}
THREADS=${THREADS:-all}
bench_tools="hyperfine vipsthumbnail python3"
source "$here/common.sh"
need_binaries browser_grid_timing

mkdir -p "$photos"
if ! ls "$photos"/*.jpg >/dev/null 2>&1; then
  for i in $(seq -w 0 19); do
    $convert_bin -seed $((10#$i + 7)) -size 6000x4000 plasma: "$work/p.ppm"
    for k in $(seq 0 9); do cjpeg -quality $((84 + k)) "$work/p.ppm" >"$photos/photo_$(printf %03d $((10#$i * 10 + k))).jpg"; done
  done
  rm -f "$work/p.ppm"
fi
count=$(ls "$photos"/*.jpg | wc -l)

out=$(KV_PHOTO_DIR=$photos QT_QPA_PLATFORM=offscreen "$build/bench/browser_grid_timing" \
  --benchmark_filter=Cold --benchmark_format=json 2>/dev/null)
read -r first all cells < <(python3 -c '
import json, sys
b = {x["name"].split("/")[0]: x for x in json.loads(sys.stdin.read())["benchmarks"]}
f, a = b["BM_BrowserColdFirstScreen"], b["BM_BrowserColdAllThumbnails"]
print(f["real_time"] / 1000, a["real_time"] / 1000, int(f["screen_cells"]))' <<<"$out")

mkdir -p "$work/thumbs"
ls "$photos"/*.jpg | sort | head -n "$cells" >"$work/screen.txt"
ls "$photos"/*.jpg | sort >"$work/all.txt"
vt="vipsthumbnail $vips_threads -s 100x70 -o $work/thumbs/%s.jpg"
mapfile -t t < <(interleave "$vt \$(cat $work/screen.txt)" "$vt \$(cat $work/all.txt)")

echo "browser with an empty thumbnail cache on $count photos of 6000 x 4000, thumbnails 100 x 70"
threads_line
fmt='%-28s %10s %12s %8s\n'
printf "$fmt" "" ours_ms vipsthumb_ms ratio
printf "$fmt" "first screen ($cells cells)" "$(ms "$first")" "$(ms "${t[0]}")" "$(ratio "$first" "${t[0]}")"
printf "$fmt" "all $count thumbnails" "$(ms "$all")" "$(ms "${t[1]}")" "$(ratio "$all" "${t[1]}")"
