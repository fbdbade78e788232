#!/usr/bin/env bash
# Serves one 16 KiB file from our HTTP server and from lighttpd, configured
# for the same folder, and loads both with wrk (2 threads, 32 connections),
# with keep-alive and with a new connection per request. The two servers take
# turns in short blocks (ours, lighttpd, ours, ...), so that a machine busy
# with other work slows both alike; the medians of the blocks are compared.
# Prints requests per second and our rate over lighttpd's (above 1: we are
# faster), each server's CPU time per request and peak resident memory, then,
# where strace is installed, the system calls each server makes per request.
#   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKV_BENCH=ON -DKV_TESTS=OFF
#   ninja -C build-bench http_serve && bash bench/compare_http.sh [BUILD_DIR]
# ROUNDS (default 7) blocks of BLOCK seconds (default 2) per server and mode;
# SERVE names another build of http_serve to compare. Needs wrk and lighttpd.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-${build:-$here/../build-bench}}
bench_tools="wrk lighttpd curl python3"
source "$here/common.sh"
serve=${SERVE:-$build/bench/http_serve}
rounds=$(sized "${ROUNDS:-7}" 1)
block=$(sized "${BLOCK:-2}" 1)
[ -x "$serve" ] || { echo "no $serve (see the top of this script)" >&2; exit 1; }

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/www"
head -c 16384 /dev/urandom >"$work/www/file.bin"
{ read -r ours; read -r theirs; } < <(free_port 2)

"$serve" "$work/www" "$ours" >/dev/null &
pids+=($!)
cat >"$work/lighttpd.conf" <<CONF
server.document-root = "$work/www"
server.bind = "127.0.0.1"
server.port = $theirs
server.errorlog = "$work/lighttpd.log"
server.max-keep-alive-requests = 100000
mimetype.assign = (".bin" => "application/octet-stream")
CONF
"$(command -v lighttpd)" -D -f "$work/lighttpd.conf" &
pids+=($!)
wait_for_port "$ours" "${pids[0]}"
wait_for_port "$theirs" "${pids[1]}"
cmp <(curl -s "http://127.0.0.1:$ours/file.bin") "$work/www/file.bin"
cmp <(curl -s "http://127.0.0.1:$theirs/file.bin") "$work/www/file.bin"

rate() {  # port, connection header
  wrk -t2 -c32 -d"${block}s" -H "Connection: $2" "http://127.0.0.1:$1/file.bin" |
    awk '/Requests\/sec/ { print $2 }'
}
median() { printf '%.0f\n' "$(median_of "$@")"; }
# a - b, and the sum of the numbers after the first times the first.
minus() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.17g\n", a - b }'; }
sum_times() { awk 'BEGIN { for (i = 2; i < ARGC; i++) s += ARGV[i]; printf "%.17g\n", s * ARGV[1] }' "$@"; }
# CPU seconds (user and system, every thread) a server has used so far, and its
# peak resident memory in MB.
cpu_of() { awk -v hz="$(getconf CLK_TCK)" '{ print ($14 + $15) / hz }' "/proc/$1/stat"; }
peak_of() { awk '$1 == "VmHWM:" { printf "%.0f\n", $2 / 1024 }' "/proc/$1/status"; }
declare -A cpu requests
printf '%-12s %14s %14s %8s   (medians of %d blocks of %ss each, interleaved)\n' mode "ours req/s" "lighttpd req/s" "kv/lt" \
  "$rounds" "$block"
for mode in keep-alive close; do
  a=()
  b=()
  c0=$(cpu_of "${pids[0]}") t0=$(cpu_of "${pids[1]}")
  for _ in $(seq "$rounds"); do
    a+=("$(rate "$ours" "$mode")")
    b+=("$(rate "$theirs" "$mode")")
  done
  cpu[ours_$mode]=$(minus "$(cpu_of "${pids[0]}")" "$c0")
  cpu[theirs_$mode]=$(minus "$(cpu_of "${pids[1]}")" "$t0")
  requests[ours_$mode]=$(sum_times "$block" "${a[@]}")
  requests[theirs_$mode]=$(sum_times "$block" "${b[@]}")
  ma=$(median "${a[@]}")
  mb=$(median "${b[@]}")
  printf '%-12s %14s %14s %8s\n' "$mode" "$ma" "$mb" "$(awk -v a="$ma" -v b="$mb" 'BEGIN { printf "%.2f\n", a / (b > 1 ? b : 1) }')"
done
per_req() { awk -v c="$1" -v n="$2" 'BEGIN { if (n + 0) printf "%.1f\n", c * 1e6 / n; else print "-" }'; }
printf '\n%-12s %16s %16s\n' mode "ours cpu us/req" "lighttpd cpu us/req"
for mode in keep-alive close; do
  printf '%-12s %16s %16s\n' "$mode" "$(per_req "${cpu[ours_$mode]}" "${requests[ours_$mode]}")" \
    "$(per_req "${cpu[theirs_$mode]}" "${requests[theirs_$mode]}")"
done
echo "wall time: $rounds blocks of $block s per server and mode; peak memory: ours $(peak_of "${pids[0]}") MB, lighttpd $(peak_of "${pids[1]}") MB"

# System calls per request: strace counts every thread of the server while
# one connection asks as fast as it can; the tracer slows both sides alike.
command -v strace >/dev/null || { echo "no strace: system calls not counted"; exit 0; }
calls() {  # pid, port, connection header
  strace -c -f -q -o "$work/strace.txt" -p "$1" &
  local tracer=$!
  # Counted from once every thread of the server is traced.
  local _ task untraced
  for _ in $(seq 600); do
    untraced=0
    for task in /proc/"$1"/task/*; do
      grep -q '^TracerPid:[[:space:]]*0$' "$task/status" 2>/dev/null && untraced=1
    done
    [ "$untraced" = 1 ] || break
    sleep 0.05
  done
  [ "$QUICK" = 1 ] || sleep 1
  local done
  done=$(wrk -t1 -c1 -d"$(sized "${TRACE_SECS:-3}" 1)s" -H "Connection: $3" "http://127.0.0.1:$2/file.bin" |
    awk '/requests in/ { print $1 }')
  kill -INT "$tracer"
  wait "$tracer" 2>/dev/null || true
  local total
  total=$(awk '$NF == "total" { print $4 }' "$work/strace.txt")
  [ -z "${CALLS_DETAIL:-}" ] || awk -v n="$done" 'NR > 2 && $NF != "total" && $4 ~ /^[0-9]+$/ { printf "  %-16s %6.2f\n", $NF, $4 / n }' "$work/strace.txt" >&2
  awk -v t="$total" -v n="$done" 'BEGIN { printf "%.1f\n", t / n }'
}
printf '\n%-12s %14s %14s\n' mode "ours calls/req" "lighttpd calls/req"
for mode in keep-alive close; do
  printf '%-12s %14s %14s\n' "$mode" "$(calls "${pids[0]}" "$ours" "$mode")" "$(calls "${pids[1]}" "$theirs" "$mode")"
done
