// The pool behind AllocatePixelBlock (pixel_block.h). A freed large block is
// kept for a while for the next picture of similar size (a batch over many
// photos: open, resample, save, close), so that its pages are faulted in and
// cleared by the kernel once, not once per picture. The pool keeps a few
// blocks within a share of the memory, gives them back when they were not
// used again for some seconds, when the program idles past that, and at once
// when memory runs short.
#pragma once
#include <cstddef>

namespace kv {

// Gives back to the kernel the kept blocks that were not used again for a
// while, or all of them.
void TrimPixelBlocks(bool All = false);

// Bytes and number of the freed blocks kept for reuse.
struct TPixelPoolState {
  size_t Bytes = 0;
  size_t Blocks = 0;
};
TPixelPoolState PixelPoolState();

}  // namespace kv
