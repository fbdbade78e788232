// Where the frames of an AVI file's uncompressed video lie, read from the
// file's own headers and index. A film of 24-bit DIB frames needs no codec:
// its frames are copied from the file as they lie, and the hundred libraries
// of the system's decoders stay unloaded. Only a plain file is taken: one
// RIFF list, the first stream the video, 24-bit BI_RGB frames, an index that
// lists one whole frame a chunk and as many as the stream header counts.
// Anything else is left to the decoders, which know every odd case.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace kv {

struct TRawAviIndex {
  int32_t Width = 0;
  int32_t Height = 0;    // rows, whatever their order
  bool TopDown = false;  // the format's height is negative: first row first
  uint32_t Scale = 0;    // Rate / Scale frames a second, as the stream header gives them
  uint32_t Rate = 0;
  int64_t FrameBytes = 0;  // rows padded to whole 4-byte words, as a DIB's are
  // The file offset of each frame's chunk (its 8-byte header), frame by frame.
  std::vector<int64_t> Chunks;
};

// Reads Count bytes at Offset; false when the file does not hold them all.
using TReadAt = std::function<bool(int64_t Offset, void* Buffer, size_t Count)>;

// True when the file of FileSize bytes is such a plain film, with Out filled;
// false for any other file or any doubt, with Out unspecified.
bool ReadRawAviIndex(const TReadAt& Read, int64_t FileSize, TRawAviIndex& Out);

}  // namespace kv
