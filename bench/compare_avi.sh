#!/usr/bin/env bash
# Loads a 500-frame AVI (640 x 480, 25 frames a second) in MJPEG, raw DIB and
# MPEG-4 with our multi-frame loader, and decodes the same file with
# `ffmpeg -i f.avi -pix_fmt bgr24 -f null -` (decoded and converted to 24-bit
# BGR, as ours is); prints median times of interleaved runs and ratios (ours /
# ffmpeg's, below 1 is faster). THREADS (common.sh) gives both sides one
# thread (default: KV_THREADS=1, ffmpeg -threads 1) or every core.
#
#   bench/compare_avi.sh [BUILD_DIR]
#
# BUILD_DIR is an optimised build with -DKV_BENCH=ON (default build-bench);
# RUNS overrides the number of runs. Needs ffmpeg.
#
# "view" is the whole command: every frame decoded, turned into 24-bit rows and
# stored in the view's temporary-file store (raw frames go from the file into
# the store without being decoded). "reader" is the AVI reader alone
# (decoding and the 24-bit conversion). Raw frames come twice: "rawvideo" top-down as
# ffmpeg writes them by default, "raw-bottomup" bottom-up as bitmaps lie
# (-flipped_raw_rgb 1); the store reads either a frame at a time into one
# buffer and writes it from there, the top-down rows listed last first.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
cli=$build/bench/avi_load_cli
RUNS=${RUNS:-3}
bench_tools="ffmpeg python3"
source "$here/common.sh"
need_binaries avi_load_cli
export QT_QPA_PLATFORM=offscreen
# -threads 1 leaves ffmpeg's pixel conversion on several cores; one thread
# means its filter graph too.
ff_filter_threads=""
[ "$THREADS" = all ] || ff_filter_threads="-filter_threads 1"

threads_line
printf '%-12s %10s %10s %10s %8s %8s\n' codec view_ms reader_ms ffmpeg_ms view/ff reader/ff
for codec in mjpeg rawvideo raw-bottomup mpeg4; do
  f=$work/$codec.avi
  extra=""
  [ "$codec" = rawvideo ] && extra="-pix_fmt bgr24 -c:v rawvideo"
  [ "$codec" = raw-bottomup ] && extra="-pix_fmt bgr24 -c:v rawvideo -flipped_raw_rgb 1"
  [ -n "$extra" ] || extra="-c:v $codec"
  ffmpeg -v error -y -f lavfi -i testsrc=size=640x480:rate=25 -frames:v "$(sized 500 3)" $extra "$f"
  mapfile -t t < <(interleave "$cli view $f" "$cli frames $f" "ffmpeg $ff_threads $ff_filter_threads -v error -i $f -pix_fmt bgr24 -f null -")
  view=${t[0]} reader=${t[1]} ff=${t[2]}
  printf '%-12s %10s %10s %10s %8s %8s\n' "$codec" "$(ms "$view")" "$(ms "$reader")" "$(ms "$ff")" \
    "$(ratio "$view" "$ff")" "$(ratio "$reader" "$ff")"
done
report_measures
