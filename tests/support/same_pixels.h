// Whether two bitmaps hold the same picture: the same size and pixel format
// and the same bytes in every row's pixels (the row padding is not compared).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "platform/graphics/bitmap.h"

namespace kv::test {

// Tolerance: how far one byte may stand from the other (lossy round trips).
inline ::testing::AssertionResult SamePixels(const TBitmap& A, const TBitmap& B, int Tolerance = 0) {
  if (A.Width() != B.Width() || A.Height() != B.Height())
    return ::testing::AssertionFailure() << "size " << A.Width() << 'x' << A.Height() << " vs " << B.Width() << 'x'
                                         << B.Height();
  if (A.PixelFormat() != B.PixelFormat())
    return ::testing::AssertionFailure() << "pixel format " << int(A.PixelFormat()) << " vs " << int(B.PixelFormat());
  if (A.Empty()) return ::testing::AssertionSuccess();  // no rows to ask for
  const int64_t n = (int64_t(A.Width()) * PixelFormatBits(A.PixelFormat()) + 7) / 8;
  for (int32_t y = 0; y < A.Height(); ++y) {
    const auto* a = static_cast<const uint8_t*>(A.ScanLine(y));
    const auto* b = static_cast<const uint8_t*>(B.ScanLine(y));
    for (int64_t i = 0; i < n; ++i)
      if (std::abs(int(a[i]) - int(b[i])) > Tolerance)
        return ::testing::AssertionFailure() << "row " << y << ", byte " << i << ": " << int(a[i]) << " vs "
                                             << int(b[i]);
  }
  return ::testing::AssertionSuccess();
}

}  // namespace kv::test
