# Shared set-up of the side-by-side comparison scripts: sourced after the
# script has set `build` and `RUNS`. Checks the tools, makes a scratch folder
# ($work, removed on exit), gives ImageMagick a policy of its own and defines
# the measuring helpers: `interleave` and `pair` (ours and the peers in turns),
# `best` (one command alone), `best_reported` (a step our tool times itself)
# and `report_measures`, which every script calls last: it prints wall time,
# CPU time and peak memory of every command measured and fails when one of
# them failed; `free_port` and `wait_for_port` serve the scripts that start
# servers. Every tool runs in the environment the user's shell gives it.
#
# QUICK=1 runs a script once through on small inputs (one round, no warm-up):
# CI does so to see that every script still runs to its end; its figures mean
# nothing. Scripts take their sizes and counts through `sized FULL QUICK`.
# CI runs them side by side: in the quick mode our tools keep their settings
# in folders of the script's own.
QUICK=${QUICK:-0}
sized() { if [ "$QUICK" = 1 ]; then echo "$2"; else echo "$1"; fi; }
WARMUP=1
if [ "$QUICK" = 1 ]; then
  RUNS=1
  WARMUP=0
fi

convert_bin=/usr/bin/convert
[ -x "$convert_bin" ] || convert_bin=convert

# A script that needs no libvips sets bench_tools before sourcing this.
for t in ${bench_tools:-vips python3}; do
  command -v "$t" >/dev/null || { echo "missing $t" >&2; exit 1; }
done

