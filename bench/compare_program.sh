#!/usr/bin/env bash
# The whole program on a batch, beside libvips and GraphicsMagick doing the
# same steps on the same file (a 6000 x 4000 JPEG, quality 90):
#   goal:    open, resample to 150 % with Lanczos3, save as JPEG;
#   reduce:  open, resample to 50 % with Lanczos3, save;
#   rotate:  open, resample to 150 %, rotate by 7.5 degrees, save;
#   batch:   the goal steps over 20 such photos, one after the other (ours in
#            one batch, libvips one command a photo; GraphicsMagick is left
#            out here, it takes many seconds a photo).
# Every JPEG is written at quality 90 with 4:2:0 colour (ours always is; the
# others are told so). Prints median times of interleaved runs (ours and
# theirs in turns, so that a change of load falls on both), ratios (ours /
# theirs, below 1: we are faster) and peak memory (median of the runs' maximum
# resident sets), with the thread setting and the load; CPU times of every
# command follow the table.
#
#   bench/compare_program.sh [BUILD_DIR]
#
# BUILD_DIR is an optimised build with -DKV_BENCH=ON holding bin/kavrelin and
# bench/resample_cli (default build-bench: ninja -C build-bench kavrelin
# kavrelin-editor resample_cli). RUNS overrides the number of runs, ROWS the
# rows (default "goal reduce rotate batch"); THREADS
# (common.sh) gives every side one thread (default) or every core. Needs
# libvips-tools, graphicsmagick and libjpeg-turbo-progs.
#
# Ours is `kavrelin job.atp` in a temporary HOME without a display (offscreen),
# the batch ending with QUIT: start-up, the image window and the undo
# snapshots the program keeps are in its time and memory. libvips' command
# line does one operation per command, so for the rotation it resamples into
# its own uncompressed format and rotates from there into the JPEG, two
# commands in one shell (its peak memory is the larger one's). vips 8.14
# takes --kernel lanczos3 only when it reduces: enlarging, it interpolates
# bicubically whatever the kernel, so the goal row compares our Lanczos3 with
# its bicubic enlargement; the reduce row compares Lanczos3 with Lanczos3.
# `gm convert` does all steps in one command. Our rotation is antialiased,
# libvips' is bilinear; GraphicsMagick rotates by shears and fills the
# corners white, as we do.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
RUNS=${RUNS:-5}
bench_tools="vips vipsheader gm cjpeg python3"
source "$here/common.sh"
program_batch_setup
# Width and height in per cent of the picture (unit 7); filter 5 is Lanczos3.
# The rotation's second value turns antialiasing on.
job() {  # file percent rotate
  printf '%s\r\n' "OPEN FileName=\"$(esc "$work/in.jpg")\"" \
    "RESIZE Width=$2 Height=$2 vwidth=7 vheight=7 Resample=1 ResampleFilter=5"
  [ "$3" = 0 ] || printf '%s\r\n' "EFFECT Name=Rotate Param1=$3 Param2=1"
  printf '%s\r\n' "SAVEAS FileName=\"$(esc "$work/kv.jpg")\" Quality=90" "QUIT"
}
job in 150 0 >"$work/goal.atp"
job in 50 0 >"$work/reduce.atp"
job in 150 7.5 >"$work/rotate.atp"
batch=$(sized 20 3)
for i in $(seq -w 1 "$batch"); do
  cp "$work/in.jpg" "$work/p$i.jpg"
  printf '%s\r\n' "OPEN FileName=\"$(esc "$work/p$i.jpg")\"" \
    "RESIZE Width=150 Height=150 vwidth=7 vheight=7 Resample=1 ResampleFilter=5" \
    "SAVEAS FileName=\"$(esc "$work/kv$i.jpg")\" Quality=90" "CLOSE"
done >"$work/batch.atp"
printf '%s\r\n' "QUIT" >>"$work/batch.atp"

