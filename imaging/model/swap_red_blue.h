// RGB <-> BGR for rows of 3-byte pixels, the order files keep and the order
// our 24-bit pictures keep: the same exchange serves both ways.
#pragma once
#include <cstdint>

namespace kv {

// Pixels pixels from Src to Dst with the first and third byte of each
// exchanged. Dst may be Src (in place); other overlaps are not allowed.
void SwapRedBlue(uint8_t* Dst, const uint8_t* Src, int64_t Pixels);

}  // namespace kv