# Fails with the build hint unless every named bench binary is there.
need_binaries() {
  for b in "$@"; do
    [ -x "$build/bench/$b" ] || {
      echo "no $build/bench/$b: cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKV_BENCH=ON -DKV_TESTS=OFF, then ninja -C build-bench $*" >&2
      exit 1
    }
  done
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: >"$work/measures"
# The quick mode runs beside the other scripts (bench/run_quick.sh): our
# tools keep their settings, caches and sockets in folders of this run's own,
# not in the home the scripts share.
if [ "$QUICK" = 1 ]; then
  export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/run
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
fi

# Debian's policy caps ImageMagick at 256 MiB and sends the rest to disk.
cat >"$work/policy.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<policymap>
  <policy domain="resource" name="memory" value="8GiB"/>
  <policy domain="resource" name="map" value="8GiB"/>
  <policy domain="resource" name="width" value="64KP"/>
  <policy domain="resource" name="height" value="64KP"/>
  <policy domain="resource" name="area" value="2GP"/>
  <policy domain="resource" name="disk" value="16GiB"/>
</policymap>
XML
export MAGICK_CONFIGURE_PATH=$work
im="$convert_bin -limit thread 1"
# THREADS=1 (the default) runs every tool on one thread, ours too
# (KV_THREADS=1); THREADS=all lets every tool use every core this shell may
# use (start the script under `taskset -c LIST` to choose them: every tool
# inherits that set). Scripts pass $vips_threads to vips.
# The same holds for GraphicsMagick ($gm_threads) and ffmpeg ($ff_threads);
# every script prints the setting (threads_line) above its figures.
THREADS=${THREADS:-1}
if [ "$THREADS" = all ]; then
  unset KV_THREADS
  vips_threads=""
  gm_threads=""
  ff_threads=""
  im="$convert_bin"
else
  export KV_THREADS=1
  vips_threads="--vips-concurrency=1"
  gm_threads="-limit threads 1"
  ff_threads="-threads 1"
fi
threads_line() {
  if [ "$THREADS" = all ]; then echo "threads: every core for every tool, ours included (THREADS=all)"
  else echo "threads: one for every tool, ours included (KV_THREADS=1, --vips-concurrency=1, -limit threads 1, -threads 1)"; fi
  echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores (those this shell may use: $(taskset -pc $$ 2>/dev/null | sed 's/.*: //'))"
}

# The runner behind every timing: runs the commands in turns (A B C, B C A,
# C A B, ...), WARMUP rounds first and then RUNS rounds, so that a change in
# the machine's load falls on every side alike. Each run is waited for with
# wait4: wall time, CPU time (user and system, with every process the command
# started) and peak resident memory. Prints the median wall time in seconds of
# each command, one line each, in order ("nan" for a command that failed), and
# adds a line per command to $work/measures for `report_measures`.
# MEASURE_PAUSE=seconds waits that long before each run, outside its time.
measure() {
  python3 - "$RUNS" "$WARMUP" "$work/measures" "$work" "${build:-}" "$@" <<'PY'
import os, subprocess, sys, time
runs, warmup, log, work, build, cmds = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5], sys.argv[6:]
wall = [[] for _ in cmds]
cpu = [[] for _ in cmds]
rss = [[] for _ in cmds]
failed = [None] * len(cmds)
pause = float(os.environ.get("MEASURE_PAUSE") or 0)
for r in range(warmup + runs):
    for k in range(len(cmds)):
        i = (r + k) % len(cmds)
        if failed[i] is not None:
            continue
        with open(os.path.join(work, "stderr.%d" % os.getpid()), "w+b") as err:
            time.sleep(pause)
            t = time.perf_counter()
            p = subprocess.Popen(["bash", "-c", cmds[i]], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err)
            _, status, use = os.wait4(p.pid, 0)
            p.returncode = 0  # waited for above
            elapsed = time.perf_counter() - t
            if status != 0:
                err.seek(0)
                failed[i] = err.read()[-1000:].decode(errors="replace")
            elif r >= warmup:
                wall[i].append(elapsed)
                cpu[i].append(use.ru_utime + use.ru_stime)
                rss[i].append(use.ru_maxrss / 1024)
def med(v):  # statistics.median, without the time its import takes
    if not v:
        return float("nan")
    v, n = sorted(v), len(v)
    return v[n // 2] if n % 2 else (v[n // 2 - 1] + v[n // 2]) / 2
def label(c):
    for prefix in filter(None, (build and build + "/bench/", build and build + "/bin/", work + "/")):
        c = c.replace(prefix, "")
    return " ".join(c.split())[:100]
with open(log, "a") as f:
    for i, c in enumerate(cmds):
        if failed[i] is not None:
            f.write("FAILED\t%s\t%s\n" % (label(c), " | ".join(failed[i].strip().split("\n")[-3:])))
        else:
            f.write("%.0f\t%.0f\t%.0f\t%s\n" % (med(wall[i]) * 1000, med(cpu[i]) * 1000, med(rss[i]), label(c)))
for i in range(len(cmds)):
    print("nan" if failed[i] is not None else med(wall[i]))
PY
}

# Median time in seconds of a command run alone (one side's own figure, such
# as a copy or a start-up on a tiny picture). Sides that are compared are
# timed with `pair` or `interleave`.
best() { measure "$1"; }

# Median times in seconds of several commands run in turns; one figure per
# line, in order.
interleave() { measure "$@"; }

# The medians of two commands run in turns, on one line: "ours theirs".
pair() { interleave "$1" "$2" | paste -sd' '; }

# Wall time, CPU time and peak memory of every command measured so far (the
# medians of its rounds); ends the script with status 1 when a command failed,
# so that a script that no longer works says so.
report_measures() {
  echo
  echo "every command measured, medians: wall time, CPU time (user + system), peak resident memory"
  printf '%9s %9s %8s  %s\n' wall_ms cpu_ms peak_MB command
  local status=0 a b c d
  while IFS=$'\t' read -r a b c d; do
    if [ "$a" = FAILED ]; then
      printf '%9s %9s %8s  %s\n' failed - - "$b"
      echo "failed: $b: $c" >&2
      status=1
    else
      printf '%9s %9s %8s  %s\n' "$a" "$b" "$c" "$d"
    fi
  done <"$work/measures"
  [ "$status" = 0 ] || exit 1
}

# The median peak resident memory in MB of the last N commands measured, one
# line each, in the order they were given ("nan" for one that failed).
last_peaks() { tail -n "$1" "$work/measures" | awk -F'\t' '{ print ($1 == "FAILED") ? "nan" : $3 }'; }

# Median time in seconds that one of our tools reports for its own step: the
# command's output has a line "<key> <milliseconds>".
best_reported() {  # key command...
  local key=$1 all="" t
  shift
  for _ in $(seq "$RUNS"); do
    t=$("$@" 2>&1 | awk -v k="$key" '$1 == k {print $2 / 1000}') || true
    [ -n "$t" ] || printf 'FAILED\t%s\tno "%s" line\n' "$*" "$key" >>"$work/measures"
    all="$all ${t:-nan}"
  done
  median_of $all
}

# The median of the numbers given, exact to the last bit ("nan" when one of
# them is "nan": a run failed). awk, not python: it starts in a fraction of
# the time, and the quick mode calls these helpers hundreds of times.
median_of() {
  awk 'BEGIN {
    for (i = 1; i < ARGC; i++) {
      if (ARGV[i] == "nan") { print "nan"; exit }
      x = ARGV[i] + 0
      for (j = i - 1; j > 0 && v[j] > x; j--) v[j + 1] = v[j]
      v[j + 1] = x
    }
    n = ARGC - 1
    if (!n) print "nan"
    else printf "%.17g\n", n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }' "$@"
}

