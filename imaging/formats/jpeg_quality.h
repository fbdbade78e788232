// The quality a JPEG was written with, told by its quantisation tables, so
// that a picture saved back keeps about the quality it came with.
#pragma once
#include <cstdint>

namespace kv {

// The quality 1..100 whose tables, scaled from the usual luminance and
// chrominance tables as the encoder scales them, come closest to the given
// ones (64 values each, in natural order, not zig-zag). Tables made that way
// give their quality back exactly, clamped to baseline or not; any other
// tables give the quality nearest to them. Chroma may be null (one-component
// pictures).
int32_t EstimateJpegQuality(const uint16_t* Luma, const uint16_t* Chroma);

}  // namespace kv
