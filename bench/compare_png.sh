#!/usr/bin/env bash
# Opens and saves PNG through the I/O component (io_cli) beside
# GraphicsMagick and libvips doing the same on the same 6000 x 4000
# photo-like picture; prints median times of interleaved runs and ratios
# (ours / theirs, below 1 is faster) with the thread setting and the load.
#
#   bench/compare_png.sh [BUILD_DIR]
#
# BUILD_DIR is an optimised build with -DKV_BENCH=ON (default build-bench:
# ninja -C build-bench io_cli resample_cli). RUNS overrides the number of
# runs; THREADS (common.sh) gives every side one thread (default) or every
# core. Needs libvips-tools, graphicsmagick, ImageMagick, cjpeg.
#
# open:      the PNG (written by ImageMagick, its adaptive filters) decoded
#            and dropped: `io_cli load` beside `gm convert x.png null:`.
# png->ppm:  the same PNG converted to PPM, both sides writing the file
#            (ours atomically, with its flush to disk).
# jpg->png:  a JPEG (quality 90) opened and saved as PNG beside
#            `vips copy x.jpg y.png`: ours at its default level 5 without a
#            filter, libvips at its default level 6 without a filter (the files
#            come out about the same size, printed below the table).
# program:   the same as jpg->png through the program itself (bin/kavrelin,
#            when the build has it), `OPEN` / `SAVEAS` / `QUIT` in a batch.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
RUNS=${RUNS:-5}
bench_tools="vips gm cjpeg python3"
source "$here/common.sh"
need_binaries resample_cli io_cli
io=$build/bench/io_cli

"$build/bench/resample_cli" photo "$work/in.ppm" "$(sized 6000 600)" "$(sized 4000 400)"
$im "$work/in.ppm" "PNG24:$work/in.png"
cjpeg -quality 90 "$work/in.ppm" >"$work/in.jpg"

echo "6000 x 4000 photo; median of $RUNS interleaved runs"
threads_line
printf '%-10s %10s %10s %7s   %s\n' "" "kv" "peer" "ratio" "peer command"
row() { printf '%-10s %8sms %8sms %7s   %s\n' "$1" "$(ms "$2")" "$(ms "$3")" "$(ratio "$2" "$3")" "$4"; }

peer="gm convert $gm_threads $work/in.png null:"
read -r k t < <(pair "$io load $work/in.png" "$peer")
row open "$k" "$t" "gm convert x.png null:"
peer="gm convert $gm_threads $work/in.png $work/gm.ppm"
read -r k t < <(pair "$io convert $work/in.png $work/kv.ppm" "$peer")
row "png->ppm" "$k" "$t" "gm convert x.png x.ppm"
peer="vips $vips_threads copy $work/in.jpg $work/vips.png"
read -r k t < <(pair "$io convert $work/in.jpg $work/kv.png" "$peer")
row "jpg->png" "$k" "$t" "vips copy x.jpg y.png"
# The same save through the program, as a user's batch runs it (headless, in
# a home of its own; THREADS holds for it as for the tool).
if [ -x "$build/bin/kavrelin" ]; then
  mkdir -p "$work/run" && chmod 700 "$work/run"
  printf '%s\r\n' "OPEN FileName=\"$(esc "$work/in.jpg")\"" "SAVEAS FileName=\"$(esc "$work/prog.png")\"" "QUIT" \
    >"$work/save.atp"
  ours="env -u DISPLAY -u WAYLAND_DISPLAY HOME=$work XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config"
  read -r k t < <(pair "$ours $build/bin/kavrelin $work/save.atp" "$peer")
  row "program" "$k" "$t" "vips copy x.jpg y.png (ours: kavrelin job.atp, OPEN / SAVEAS / QUIT)"
else
  echo "no $build/bin/kavrelin: the row through the program is left out"
fi
echo "PNG sizes: ours $(stat -c %s "$work/kv.png"), libvips $(stat -c %s "$work/vips.png") bytes"
report_measures
