#!/usr/bin/env bash
# Start-up figures of the editor:
#   hand-over: a second `kavrelin small.png` while an editor runs, from its
#     process start to its end; it ends only once the running editor has
#     answered, which it does after queuing the file. Measured through the
#     launcher `kavrelin` and, for comparison, with the editor proper
#     `kavrelin-editor` started directly (which loads all its libraries
#     before it reaches the socket); "socket" is the exchange on the socket
#     alone (connect, send, answer), as a client that is already running
#     sees it; "libraries" counts what ldd lists for either executable.
#   open:      `kavrelin photo.jpg` (a 6000 x 4000 JPEG, quality 90) under
#     Xvfb from process start to a paint in its image window that reached
#     the screen (KV_EXIT_AT_FIRST_PAINT ends the process there), beside
#     djpeg decoding the same file whole and at an eighth; then one run's
#     marks on the way (KV_START_MARKS). "first paint" is the first paint
#     that shows the picture: for a JPEG this large the window shows a
#     decode at an eighth of each side, stretched over the picture's place,
#     while the full decode still runs, so this row is the eighth on screen.
#     "whole picture" waits for the paint of the full picture the load ended
#     with (KV_FIRST_PAINT_WHOLE=1). Without Xvfb the open rows are left out.
#
#   bench/compare_startup.sh [BUILD_DIR]
#
# BUILD_DIR is an optimised build with -DKV_BENCH=ON holding bin/kavrelin
# (default build-bench: ninja -C build-bench kavrelin kavrelin-editor
# resample_cli). Every time is a median; the open rows run interleaved. RUNS
# overrides the number of runs. The editor runs as users start it, on every
# core (THREADS=all unless set): with one thread it decodes nothing ahead
# while its windows are made. Needs libjpeg-turbo-progs. A program built
# without the start marks (no -DKV_BENCH=ON) cannot end at its first paint:
# the open rows are then left out, with a line that says so.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
RUNS=${RUNS:-10}
THREADS=${THREADS:-all}
bench_tools="python3 cjpeg djpeg"
source "$here/common.sh"
need_binaries resample_cli
program=$build/bin/kavrelin
[ -x "$program" ] || { echo "no $program: ninja -C $build kavrelin" >&2; exit 1; }

# A user of its own, without a display: nothing waits for a person.
export XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config HOME=$work
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

"$build/bench/resample_cli" photo "$work/in.ppm" "$(sized 6000 600)" "$(sized 4000 400)"
cjpeg -quality 90 "$work/in.ppm" >"$work/photo.jpg"
"$build/bench/resample_cli" photo "$work/small.ppm" 8 8
$im "$work/small.ppm" "$work/small.png"

# A display of our own for the editors that need one: the hand-over's first
# editor refuses to start without a display, and the open is measured under
# Xvfb besides offscreen. Without Xvfb both run offscreen.
xdisplay=""
start_xvfb() {
  command -v Xvfb >/dev/null || return 0
  # A server of our own on a display number it picks itself (-displayfd), so
  # that no X server already running is measured in its place; the socket of
  # that display must be one our process listens on.
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 200); do
    grep -q '^[0-9][0-9]*$' "$work/display" 2>/dev/null && break
    kill -0 $xvfb 2>/dev/null || break
    sleep 0.05
  done
  local display
  display=$(head -n 1 "$work/display" 2>/dev/null || true)
  if [ -z "$display" ] || ! python3 - "$xvfb" "$display" <<'PY'
import os, sys
pid, display = sys.argv[1], sys.argv[2]
paths = {"/tmp/.X11-unix/X" + display, "@/tmp/.X11-unix/X" + display}
with open("/proc/net/unix") as f:
    next(f)
    inodes = {p[6] for p in (l.split() for l in f) if len(p) > 7 and p[7] in paths}
fds = "/proc/%s/fd" % pid
owned = {os.readlink(os.path.join(fds, n)) for n in os.listdir(fds)}
sys.exit(0 if inodes and any("socket:[%s]" % i in owned for i in inodes) else 1)
PY
  then
    echo "Xvfb ($xvfb) did not come up on a display of its own (display '$display')" >&2
    exit 1
  fi
  xdisplay=:$display
  # A desktop keeps clients of its own connected. With the program as the only
  # client the server resets at each exit (keymap compiled anew, screen
  # reallocated) while the next run starts: 50-70 ms that no user meets. The
  # keeper ends with the server.
  if command -v xprop >/dev/null; then DISPLAY=$xdisplay xprop -root -spy >/dev/null 2>&1 & fi
}
xvfb=""
first=""
trap 'for p in $first $xvfb; do kill $p 2>/dev/null || true; done; rm -rf "$work"' EXIT
start_xvfb
# The editors of the hand-over run on that display (offscreen without one).
on_display() {
  if [ -n "$xdisplay" ]; then DISPLAY=$xdisplay QT_QPA_PLATFORM=xcb "$@"; else QT_QPA_PLATFORM=offscreen "$@"; fi
}

# No editor of ours may run before a measurement: a start would then be a
# hand-over to it, not a start. Ours are those of this script's user (its
# runtime folder, where the hand-over's socket lies): other scripts may run
# editors of the same build beside this one, each with a user of its own.
editor_bin=$build/bin/kavrelin-editor
our_editors() {
  local p
  for p in $(pgrep -f -x "$editor_bin.*"); do
    tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qxF "XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR" && echo "$p"
  done
  return 0
}
no_editor_runs() {
  for _ in $(seq 200); do
    [ -n "$(our_editors)" ] || return 0
    sleep 0.05
  done
  echo "an editor ($editor_bin) still runs; end it before measuring" >&2
  exit 1
}
no_editor_runs

