#!/usr/bin/env bash
# Loads a 500-frame AVI (640 x 480, 25 frames a second) in MJPEG, raw DIB and
# MPEG-4 with our multi-frame loader, and decodes the same file with ffmpeg
# twice: `ffmpeg -i f.avi -pix_fmt bgr24 -f null -` (decoded and converted to
# 24-bit BGR, as ours is, and dropped) and `... -f rawvideo FILE` with FILE in
# the same temporary folder as our view's store (decoded, converted and kept
# in a temporary file, as ours is; the file is removed in the same command,
# as our store is when the view goes); prints median times of interleaved
# runs and ratios (ours / ffmpeg's, below 1 is faster). THREADS (common.sh)
# gives both sides one thread (default: KV_THREADS=1, ffmpeg -threads 1) or
# every core.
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
# The store goes where the temporary folder is ($TMPDIR, else /tmp), as
# does $work: the file peer writes there too.
printf '%-12s %10s %10s %10s %10s %8s %8s %8s\n' codec view_ms reader_ms ff_null_ms ff_file_ms view/null view/file reader/null
for codec in mjpeg rawvideo raw-bottomup mpeg4; do
  f=$work/$codec.avi
  extra=""
  [ "$codec" = rawvideo ] && extra="-pix_fmt bgr24 -c:v rawvideo"
  [ "$codec" = raw-bottomup ] && extra="-pix_fmt bgr24 -c:v rawvideo -flipped_raw_rgb 1"
  [ -n "$extra" ] || extra="-c:v $codec"
  ffmpeg -v error -y -f lavfi -i testsrc=size=640x480:rate=25 -frames:v "$(sized 500 3)" $extra "$f"
  ff="ffmpeg $ff_threads $ff_filter_threads -v error -i $f -pix_fmt bgr24"
  mapfile -t t < <(interleave "$cli view $f" "$cli frames $f" "$ff -f null -" \
    "$ff -f rawvideo -y $work/frames.bgr && rm $work/frames.bgr")
  view=${t[0]} reader=${t[1]} ffn=${t[2]} fff=${t[3]}
  printf '%-12s %10s %10s %10s %10s %8s %8s %8s\n' "$codec" "$(ms "$view")" "$(ms "$reader")" "$(ms "$ffn")" \
    "$(ms "$fff")" "$(ratio "$view" "$ffn")" "$(ratio "$view" "$fff")" "$(ratio "$reader" "$ffn")"
done
report_measures