# a / b with two decimals, "-" when either is missing.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "nan" || b == "nan" || b + 0 == 0) print "-"; else printf "%.2f\n", a / b }'; }
# Seconds as whole milliseconds, "-" when missing.
ms() { awk -v a="$1" 'BEGIN { if (a == "nan") print "-"; else printf "%.0f\n", a * 1000 }'; }

# COUNT (default 1) TCP ports on 127.0.0.1 that are free now, one a line, for
# servers told their port. They lie below the range the system gives clients,
# so that no client of another script running beside this one takes them
# before our servers bind them.
free_port() {
  python3 - "${1:-1}" <<'PY'
import random, socket, sys
count = int(sys.argv[1])
low = int(open("/proc/sys/net/ipv4/ip_local_port_range").read().split()[0])
for port in random.sample(range(10000, max(low, 10000 + count)), 200 + count):
    s = socket.socket()
    try:
        s.bind(("127.0.0.1", port))
    except OSError:
        continue
    finally:
        s.close()
    print(port)
    count -= 1
    if not count:
        break
PY
}

# Waits until a server accepts on 127.0.0.1:PORT; fails when the process PID
# ended first or after a minute (a loaded machine starts servers slowly).
wait_for_port() {  # port pid
  local _
  for _ in $(seq 600); do
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
    kill -0 "$2" 2>/dev/null || { echo "the server on port $1 ended" >&2; return 1; }
    sleep 0.1
  done
  echo "nothing accepts on port $1" >&2
  return 1
}

# For the scripts that run the whole program on a batch (needs cjpeg besides
# bin/kavrelin and bench/resample_cli): sets `program`,
# makes the script a user of its own without a display, writes the 6000 x 4000
# photo ($photo_w x $photo_h) as $work/in.jpg (quality 90) and defines `esc`
# for names in batch lines.
program_batch_setup() {
  need_binaries resample_cli
  program=$build/bin/kavrelin
  [ -x "$program" ] || { echo "no $program: ninja -C $build kavrelin kavrelin-editor" >&2; exit 1; }
  export XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config HOME=$work
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  # No display at all: the program runs the batch offscreen and ends after it,
  # also when a line fails (with a platform named it would wait for a person).
  unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
  photo_w=$(sized 6000 600) photo_h=$(sized 4000 400)
  "$build/bench/resample_cli" photo "$work/in.ppm" "$photo_w" "$photo_h"
  cjpeg -quality 90 "$work/in.ppm" >"$work/in.jpg"
  rm "$work/in.ppm"
}

# A batch line doubles every "/" (a single one escapes the next character).
esc() { printf '%s' "$1" | sed 's|/|//|g'; }
