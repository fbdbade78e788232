#!/usr/bin/env bash
# Uploads a 100 MiB file to a local pyftpdlib server with our FTP client and with
# curl -T, in turns in the same run, and prints both median times and their
# ratio (ours / curl's), then wall time, CPU time and peak memory of both.
#
#   bench/compare_ftp_upload.sh [BUILD_DIR]
#
# BUILD_DIR (or BUILD) is an optimised build with -DKV_BENCH=ON (default
# build-bench: ninja -C build-bench ftp_upload_cli). Needs python3-pyftpdlib
# and curl.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-${BUILD:-$here/../build-bench}}
RUNS=${RUNS:-5}
bench_tools="curl python3"
source "$here/common.sh"
need_binaries ftp_upload_cli
cli="$build/bench/ftp_upload_cli"

server_pid=
trap '[ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir "$work/root"
mib=$(sized 100 2)
head -c $((mib * 1024 * 1024)) /dev/urandom >"$work/upload.bin"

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
# A loaded machine may take seconds to start it.
for _ in $(seq 600); do [ -s "$work/port" ] && break; kill -0 "$server_pid" 2>/dev/null || break; sleep 0.1; done
port=$(cat "$work/port")
[ -n "$port" ] || { echo "the FTP server did not start" >&2; exit 1; }

read -r ours curl < <(pair "$cli $port kv secret $work/upload.bin ours.bin" \
  "curl -s -T $work/upload.bin ftp://kv:secret@127.0.0.1:$port/theirs.bin")
cmp "$work/upload.bin" "$work/root/ours.bin" && cmp "$work/upload.bin" "$work/root/theirs.bin"
echo "$mib MiB upload, median of $RUNS runs in turns"
echo "kavrelin $(ms "$ours") ms, curl $(ms "$curl") ms, ratio (kavrelin / curl, below 1: we are faster) $(ratio "$ours" "$curl")"
report_measures
