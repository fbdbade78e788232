#!/usr/bin/env bash
# Cold thumbnails: the image browser on a folder of camera-sized JPEGs
# (6000 x 4000) with an empty thumbnail cache, beside vipsthumbnail making
# thumbnails of the same size (100 x 70) with its default threads:
#   first screen: ours to the first full screen of the grid (the cells in
#     view, counted by the tool), vipsthumbnail over as many files;
#   first screen again: the same after the folder was shown once and the
#     cache emptied (as its memory limit or the options leave it).
#   all:          ours through every screen of the folder, vipsthumbnail over
#     every file.
# Ours decodes JPEGs at a reduction and the cells of a screen on every core
# (THREADS=all, the default here) or on one (THREADS=1, vipsthumbnail then
# with --vips-concurrency=1). vipsthumbnail runs once as one process over the
# files and once as one process per file, $(nproc) at a time (xargs -P), the
# stronger of the two on several cores (with THREADS=1 that row runs one at a
# time). Each pass of ours runs in a fresh process with an empty cache, the
# passes interleaved with the other tools'; every figure is the median of RUNS
# passes. Ratios are ours / the other's.
#
#   bench/compare_thumbnails.sh [BUILD_DIR] [PHOTO_DIR]
#
# BUILD_DIR is an optimised build with -DKV_BENCH=ON (default build-bench:
# ninja -C build-bench browser_grid_timing). PHOTO_DIR holds the photos; when
# it has no JPEG files, 200 are made there first (ImageMagick's plasma and
# cjpeg at qualities 84 to 93; this takes a while; the quick mode makes 2 small
# ones in its scratch folder). Needs vipsthumbnail (libvips-tools), ImageMagick
# and cjpeg. Wall time, CPU time and peak memory of every pass follow the table.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
RUNS=${RUNS:-3}
THREADS=${THREADS:-all}
bench_tools="vipsthumbnail cjpeg python3"
source "$here/common.sh"
need_binaries browser_grid_timing
photos=${2:-$(sized /tmp/kv_photos "$work/photos")}

mkdir -p "$photos"
if ! ls "$photos"/*.jpg >/dev/null 2>&1; then
  for i in $(seq -w 0 "$(sized 19 0)"); do
    $convert_bin -seed $((10#$i + 7)) -size "$(sized 6000x4000 600x400)" plasma: "$work/p.ppm"
    for k in $(seq 0 "$(sized 9 1)"); do cjpeg -quality $((84 + k)) "$work/p.ppm" >"$photos/photo_$(printf %03d $((10#$i * 10 + k))).jpg"; done
  done
  rm -f "$work/p.ppm"
fi
count=$(ls "$photos"/*.jpg | wc -l)

mkdir -p "$work/thumbs"
ls "$photos"/*.jpg | sort >"$work/all.txt"
jobs=$(nproc)
[ "$THREADS" = all ] || jobs=1
vt="vipsthumbnail $vips_threads -s 100x70 -o $work/thumbs/%s.jpg"
# Seconds that a command takes, once (its wall time, CPU time and peak memory
# join the list below the table).
once() { RUNS=1 WARMUP=0 measure "$1"; }
median() { median_of "$@"; }
cells=""
declare -a our_first our_again our_all vt_screen vt_all xa_screen xa_all
for r in $(seq "$RUNS"); do
  # Ours: a fresh process for each pass, one for the first screen, one for all.
  ours() {
    once "KV_PHOTO_DIR=$photos QT_QPA_PLATFORM=offscreen $build/bench/browser_grid_timing --benchmark_filter=$1 --benchmark_out=$work/b.json --benchmark_out_format=json" >/dev/null
    python3 -c 'import json,sys; b=json.load(open(sys.argv[1]))["benchmarks"][0]; print(b["real_time"]/1000, int(b.get("screen_cells", 0)))' "$work/b.json"
  }
  read -r f c < <(ours BM_BrowserColdFirstScreen)
  read -r g _ < <(ours BM_BrowserRevisitedFirstScreen)
  read -r a _ < <(ours BM_BrowserColdAllThumbnails)
  our_first+=("$f") our_again+=("$g") our_all+=("$a")
  if [ -z "$cells" ]; then cells=$c; head -n "$cells" "$work/all.txt" >"$work/screen.txt"; fi
  vt_screen+=("$(once "$vt \$(cat $work/screen.txt)")")
  xa_screen+=("$(once "xargs -P $jobs -n 1 $vt <$work/screen.txt")")
  vt_all+=("$(once "$vt \$(cat $work/all.txt)")")
  xa_all+=("$(once "xargs -P $jobs -n 1 $vt <$work/all.txt")")
done
first=$(median "${our_first[@]}") again=$(median "${our_again[@]}") all=$(median "${our_all[@]}")
t0=$(median "${vt_screen[@]}") t1=$(median "${vt_all[@]}")
x0=$(median "${xa_screen[@]}") x1=$(median "${xa_all[@]}")

echo "browser with an empty thumbnail cache on $count photos of 6000 x 4000, thumbnails 100 x 70; medians of $RUNS passes"
threads_line
fmt='%-28s %10s %12s %8s %14s %8s\n'
printf "$fmt" "" ours_ms vipsthumb_ms ratio "xargs-P${jobs}_ms" ratio
printf "$fmt" "first screen ($cells cells)" "$(ms "$first")" "$(ms "$t0")" "$(ratio "$first" "$t0")" "$(ms "$x0")" "$(ratio "$first" "$x0")"
printf "$fmt" "first screen again (emptied)" "$(ms "$again")" "$(ms "$t0")" "$(ratio "$again" "$t0")" "$(ms "$x0")" "$(ratio "$again" "$x0")"
printf "$fmt" "all $count thumbnails" "$(ms "$all")" "$(ms "$t1")" "$(ratio "$all" "$t1")" "$(ms "$x1")" "$(ratio "$all" "$x1")"
report_measures
