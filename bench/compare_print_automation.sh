#!/usr/bin/env bash
# Automation beside GraphicsMagick's and ImageMagick's mogrify: 10 photo-like
# pictures of 12 MP (4000 x 3000 JPEG), each resized to 50 % (Lanczos),
# sharpened with a 3 x 3 kernel and saved as JPEG quality 85. Every side is
# timed as a whole command (start-up included), once on one thread (pinned to
# one core, CORE or the last one this shell may use) and once with its
# default threads, all sides in turns. The results are checked: one file per picture, and ours
# beside gm's as PSNR. Then the print preview's redraw after a setting change
# for a 24 MP picture.
#
#   bench/compare_print_automation.sh [BUILD_DIR]
#
# BUILD_DIR is an optimised build with -DKV_BENCH=ON (default build-bench)
# holding bench/automation_cli and bench/print_preview_cli. RUNS and COUNT
# override the defaults. Needs graphicsmagick and imagemagick.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
RUNS=${RUNS:-3}
COUNT=${COUNT:-10}
bench_tools="python3 gm mogrify compare taskset"
source "$here/common.sh"
need_binaries automation_cli print_preview_cli
export QT_QPA_PLATFORM=offscreen

mkdir -p "$work/in" "$work/ours" "$work/gm" "$work/im"
COUNT=$(sized "$COUNT" 2)
"$build/bench/automation_cli" make "$work/in" "$COUNT" "$(sized 4000 400)" "$(sized 3000 300)"

# One thread: every side pinned to one core (our decoder's page-fault helper
# and any pool a peer keeps then share it) with the thread variables set;
# default threads: no pin, no variables.
core=${CORE:-$(taskset -pc $$ | awk -F'[:,-] *' '{print $NF}' | tr -d ' ')}
one="taskset -c $core env OMP_NUM_THREADS=1 KV_THREADS=1 MAGICK_THREAD_LIMIT=1"
# Ours as a whole command too; it fails unless every picture was saved.
ours() { echo "rm -f $work/ours/*.jpg; $1 $build/bench/automation_cli run $work/in $work/ours >/dev/null"; }
# The same steps: the filter set before the resize it is for, and the 3 x 3
# kernel our batch sharpens with (centre 5, the four neighbours -1).
steps="-filter Lanczos -resize 50% -convolve 0,-1,0,-1,5,-1,0,-1,0 -quality 85"
# mogrify writes in place: each run works on a fresh copy.
peer() {  # folder command-prefix
  echo "rm -f $work/$1/*.jpg; cp $work/in/*.jpg $work/$1/ && $2 $steps $work/$1/*.jpg"
}
# common.sh caps our threads at one unless THREADS=all: the default-threads
# run lifts that.
mapfile -t t < <(interleave "$(ours "$one")" "$(ours "env -u KV_THREADS")" \
  "$(peer gm "$one gm mogrify")" "$(peer gm "gm mogrify")" \
  "$(peer im "$one mogrify -limit thread 1")" "$(peer im "mogrify")" \
  "rm -f $work/cp/*.jpg; mkdir -p $work/cp && cp $work/in/*.jpg $work/cp/")
ours1=${t[0]} oursn=${t[1]} gm1=${t[2]} gmn=${t[3]} im1=${t[4]} imn=${t[5]} copy=${t[6]}
# The copy each peer run makes first is not their work.
sub() { awk -v a="$1" -v b="$2" 'BEGIN { d = a - b; printf "%.17g\n", (d > 1e-9 ? d : 1e-9) }'; }
gm1=$(sub "$gm1" "$copy"); gmn=$(sub "$gmn" "$copy"); im1=$(sub "$im1" "$copy"); imn=$(sub "$imn" "$copy")

# What the runs left: one result per picture, and ours close to gm's.
saved=$(find "$work/ours" -maxdepth 1 -name '*.jpg' | wc -l)
first_peer=$(ls "$work/gm"/*.jpg | head -1)
psnr=$(compare -metric PSNR "$work/ours/out-1.jpg" "$first_peer" null: 2>&1 || true)
psnr_peers=$(compare -metric PSNR "$work/im/$(basename "$first_peer")" "$first_peer" null: 2>&1 || true)

echo "automation of $COUNT pictures of 12 MP, whole commands, times in ms, median of $RUNS (one thread: core $core)"
echo "results: ours $saved files of $COUNT; PSNR ours/gm $psnr dB, mogrify/gm $psnr_peers dB"
printf '%-34s %10s\n' "ours, one thread" "$(ms "$ours1")"
printf '%-34s %10s\n' "ours, default threads" "$(ms "$oursn")"
printf '%-34s %10s\n' "gm mogrify, one thread" "$(ms "$gm1")"
printf '%-34s %10s\n' "gm mogrify, default threads" "$(ms "$gmn")"
printf '%-34s %10s\n' "mogrify, one thread" "$(ms "$im1")"
printf '%-34s %10s\n' "mogrify, default threads" "$(ms "$imn")"
printf '%-34s %10s\n' "ours / gm, one thread" "$(ratio "$ours1" "$gm1")"
printf '%-34s %10s\n' "ours / gm, default threads" "$(ratio "$oursn" "$gmn")"
printf '%-34s %10s\n' "ours / mogrify, one thread" "$(ratio "$ours1" "$im1")"
printf '%-34s %10s\n' "ours / mogrify, default threads" "$(ratio "$oursn" "$imn")"
echo "print preview redraw, 24 MP picture on A4 at 300 dpi (best of $(sized 20 1))"
"$build/bench/print_preview_cli" "$(sized 20 1)"
report_measures
