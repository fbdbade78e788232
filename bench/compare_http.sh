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
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
ours=$(free_port)
theirs=$(free_port)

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
sleep 1
cmp <(curl -s "http://127.0.0.1:$ours/file.bin") "$work/www/file.bin"
cmp <(curl -s "http://127.0.0.1:$theirs/file.bin") "$work/www/file.bin"

rate() {  # port, connection header
  wrk -t2 -c32 -d"${block}s" -H "Connection: $2" "http://127.0.0.1:$1/file.bin" |
    awk '/Requests\/sec/ { print $2 }'
}
median() { python3 -c 'import statistics, sys; print(f"{statistics.median(float(x) for x in sys.argv[1:]):.0f}")' "$@"; }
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
  cpu[ours_$mode]=$(python3 -c "print($(cpu_of "${pids[0]}") - $c0)")
  cpu[theirs_$mode]=$(python3 -c "print($(cpu_of "${pids[1]}") - $t0)")
  requests[ours_$mode]=$(python3 -c "import sys; print(sum(float(x) for x in sys.argv[1:]) * $block)" "${a[@]}")
  requests[theirs_$mode]=$(python3 -c "import sys; print(sum(float(x) for x in sys.argv[1:]) * $block)" "${b[@]}")
  ma=$(median "${a[@]}")
  mb=$(median "${b[@]}")
  printf '%-12s %14s %14s %8s\n' "$mode" "$ma" "$mb" "$(python3 -c "print(f'{$ma/max($mb, 1):.2f}')")"
done
per_req() { python3 -c "import sys; c, n = float(sys.argv[1]), float(sys.argv[2]); print('%.1f' % (c * 1e6 / n) if n else '-')" "$1" "$2"; }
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
  sleep 1
  local done
  done=$(wrk -t1 -c1 -d"$(sized "${TRACE_SECS:-3}" 1)s" -H "Connection: $3" "http://127.0.0.1:$2/file.bin" |
    awk '/requests in/ { print $1 }')
  kill -INT "$tracer"
  wait "$tracer" 2>/dev/null || true
  local total
  total=$(awk '$NF == "total" { print $4 }' "$work/strace.txt")
  [ -z "${CALLS_DETAIL:-}" ] || awk -v n="$done" 'NR > 2 && $NF != "total" && $4 ~ /^[0-9]+$/ { printf "  %-16s %6.2f\n", $NF, $4 / n }' "$work/strace.txt" >&2
  python3 -c "print(f'{$total/$done:.1f}')"
}
printf '\n%-12s %14s %14s\n' mode "ours calls/req" "lighttpd calls/req"
for mode in keep-alive close; do
  printf '%-12s %14s %14s\n' "$mode" "$(calls "${pids[0]}" "$ours" "$mode")" "$(calls "${pids[1]}" "$theirs" "$mode")"
done
