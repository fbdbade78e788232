#!/usr/bin/env bash
# Uploads a 100 MiB file to a local pyftpdlib server with our FTP client and with
# curl -T, in the same run, and prints both times and their ratio (ours / curl's).
# Needs: build-bench with -DKV_BENCH=ON (ninja -C build-bench ftp_upload_cli),
# python3-pyftpdlib, curl, hyperfine.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build-bench}
RUNS=${RUNS:-5}
cli="$build/bench/ftp_upload_cli"
[ -x "$cli" ] || { echo "no $cli: cmake -S . -B $build -DCMAKE_BUILD_TYPE=Release -DKV_BENCH=ON -DKV_TESTS=OFF && ninja -C $build ftp_upload_cli" >&2; exit 1; }
for t in hyperfine curl; do command -v "$t" >/dev/null || { echo "missing $t" >&2; exit 1; }; done

# Our buffers sit on huge pages; curl and the server get them too.
export GLIBC_TUNABLES=${GLIBC_TUNABLES:-glibc.malloc.hugetlb=1}
work=$(mktemp -d)
server_pid=
trap '[ -n "$server_pid" ] && kill "$server_pid"; rm -rf "$work"' EXIT
mkdir "$work/root"
head -c $((100 * 1024 * 1024)) /dev/urandom >"$work/upload.bin"

/usr/bin/python3 - "$work/root" >"$work/port" <<'PY' &
import sys, logging
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
logging.disable(logging.CRITICAL)
a = DummyAuthorizer()
a.add_user('kv', 'secret', sys.argv[1], perm='elradfmwMT')
FTPHandler.authorizer = a
s = FTPServer(('127.0.0.1', 0), FTPHandler)
print(s.socket.getsockname()[1], flush=True)
s.serve_forever()
PY
server_pid=$!
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")

hyperfine --runs "$RUNS" --warmup 1 --export-json "$work/times.json" \
  -n kavrelin "$cli $port kv secret $work/upload.bin ours.bin" \
  -n curl "curl -s -T $work/upload.bin ftp://kv:secret@127.0.0.1:$port/theirs.bin"
cmp "$work/upload.bin" "$work/root/ours.bin" && cmp "$work/upload.bin" "$work/root/theirs.bin"
python3 - "$work/times.json" <<'PY'
import json, sys
r = {x['command']: x['mean'] for x in json.load(open(sys.argv[1]))['results']}
print('kavrelin %.3f s, curl %.3f s, ratio (kavrelin / curl, below 1: we are faster) %.2f' % (r['kavrelin'], r['curl'], r['kavrelin'] / r['curl']))
PY