# ---- hand-over ----
# Started directly, not through a shell function, so that $! is the editor's
# own pid (the launcher replaces itself by the editor) and the kill below
# really ends it.
if [ -n "$xdisplay" ]; then
  DISPLAY=$xdisplay QT_QPA_PLATFORM=xcb "$program" >"$work/first.log" 2>&1 &
else
  QT_QPA_PLATFORM=offscreen "$program" >"$work/first.log" 2>&1 &
fi
first=$!
# The editor's socket, in its home's runtime folder, carries the display's name when it has one.
sock=""
for _ in $(seq 600); do
  sock=$(ls "$HOME"/.cache/kavrelin/runtime-*/Kavrelin*.sock 2>/dev/null | head -n 1 || true)
  [ -n "$sock" ] && [ -S "$sock" ] && break
  sleep 0.05
done
[ -n "$sock" ] || { echo "the first editor did not come up:" >&2; cat "$work/first.log" >&2; exit 1; }
sleep 1
# Median time in seconds of a hand-over to an idle editor: the pause before
# each run (not counted) lets it finish opening the file of the run before.
median() { MEASURE_PAUSE=0.3 measure "$1"; }
export DISPLAY=$xdisplay
[ -n "$xdisplay" ] || export QT_QPA_PLATFORM=offscreen
handover=$(median "$program $work/small.png")
handover_editor=$(median "$build/bin/kavrelin-editor $work/small.png")
unset DISPLAY QT_QPA_PLATFORM
# The record on the wire: tag and byte count as native 32-bit numbers, the
# command line, then a 32-bit answer.
socket=$(python3 - "$sock" "$program $work/small.png" "$RUNS" <<'PY'
import socket, statistics, struct, sys, time
path, line, runs = sys.argv[1], sys.argv[2].encode(), int(sys.argv[3])
times = []
for _ in range(runs + 1):
    t = time.perf_counter()
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.connect(path)
    s.sendall(struct.pack("=II", 46459, len(line)) + line)
    answer = b""
    while len(answer) < 4:
        part = s.recv(4 - len(answer))
        if not part:
            break
        answer += part
    s.close()
    times.append(time.perf_counter() - t)
print(statistics.median(times[1:]))
PY
)
kill $first
wait $first 2>/dev/null || true
first=""
no_editor_runs
libs_launcher=$(ldd "$program" | wc -l)
libs_editor=$(ldd "$build/bin/kavrelin-editor" | wc -l)

threads_line
printf '%-34s %8s ms\n' "hand-over (second start, aim < 50)" "$(ms "$handover")"
printf '%-34s %8s ms\n' "hand-over by the editor proper" "$(ms "$handover_editor")"
printf '%-34s %8s ms\n' "hand-over socket exchange" "$(awk -v s="$socket" 'BEGIN { printf "%.1f\n", s * 1000 }')"
printf '%-34s %8s / %s\n' "libraries launcher / editor" "$libs_launcher" "$libs_editor"

# ---- open a large JPEG: start to first paint ----
# Medians of interleaved runs: the editor under Xvfb (it starts on no other
# platform: offscreen it refuses, as nobody would see it), and djpeg whole
# and at an eighth (what the editor paints first).
if ! grep -q KV_EXIT_AT_FIRST_PAINT "$editor_bin"; then
  echo "first paint: left out, $editor_bin has no start marks (configure with -DKV_BENCH=ON)"
  report_measures
  exit 0
fi
if [ -z "$xdisplay" ]; then
  echo "first paint: left out, Xvfb is not installed (the editor starts only on a display)"
  report_measures
  exit 0
fi
no_editor_runs
openx_cmd="env KV_EXIT_AT_FIRST_PAINT=1 DISPLAY=$xdisplay QT_QPA_PLATFORM=xcb $program $work/photo.jpg"
whole_cmd="env KV_FIRST_PAINT_WHOLE=1 KV_EXIT_AT_FIRST_PAINT=1 DISPLAY=$xdisplay QT_QPA_PLATFORM=xcb $program $work/photo.jpg"
mapfile -t t < <(interleave "$openx_cmd" "$whole_cmd" "djpeg -outfile /dev/null $work/photo.jpg" \
  "djpeg -scale 1/8 -outfile /dev/null $work/photo.jpg")
openx=${t[0]} whole=${t[1]} djpeg=${t[2]} djpeg8=${t[3]}
marks=$(DISPLAY=$xdisplay QT_QPA_PLATFORM=xcb KV_EXIT_AT_FIRST_PAINT=1 KV_START_MARKS=1 "$program" "$work/photo.jpg" 2>&1 |
  grep '^mark' || true)

printf '%-34s %8s ms\n' "first paint 6000x4000 JPEG (Xvfb)" "$(ms "$openx")"
printf '%-34s %8s ms\n' "whole picture on screen (Xvfb)" "$(ms "$whole")"
printf '%-34s %8s ms\n' "djpeg 6000x4000 JPEG" "$(ms "$djpeg")"
printf '%-34s %8s ms\n' "djpeg -scale 1/8 (first paint's decode)" "$(ms "$djpeg8")"
printf '%-34s %8s ms (aim <= 60)\n' "first paint - djpeg -scale 1/8" \
  "$(python3 -c "import math,sys; a,b=float(sys.argv[1]),float(sys.argv[2]); print('-' if math.isnan(a) or math.isnan(b) else '%.0f' % ((a - b) * 1000))" "$openx" "$djpeg8")"
printf '%-34s %8s\n' "ratio first paint / djpeg -scale 1/8" "$(ratio "$openx" "$djpeg8")"
printf '%-34s %8s\n' "ratio whole picture / djpeg" "$(ratio "$whole" "$djpeg")"
echo "one run under Xvfb: ms since process start, processor ms of the thread that marks:"
echo "$marks"
report_measures