vq="[Q=90,subsample-mode=on]"
gq="-quality 90 -sampling-factor 2x2"
declare -A kv vp gmc
kv[goal]="$program $work/goal.atp"
vp[goal]="vips $vips_threads resize $work/in.jpg $work/vips.jpg$vq 1.5 --kernel lanczos3"
gmc[goal]="gm convert $gm_threads $work/in.jpg -filter Lanczos -resize 150% $gq $work/gm.jpg"
kv[reduce]="$program $work/reduce.atp"
vp[reduce]="vips $vips_threads resize $work/in.jpg $work/vips.jpg$vq 0.5 --kernel lanczos3"
gmc[reduce]="gm convert $gm_threads $work/in.jpg -filter Lanczos -resize 50% $gq $work/gm.jpg"
kv[rotate]="$program $work/rotate.atp"
# Its intermediate goes to memory (/dev/shm) where there is one, so that the
# second command costs it as little as it can; it still pays a write and a read
# of 162 MB that our one process does not (printed under the table).
shm=$work
[ -d /dev/shm ] && [ -w /dev/shm ] && shm=$(mktemp -d /dev/shm/kvbench.XXXXXX) && trap 'rm -rf "$work" "$shm"' EXIT
vp[rotate]="sh -c 'vips $vips_threads resize $work/in.jpg $shm/t.v 1.5 --kernel lanczos3 && vips $vips_threads rotate $shm/t.v $work/vips.jpg$vq 7.5'"
gmc[rotate]="gm convert $gm_threads $work/in.jpg -filter Lanczos -resize 150% -background white -rotate 7.5 $gq $work/gm.jpg"
kv[batch]="$program $work/batch.atp"
vp[batch]="sh -c 'for i in \$(seq -w 1 $batch); do vips $vips_threads resize $work/p\$i.jpg $work/vips\$i.jpg$vq 1.5 --kernel lanczos3 || exit 1; done'"
# GraphicsMagick takes many seconds a photo: the batch row leaves it out.
gmc[batch]=""

mb() { awk -v a="$1" 'BEGIN { if (a == "nan") print "-"; else printf "%.0f\n", a }'; }
# "WIDTH x HEIGHT" of a picture, from vipsheader's line "FILE: WxH uchar, ...".
size() { vipsheader "$1" | sed -E 's/.*: ([0-9]+)x([0-9]+) .*/\1 x \2/'; }

echo "open $photo_w x $photo_h JPEG, Lanczos3 resample, save JPEG Q90 4:2:0; median of $RUNS interleaved runs"
threads_line
echo "ratios are ours over the other's (below 1: we are faster or smaller)"
fmt='%-8s %-10s %9s %9s %9s %9s   %s\n'
printf "$fmt" row tool time_ms kv/time peak_MB kv/peak output
for row in ${ROWS:-goal reduce rotate batch}; do
  # One run of each first: the files must come out, or the times mean nothing
  # (in the quick mode its one round fails on its own when a command fails).
  cmds=("${kv[$row]}" "${vp[$row]}")
  [ -z "${gmc[$row]}" ] || cmds+=("${gmc[$row]}")
  [ "$QUICK" = 1 ] || for c in "${cmds[@]}"; do
    sh -c "$c" >"$work/out.log" 2>&1 || { echo "failed: $c" >&2; cat "$work/out.log" >&2; exit 1; }
  done
  mapfile -t t < <(interleave "${cmds[@]}")
  mapfile -t m < <(last_peaks "${#cmds[@]}")
  m_kv=${m[0]} m_vp=${m[1]}
  if [ "$row" = batch ]; then o_kv=$(size "$work/kv$batch.jpg"); o_vp=$(size "$work/vips$batch.jpg")
  else o_kv=$(size "$work/kv.jpg"); o_vp=$(size "$work/vips.jpg"); fi
  printf "$fmt" "$row" kavrelin "$(ms "${t[0]}")" - "$(mb "$m_kv")" - "$o_kv"
  printf "$fmt" "" vips "$(ms "${t[1]}")" "$(ratio "${t[0]}" "${t[1]}")" "$(mb "$m_vp")" "$(ratio "$m_kv" "$m_vp")" "$o_vp"
  if [ -n "${gmc[$row]}" ]; then
    m_gm=${m[2]}
    printf "$fmt" "" "gm convert" "$(ms "${t[2]}")" "$(ratio "${t[0]}" "${t[2]}")" "$(mb "$m_gm")" "$(ratio "$m_kv" "$m_gm")" "$(size "$work/gm.jpg")"
  fi
done
echo "goal row: vips 8.14 enlarges bicubically whatever --kernel says; the reduce row is Lanczos3 on both sides"
echo "rotate row: vips runs two commands with its intermediate in $shm, a cost our single run does not have"
report_measures
