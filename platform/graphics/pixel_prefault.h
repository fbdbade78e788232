// While a decoder fills a large fresh pixel block from its start, a helper
// thread has the kernel map and clear the pages ahead of it, so that the
// clearing runs beside the decoding instead of inside it. The helper touches
// no byte of the block itself and is waited for when the object goes. Small
// blocks, blocks not from AllocatePixelBlock's huge-page kind and kernels
// without the advice get no helper. Nor does a caller held to one thread
// (Threads, the kernels' thread setting: one core is what it may take) or a
// machine without an idle core, where the helper would only queue for the
// decoder's core (measured on a busy machine, a 6000 x 4000 JPEG saved as
// PNG on one thread: 2.58 s without it, 2.75 s with it). Defined in
// pixel_block.cpp.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

namespace kv {

// The same clearing done up front by many threads at once: a large fresh
// block has PopulatePixelBlockSpans spans of one huge page each (0 for a
// block of any other kind, or a kernel without the advice), and
// PopulatePixelBlockSpan(Block, Bytes, Span) has the kernel map and clear
// span Span. The calling code shares the spans out over its threads: under a
// hypervisor a fresh page can cost far more than the copy into it, and that
// cost is spread over the cores instead of falling on one thread.
size_t PopulatePixelBlockSpans(const uint8_t* Block, size_t Bytes);
void PopulatePixelBlockSpan(uint8_t* Block, size_t Bytes, size_t Span);

class TPixelBlockPrefault {
 public:
  TPixelBlockPrefault(uint8_t* Block, size_t Bytes, int32_t Threads);
  ~TPixelBlockPrefault();
  TPixelBlockPrefault(const TPixelBlockPrefault&) = delete;
  TPixelBlockPrefault& operator=(const TPixelBlockPrefault&) = delete;

 private:
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

}  // namespace kv
