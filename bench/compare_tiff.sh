#!/usr/bin/env bash
# Decodes the same TIFF pages with our reader (bench/tiff_cli) and with
# libtiff's tiffcp (-c none, i.e. decode and write uncompressed) and prints
# times and ratios (ours / tiffcp's): a 6000 x 4000 photo as LZW (with and without the
# horizontal predictor) and A4 pages at 300 dpi as Group 4 fax.
#
#   bench/compare_tiff.sh [BUILD_DIR]
#
# BUILD_DIR is an optimised build with -DKV_BENCH=ON (default build-bench)
# holding bench/tiff_cli and bench/resample_cli (which makes the photo).
# RUNS overrides the default below. Needs libtiff-tools and imagemagick.
#
# "kv cmd" and "tiffcp" are whole commands (read, decode, write the raw
# picture: PPM/PBM for us, an uncompressed TIFF for tiffcp), run in turns;
# "kv dec" is our decoding alone, as tiff_cli reports it. Every figure is a
# median.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
tool=$build/bench/tiff_cli
cli=$build/bench/resample_cli
RUNS=${RUNS:-5}
bench_tools="tiffcp python3"
source "$here/common.sh"
need_binaries tiff_cli resample_cli
im="$im -limit memory 4GiB -limit map 8GiB -limit area 2GP"

w=$(sized 6000 600) h=$(sized 4000 400)
# A4 at 300 dpi, or a tenth of it in the quick mode.
pw=$(sized 2480 248) ph=$(sized 3508 351)
"$cli" photo "$work/photo.ppm" "$w" "$h"
$im "$work/photo.ppm" -compress none "$work/photo.tif"
tiffcp -c lzw "$work/photo.tif" "$work/lzw.tif"
tiffcp -c lzw:2 "$work/photo.tif" "$work/lzw2.tif"
# A fax page: the photo thresholded to two levels at A4, 300 dpi; and a sparse one.
# Both are gray at one bit a pixel, which ImageMagick writes as the bilevel
# TIFF that -type bilevel gives, byte for byte, without the seconds its
# two-colour quantizing takes on pictures that are two-level already.
$im "$work/photo.ppm" -resize "${pw}x$ph!" -colorspace gray -threshold 50% -depth 1 -compress none "$work/page.tif"
tiffcp -c g4 "$work/page.tif" "$work/g4.tif"
$im -size "${pw}x$ph" xc:white -fill black -draw "rectangle $(sized '200,200 2280,260' '20,20 228,26')" \
  -draw "rectangle $(sized '200,400 1200,3300' '20,40 120,330')" -colorspace gray -type grayscale -depth 1 -compress none "$work/sparse.tif"
tiffcp -c g4 "$work/sparse.tif" "$work/g4sparse.tif"

echo "times in ms, median of $RUNS; ratio is our time over tiffcp's (below 1: we are faster)"
printf '%-12s | %8s %8s | %8s | %6s\n' file "kv dec" "kv cmd" tiffcp ratio
for f in lzw lzw2 g4 g4sparse; do
  out=$work/o.ppm
  case $f in g4*) out=$work/o.pbm ;; esac
  kd=$(best_reported decode_ms "$tool" decode "$work/$f.tif" "$out")
  read -r kc tc < <(pair "$tool decode $work/$f.tif $out" "tiffcp -c none $work/$f.tif $work/o.tif")
  printf '%-12s | %8s %8s | %8s | %6s\n' "$f" "$(ms "$kd")" "$(ms "$kc")" "$(ms "$tc")" "$(ratio "$kc" "$tc")"
done
report_measures
