#!/usr/bin/env bash
# Peak memory of one resample and one rotation through the whole program,
# against what they must hold: the picture, the result and the undo snapshot.
# Each batch runs in `kavrelin job.atp` (temporary HOME, no display):
#   open     OPEN a 6000 x 4000 JPEG, QUIT (the program and the picture alone)
#   resample OPEN, RESIZE to 150 % with Lanczos3, QUIT
#   rotate   OPEN, EFFECT Rotate by 7.5 degrees (antialiased), QUIT
# Prints the peak resident set (median of RUNS runs, with wall and CPU time
# below) beside the three pictures' bytes and their ratio; ends with status 1
# when a ratio is above LIMIT (default 1.25), so that it can stand as a check
# after a change (not in the quick mode, QUICK=1, whose pictures are small).
#
#   bench/check_program_memory.sh [BUILD_DIR]
#
# BUILD_DIR holds bin/kavrelin and bench/resample_cli (default build-bench:
# ninja -C build-bench kavrelin kavrelin-editor resample_cli). Needs
# libjpeg-turbo-progs, libvips-tools (vipsheader) and python3.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
LIMIT=${LIMIT:-1.25}
RUNS=${RUNS:-3}
bench_tools="cjpeg vipsheader python3"
source "$here/common.sh"
program_batch_setup
# job NAME STEP...: the batch OPEN, the steps, QUIT.
job() {
  local name=$1
  shift
  { printf '%s\r\n' "OPEN FileName=\"$(esc "$work/run.jpg")\""; for s in "$@"; do printf '%s\r\n' "$s"; done; printf 'QUIT\r\n'; } \
    >"$work/$name.atp"
}
resample="RESIZE Width=150 Height=150 vwidth=7 vheight=7 Resample=1 ResampleFilter=5"
rotate="EFFECT Name=Rotate Param1=7.5 Param2=1"
job open
job resample "$resample"
job rotate "$rotate"
# The result's size, from a run that saves it (not measured).
job resample_out "$resample" "SAVEAS FileName=\"$(esc "$work/resample.jpg")\" Quality=50"
job rotate_out "$rotate" "SAVEAS FileName=\"$(esc "$work/rotate.jpg")\" Quality=50"
# These two save their result and must end with status 0. Every run opens a
# fresh copy of the photo.
for j in resample_out rotate_out; do
  cp "$work/in.jpg" "$work/run.jpg"
  "$program" "$work/$j.atp" >"$work/out.log" 2>&1 || { echo "failed: $j" >&2; cat "$work/out.log" >&2; exit 1; }
done

# Median peak resident set of RUNS runs, in bytes. Without a display the
# question at QUIT keeps the changed picture unsaved and the program ends
# with status 1, as it promises: that status is the run's success here.
peak() {
  measure "cp $work/in.jpg $work/run.jpg && { $program $work/$1.atp; [ \$? -le 1 ]; }" >/dev/null
  tail -n 1 "$work/measures" | awk -F'\t' '$1 == "FAILED" { print "nan"; next } { printf "%.0f\n", $3 * 1048576 }'
}
# Bytes of a 24-bit picture: rows padded to 4 bytes.
bytes() { echo $((($1 * 3 + 3) / 4 * 4 * $2)); }
# "WIDTH HEIGHT" of a picture, from vipsheader's line "FILE: WxH uchar, ...".
dims() { vipsheader "$1" | sed -E 's/.*: ([0-9]+)x([0-9]+) .*/\1 \2/'; }
mib() { awk -v b="$1" 'BEGIN { printf "%.17g\n", b / 1048576 }'; }

src=$(bytes "$photo_w" "$photo_h")
status=0
printf '%-9s %10s %10s %10s %8s\n' batch peak_MB pictures_MB result "peak/pictures"
base=$(peak open)
[ "$base" != nan ] || { report_measures; exit 1; }
printf '%-9s %10.0f %10.0f %10s %8s\n' open "$(mib "$base")" "$(mib "$src")" "${photo_w}x$photo_h" -
for j in resample rotate; do
  read -r w h < <(dims "$work/$j.jpg")
  sum=$((src + $(bytes "$w" "$h") + src))
  p=$(peak "$j")
  [ "$p" != nan ] || { report_measures; exit 1; }
  r=$(awk -v p="$p" -v s="$sum" 'BEGIN { printf "%.2f\n", p / s }')
  printf '%-9s %10.0f %10.0f %10s %8s\n' "$j" "$(mib "$p")" "$(mib "$sum")" "${w}x$h" "$r"
  awk -v p="$p" -v s="$sum" -v l="$LIMIT" 'BEGIN { exit !(p <= l * s) }' || status=1
done
echo "pictures: the source, the result and the undo snapshot; limit $LIMIT x their sum"
report_measures
[ "$status" = 0 ] || echo "ABOVE THE LIMIT" >&2
[ "$QUICK" = 1 ] || exit "$status"
