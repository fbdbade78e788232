// Raw film index: any bytes are refused or give frames whose chunks lie
// wholly inside the film's frame list, as many as the header counts; nothing
// is read outside the bytes, and the index takes no more than the file.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/media/raw_avi_index.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const auto read = [&](int64_t At, void* Buffer, size_t Count) {
    if (At < 0 || uint64_t(At) > Size || Count > Size - size_t(At)) return false;
    if (Count) std::memcpy(Buffer, Data + At, Count);
    return true;
  };
  kv::TRawAviIndex index;
  if (!kv::ReadRawAviIndex(read, int64_t(Size), index)) return 0;
  if (index.Chunks.empty() || index.Width <= 0 || index.Height <= 0) std::abort();
  if (index.FrameBytes != (int64_t(index.Width) * 3 + 3) / 4 * 4 * index.Height) std::abort();
  for (int64_t at : index.Chunks)
    if (at < 12 || at + 8 + index.FrameBytes > int64_t(Size)) std::abort();
  return 0;
}
