#!/usr/bin/env bash
# The whole program as a user runs it, beside libvips on the same steps: open
# a 6000 x 4000 JPEG (quality 90), Lanczos3 to 150 %, save at quality 90;
# then open the same photo as a PPM, rotate it by 90 degrees, save it as a
# PPM (`vips rot ... d270` beside it; the two pictures are compared).
# Nothing is set in the environment that a user's shell lacks (no allocator
# tunables, every core for both). Rounds alternate ours and theirs; prints
# the medians of wall time, CPU time (user + system), system time alone and
# peak resident memory, each from the process's own accounting (wait4), with
# the load it was measured at.
#
#   bench/compare_program_plain.sh [BUILD_DIR] [OTHER_KAVRELIN]
#
# BUILD_DIR is an optimised build holding bin/kavrelin and bench/resample_cli
# (default build-bench: ninja -C build-bench kavrelin kavrelin-editor
# resample_cli); with IN_JPG naming the photo any optimised build will do.
# OTHER_KAVRELIN, when given, is another build of the program run in the same
# rounds (before and after a change). RUNS overrides the number of rounds
# (default 7). Needs vips, cjpeg and python3. QUICK=1 (CI) runs one round
# without the warm-up on a 600 x 400 photo, to see that it runs to its end.
#
# System time on a virtual machine that hands free memory back to its host
# (free page reporting) comes in two kinds: memory freed in the last two
# seconds or so is still the guest's own and costs little to clear again,
# memory free for longer costs the host a fault for each of its small pages
# when touched. Measured with a program that only writes 256 MiB of fresh
# huge pages: 22 to 35 ms right after such a program ran, 1.0 s three
# seconds later. A round that starts right after a run that freed as much as
# it takes gets the first kind, one that follows a smaller one (or a pause)
# partly the second: either side's system time is 0.05 to 0.1 s in some
# rounds and ten times that in others, in proportion to the fresh memory it
# touches (neither the huge pages nor the page cache decide it). The median
# of enough rounds is what to compare on such a machine.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
other=${2:-}
RUNS=${RUNS:-7}
QUICK=${QUICK:-0}
photo_w=6000 photo_h=4000 warmup=1
[ "$QUICK" = 1 ] && RUNS=1 photo_w=600 photo_h=400 warmup=0
for t in vips cjpeg djpeg python3; do command -v "$t" >/dev/null || { echo "missing $t" >&2; exit 1; }; done
[ -x "$build/bin/kavrelin" ] || { echo "no $build/bin/kavrelin" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config HOME=$work
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM KV_THREADS GLIBC_TUNABLES

# The photo every program benchmark uses, unless IN_JPG names another.
if [ -n "${IN_JPG:-}" ]; then
  cp "$IN_JPG" "$work/in.jpg"
else
  [ -x "$build/bench/resample_cli" ] || { echo "no $build/bench/resample_cli (or set IN_JPG)" >&2; exit 1; }
  "$build/bench/resample_cli" photo "$work/in.ppm" "$photo_w" "$photo_h"
  cjpeg -quality 90 "$work/in.ppm" >"$work/in.jpg"
  rm "$work/in.ppm"
fi

# Batch names with every / written twice, as the batch language reads them.
dbl() { printf '%s' "$1" | sed 's|/|//|g'; }
# Ours (and the other build's) as commands for `measure`, each running the
# batch that STEPS writes: STEPS NAME prints the lines before QUIT of the
# batch whose output is named after NAME.
program_cmds() {  # steps suffix
  local who prog
  cmds=()
  for who in kv other; do
    [ "$who" = kv ] && prog=$build/bin/kavrelin || prog=$other
    [ -n "$prog" ] || continue
    { "$1" "$who$2"; echo "QUIT"; } | sed 's/$/\r/' >"$work/$who$2.atp"
    cmds+=("$([ "$who" = kv ] && echo kavrelin || echo other)=$prog $work/$who$2.atp")
  done
}
resample_steps() {
  echo "OPEN FileName=\"$(dbl "$work/in.jpg")\""
  echo "RESIZE Width=150 Height=150 vwidth=7 vheight=7 Resample=1 ResampleFilter=5"
  echo "SAVEAS FileName=\"$(dbl "$work/$1.jpg")\" Quality=90"
}
program_cmds resample_steps ""
cmds+=("vips=vips resize $work/in.jpg $work/vips.jpg[Q=90,subsample-mode=on] 1.5 --kernel lanczos3")

# Rounds in turns; prints the medians under TITLE.
measure() {  # title name=command...
  python3 - "$RUNS" "$warmup" "$@" <<'PY'
import os, statistics, subprocess, sys, time
runs, warmup, title, cmds = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], [a.split("=", 1) for a in sys.argv[4:]]
res = {n: [] for n, _ in cmds}
for r in range(runs + warmup):  # a first round warms the caches and is dropped
    for k in range(len(cmds)):
        n, c = cmds[(r + k) % len(cmds)]
        t = time.perf_counter()
        p = subprocess.Popen(["sh", "-c", "exec " + c], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, status, use = os.wait4(p.pid, 0)
        wall = time.perf_counter() - t
        if os.waitstatus_to_exitcode(status) != 0:
            sys.exit("failed: " + c)
        if r >= warmup:
            res[n].append((wall, use.ru_utime + use.ru_stime, use.ru_stime, use.ru_maxrss / 1024))
print("%s; every core; median of %d rounds" % (title, runs))
print("load after: %s on %d cores" % (" ".join(open("/proc/loadavg").read().split()[:3]), os.cpu_count()))
med = {n: [statistics.median(v[i] for v in res[n]) for i in range(4)] for n, _ in cmds}
peer = med["vips"]
print("%-9s %9s %9s %9s %8s %8s %8s" % ("", "wall_ms", "cpu_ms", "sys_ms", "peak_MB", "wall/vips", "cpu/vips"))
for n, _ in cmds:
    m = med[n]
    print("%-9s %9.0f %9.0f %9.0f %8.0f %8.2f %8.2f" % (n, m[0] * 1000, m[1] * 1000, m[2] * 1000, m[3], m[0] / peer[0], m[1] / peer[1]))
PY
}
measure "open $photo_w x $photo_h JPEG q90, Lanczos3 150 %, save q90" "${cmds[@]}"

# Rotate by 90 degrees: a picture format without compression, so that the
# rotation and the picture's memory are what is measured.
djpeg -pnm "$work/in.jpg" >"$work/in.ppm"
rotate_steps() {
  echo "OPEN FileName=\"$(dbl "$work/in.ppm")\""
  echo "EFFECT Name=Rotate Param1=90"
  echo "SAVEAS FileName=\"$(dbl "$work/$1.ppm")\""
}
program_cmds rotate_steps -rot
cmds+=("vips=vips rot $work/in.ppm $work/vips-rot.ppm d270")
measure "open $photo_w x $photo_h PPM, rotate 90 degrees, save PPM" "${cmds[@]}"
python3 - "$work/kv-rot.ppm" "$work/vips-rot.ppm" <<'PY'
import sys
def pixels(name):
    data = open(name, "rb").read()
    fields, at = [], 0
    while len(fields) < 4:  # magic, width, height, maximum; comments skipped
        while data[at:at + 1].isspace(): at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at)
            continue
        end = at
        while not data[end:end + 1].isspace(): end += 1
        fields.append(data[at:end]); at = end
    return fields[1:3], data[at + 1:]
print("rotated pictures equal:", "yes" if pixels(sys.argv[1]) == pixels(sys.argv[2]) else "NO")
PY
