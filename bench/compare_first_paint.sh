#!/usr/bin/env bash
# First paint as users see it: `kavrelin photo.jpg`, qimgv and feh (fitted to
# the screen, --scale-down) on a 6000 x 4000 JPEG (quality 90), each timed the
# same way under Xvfb (1280 x 1024) with openbox, from the fork of its
# process to the screen read back (bench/paint_poll):
#   picture: the first read in which the viewer's area is within a small
#     tolerance of the screen it settles on (the picture is there, perhaps
#     from a decode at a reduction stretched over its place);
#   settled: the first read equal to that screen.
# Beside them djpeg decoding the same file at an eighth (what our first paint
# shows). The viewers run in turns; every figure is a median of RUNS runs
# (default 7). Nothing of ours marks its own paint: the program is the one
# users run, with or without -DKV_BENCH.
#
#   bench/compare_first_paint.sh [BUILD_DIR]
#
# BUILD_DIR is an optimised build holding bin/kavrelin and bench/paint_poll
# (default build-bench: ninja -C build-bench kavrelin kavrelin-editor
# paint_poll resample_cli). The display is the first of KV_TEST_DISPLAY when
# set (it must run a window manager and show nothing else), otherwise an Xvfb
# of the script's own with openbox. Needs Xvfb, openbox, xdotool, cjpeg,
# djpeg, qimgv and feh. PAINT_POLL_DUMP=FOLDER keeps what a failed run saw.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
RUNS=${RUNS:-7}
THREADS=${THREADS:-all}
bench_tools="python3 cjpeg djpeg qimgv feh"
source "$here/common.sh"
need_binaries resample_cli paint_poll
program=$build/bin/kavrelin
[ -x "$program" ] || { echo "no $program: ninja -C $build kavrelin kavrelin-editor" >&2; exit 1; }

# A user of its own: settings and the hand-over's socket of this run alone, so
# that every start of ours is a start, not a hand-over to an editor running.
export XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache HOME=$work
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

"$build/bench/resample_cli" photo "$work/in.ppm" "$(sized 6000 600)" "$(sized 4000 400)"
cjpeg -quality 90 "$work/in.ppm" >"$work/photo.jpg"
rm "$work/in.ppm"

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
if [ -n "${KV_TEST_DISPLAY:-}" ]; then
  display=${KV_TEST_DISPLAY%% *}
else
  for t in Xvfb openbox xdotool; do command -v "$t" >/dev/null || { echo "missing $t" >&2; exit 1; }; done
  # A server on a display number it picks itself (-displayfd), with openbox.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 200); do
    grep -q '^[0-9][0-9]*$' "$work/display" 2>/dev/null && break
    kill -0 "${pids[0]}" 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
    sleep 0.05
  done
  display=:$(head -n 1 "$work/display")
  DISPLAY=$display openbox >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 200); do
    DISPLAY=$display xdotool search --name '^Openbox$' >/dev/null 2>&1 && break
    sleep 0.05
  done
  sleep 0.5
fi
export DISPLAY=$display

photo=$work/photo.jpg
out=$("$build/bench/paint_poll" --runs "$RUNS" --settle "$(sized 1500 700)" --timeout 60 \
  ours "env QT_QPA_PLATFORM=xcb $program $photo" \
  qimgv "qimgv $photo" \
  feh "feh --scale-down $photo") || { echo "$out"; exit 1; }
djpeg8=$(best "djpeg -scale 1/8 -outfile /dev/null $photo")
field() { echo "$out" | awk -v l="$1" -v f="$2" '$1 == "median" && $2 == l { print $f }'; }

echo "first paint of a $(sized 6000x4000 600x400) JPEG under Xvfb with openbox ($display), fork to screen; medians of $RUNS runs"
threads_line
echo "$out" | grep -E '^(area|layout) ' || true
fmt='%-10s %11s %11s %9s %13s %13s\n'
printf "$fmt" viewer picture_ms settled_ms read_ms "ours/it pict" "ours/it sett"
for v in ours qimgv feh; do
  printf "$fmt" "$v" "$(field "$v" 3)" "$(field "$v" 4)" "$(field "$v" 5)" \
    "$(ratio "$(field ours 3)" "$(field "$v" 3)")" "$(ratio "$(field ours 4)" "$(field "$v" 4)")"
done
printf '%-34s %8s ms\n' "djpeg -scale 1/8" "$(ms "$djpeg8")"
printf '%-34s %8s ms (aim <= 60)\n' "ours picture - djpeg -scale 1/8" \
  "$(awk -v a="$(field ours 3)" -v b="$djpeg8" 'BEGIN { printf "%.0f\n", a - b * 1000 }')"
report_measures
