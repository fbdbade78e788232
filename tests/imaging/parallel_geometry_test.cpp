// The resampling, rotation and geometry kernels on several threads: the same
// bytes and the same progress, value for value, as on one thread.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "imaging/model/mask.h"
#include "imaging/model/parallel_rows.h"
#include "imaging/model/pixel.h"
#include "imaging/processing/geometry_ops.h"
#include "imaging/processing/resample.h"
#include "imaging/processing/rotate.h"
#include "imaging/processing/skew.h"
#include "platform/rtl/exceptions.h"

namespace kv {
namespace {

// Pixels that differ from their neighbours in every channel, so a row or a
// column computed from the wrong place shows.
uint8_t Noise(int32_t X, int32_t Y, int32_t C) {
  // Three odd multipliers mix X, Y and C, and a shift, xor and multiply spread the bits further.
  // The top byte is returned because it depends on the most input bits.
  uint32_t v = uint32_t(X) * 73856093u ^ uint32_t(Y) * 19349663u ^ uint32_t(C) * 83492791u;
  v ^= v >> 13;
  v *= 0x5bd1e995u;
  return uint8_t(v >> 24);
}

// Each row gets (W·bits + 7) / 8 bytes. For example, 3 pixels take 1 byte at 1 bit and 9 bytes at
// 24 bits. Noise is indexed by byte, so neighbouring bytes within a pixel differ too. Row padding
// is left unwritten.
std::unique_ptr<TBitmap> FormatPicture(int32_t W, int32_t H, TPixelFormat Format) {
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(Format);
  b->SetSize(W, H);
  const int32_t bits = PixelFormatBits(Format);
  for (int32_t y = 0; y < H; ++y) {
    auto* row = static_cast<uint8_t*>(b->ScanLine(y));
    for (int32_t i = 0; i < (int64_t(W) * bits + 7) / 8; ++i) row[i] = Noise(i, y, 0);
  }
  return b;
}

// Slanted dark strokes on white, for the skew search.
std::unique_ptr<TBitmap> Strokes(int32_t W, int32_t H) {
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(pf1bit);
  b->SetSize(W, H);
  for (int32_t y = 0; y < H; ++y) {
    auto* row = static_cast<uint8_t*>(b->ScanLine(y));
    // Bits are cleared where (y + x/23) % 17 == 0, which traces rows that step by one every 23
    // columns, and at sparse noise points.
    for (int32_t x = 0; x < W; ++x) SetBit(row, x, (y + x / 23) % 17 != 0 && Noise(x, y, 1) > 3);
  }
  return b;
}

// What one run leaves: the picture's size, format and used bytes, the
// progress values, and whether any of them came from another thread.
struct TGeometryOutcome {
  int32_t Width = 0, Height = 0;
  TPixelFormat Format = pfDevice;
  std::vector<uint8_t> Bytes;
  std::vector<int32_t> Progress;
  bool ForeignProgress = false;
  // Value holds the kernel's numeric result: the weighted alpha sum or the skew angle.
  double Value = 0;
};

void CaptureGeometry(const TBitmap& B, TGeometryOutcome& Out) {
  Out.Width = B.Width();
  Out.Height = B.Height();
  Out.Format = B.PixelFormat();
  // An empty result keeps only its size and format.
  if (B.Empty()) return;
  // Only the bytes the pixels use are copied, so row padding is left out of the comparison.
  const size_t used = size_t((int64_t(B.Width()) * PixelFormatBits(B.PixelFormat()) + 7) / 8);
  for (int32_t y = 0; y < B.Height(); ++y) {
    const auto* row = static_cast<const uint8_t*>(B.ScanLine(y));
    Out.Bytes.insert(Out.Bytes.end(), row, row + used);
  }
}

// A kernel applied to a fresh picture of the case's size; returns a number
// when the kernel's result is one.
using TGeometryKernel = std::function<double(TBitmap& Picture, const TIMProgressEvent& OnProgress)>;

struct TKernelCase {
  const char* Name;
  // Format is the pixel format of the fresh picture the kernel starts from.
  TPixelFormat Format;
  TGeometryKernel Run;
};

std::unique_ptr<TBitmap> Resampled(TBitmap& P, int32_t W, int32_t H, TResampleFilter F,
                                   const TIMProgressEvent& OnProgress) {
  // Each side is clamped to at least 1, so a 1×1 picture scaled to W/100 still gets a 1×1
  // destination.
  auto dst = std::make_unique<TBitmap>(std::max(W, 1), std::max(H, 1), pf24bit);
  ResampleBitmapProgress(P, *dst, F, nullptr, OnProgress);
  return dst;
}

// The list is built once and shared, and the abort test finds its cases here by name.
const std::vector<TKernelCase>& Kernels() {
  static const std::vector<TKernelCase> cases = {
      {"lanczos3 150%", pf24bit,
       [](TBitmap& P, const TIMProgressEvent& E) {
         // TakeOver replaces the picture with the result. For example, 1001×667 becomes 1501×1000.
         P.TakeOver(*Resampled(P, P.Width() * 3 / 2, P.Height() * 3 / 2, rfLanczos3, E));
         return 0.0;
       }},
      {"mitchell 40% x 130%", pf24bit,
       [](TBitmap& P, const TIMProgressEvent& E) {
         // 1001×667 becomes 400×867.
         P.TakeOver(*Resampled(P, P.Width() * 2 / 5, P.Height() * 13 / 10, rfMitchell, E));
         return 0.0;
       }},
      {"triangle through block averages", pf24bit,
       [](TBitmap& P, const TIMProgressEvent& E) {
         // 1001×667 becomes 10×7. On the tiny sizes both sides fall to 0 and are clamped to 1.
         P.TakeOver(*Resampled(P, P.Width() / 100, P.Height() / 90, rfTriangle, E));
         return 0.0;
       }},
      {"fast linear larger", pf24bit,
       [](TBitmap& P, const TIMProgressEvent& E) {
         // 1001×667 becomes 1751×833.
         P.TakeOver(*Resampled(P, P.Width() * 7 / 4, P.Height() * 5 / 4, rfFastLinear, E));
         return 0.0;
       }},
      {"fast linear smaller", pf24bit,
       [](TBitmap& P, const TIMProgressEvent& E) {
         // 1001×667 becomes 333×190.
         P.TakeOver(*Resampled(P, P.Width() / 3, P.Height() * 2 / 7, rfFastLinear, E));
         return 0.0;
       }},
      {"fast linear same size", pf24bit,
       [](TBitmap& P, const TIMProgressEvent& E) {
         P.TakeOver(*Resampled(P, P.Width(), P.Height(), rfFastLinear, E));
         return 0.0;
       }},
      {"1-bit to gray", pf1bit,
       [](TBitmap& P, const TIMProgressEvent&) {
         // A 1-bit source goes into a 24-bit destination, with no progress handler.
         TBitmap dst(std::max(1, P.Width() * 4 / 5), std::max(1, P.Height() * 6 / 5), pf24bit);
         ResampleBitmap(P, dst, rfBSpline);
         P.TakeOver(dst);
         return 0.0;
       }},
      {"1-bit area reduction", pf1bit,
       [](TBitmap& P, const TIMProgressEvent&) {
         TBitmap dst(std::max(1, P.Width() / 7), std::max(1, P.Height() / 5), pf24bit);
         ReduceRect24(P, 1, 2, P.Width() - 3, P.Height() - 1, dst);
         P.TakeOver(dst);
         return 0.0;
       }},
      {"mask", pf8bit,
       [](TBitmap& P, const TIMProgressEvent&) {
         TIMMask src, dst;
         // The W bytes of each 8-bit row are copied into the mask. The result is copied back into
         // P, which stays 8-bit, so the used bytes per row equal Width.
         src.AllocateBits(P.Width(), P.Height(), 8);
         for (int32_t y = 0; y < P.Height(); ++y)
           std::memcpy(src.ScanLine(y), P.ScanLine(y), size_t(P.Width()));
         dst.AllocateBits(std::max(1, P.Width() * 5 / 4), std::max(1, P.Height() * 3 / 4), 8);
         ResampleMask(src, dst, rfHermite);
         P.SetSize(dst.Width, dst.Height);
         for (int32_t y = 0; y < dst.Height; ++y) std::memcpy(P.ScanLine(y), dst.ScanLine(y), size_t(dst.Width));
         return 0.0;
       }},
      {"rotate 7.5 antialiased", pf24bit,
       [](TBitmap& P, const TIMProgressEvent& E) {
         // Rotating by an angle that is not a quarter turn leaves corners filled with clRed, and
         // those filled pixels are part of the compared bytes.
         RotateBitmap24(P, 7.5, true, clRed, nullptr, E);
         return 0.0;
       }},
      {"rotate -131 plain", pf24bit,
       [](TBitmap& P, const TIMProgressEvent& E) {
         RotateBitmap24(P, -131, false, clBlue, nullptr, E);
         return 0.0;
       }},
      {"quarter turns", pf24bit,
       [](TBitmap& P, const TIMProgressEvent&) {
         TBitmap a, b, c, d;
         // Each turn reads the previous call's output, so an error in any one of the four calls
         // carries into the final picture.
         QuarterTurn24(P, a, 1);
         QuarterTurn24(a, b, 2);
         QuarterTurn24(b, c, 3);
         QuarterTurn24(c, d, 0);
         P.TakeOver(d);
         return 0.0;
       }},
      {"rotate 1-bit", pf1bit,
       [](TBitmap& P, const TIMProgressEvent& E) {
         RotateBitmap1(P, 7.5, clWhite, nullptr, E);
         return 0.0;
       }},
      {"flip 24-bit", pf24bit,
       [](TBitmap& P, const TIMProgressEvent&) {
         FlipBitmap(P, 0);
         FlipBitmap(P, 1);
         return 0.0;
       }},
      {"flip 1-bit", pf1bit,
       [](TBitmap& P, const TIMProgressEvent&) {
         FlipBitmap(P, 0);
         FlipBitmap(P, 1);
         return 0.0;
       }},
      {"flip 4-bit", pf4bit,
       [](TBitmap& P, const TIMProgressEvent&) {
         FlipBitmap(P, 0);
         return 0.0;
       }},
      {"resample image with alpha", pf24bit,
       [](TBitmap& P, const TIMProgressEvent& E) {
         TIMMask alpha;
         alpha.AllocateBits(1, 1, 8);
         alpha.Fill(77);
         alpha.Full = false;
         // alpha starts as 1×1 with Full cleared. ResampleImage may resize it alongside the
         // picture.
         ResampleImage(P, P.Width() + 5, -1, rfBell, &alpha, nullptr, E);
         double sum = 0;
         for (int32_t y = 0; y < alpha.Height; ++y)
           for (int32_t x = 0; x < alpha.Width; ++x) sum += alpha.ScanLine(y)[x] * (1 + (x ^ y) % 7);
         return sum;
       }},
      {"skew search", pf1bit,
       [](TBitmap& P, const TIMProgressEvent& E) {
         const auto strokes = Strokes(P.Width(), P.Height());
         // The returned angle is compared exactly between the one-thread and many-thread runs.
         return SkewAngleSearch(*strokes, E, nullptr, 30, 0.1);
       }},
  };
  return cases;
}

TGeometryOutcome RunKernel(const TKernelCase& K, int32_t W, int32_t H, int32_t Threads) {
  // The thread count applies until the scope object is destroyed at the end of this run.
  TKernelThreadsScope threads(Threads);
  TGeometryOutcome out;
  const auto picture = FormatPicture(W, H, K.Format);
  const std::thread::id caller = std::this_thread::get_id();
  const TIMProgressEvent progress = [&](TObject*, int32_t Per) {
    out.Progress.push_back(Per);
    // Any progress call made from a thread other than the caller sets ForeignProgress.
    out.ForeignProgress |= std::this_thread::get_id() != caller;
  };
  out.Value = K.Run(*picture, progress);
  CaptureGeometry(*picture, out);
  return out;
}

// Tiny pictures go through the strips as well, not only the large one.
class ParallelGeometry : public ::testing::Test {
 protected:
  // A serial limit of 0 sends even the 1×1 pictures through the strips. SetUp saves the previous
  // limit and TearDown restores it.
  void SetUp() override { FSaved = SetSerialWorkLimit(0); }
  void TearDown() override { SetSerialWorkLimit(FSaved); }

 private:
  int64_t FSaved = 0;
};

TEST_F(ParallelGeometry, SameBytesAndProgressOnOneAndManyThreads) {
  struct TSize {
    int32_t W, H;
    std::vector<int32_t> Threads;
  } sizes[] = {{1001, 667, {3}}, {1, 1, {2, 7}}, {3, 2, {2, 3, 7}}, {2, 9, {4}}};
  for (const TKernelCase& k : Kernels())
    for (const TSize& s : sizes) {
      const TGeometryOutcome one = RunKernel(k, s.W, s.H, 1);
      for (int32_t threads : s.Threads) {
        const TGeometryOutcome many = RunKernel(k, s.W, s.H, threads);
        const std::string what = std::string(k.Name) + " " + std::to_string(s.W) + "x" + std::to_string(s.H) +
                                 " on " + std::to_string(threads) + " threads";
        EXPECT_EQ(many.Width, one.Width) << what;
        EXPECT_EQ(many.Height, one.Height) << what;
        EXPECT_EQ(many.Format, one.Format) << what;
        // EXPECT_TRUE is used here so that a failure does not print the whole byte vectors.
        EXPECT_TRUE(many.Bytes == one.Bytes) << what;
        // The double is compared exactly: every thread count must give the identical value.
        EXPECT_EQ(many.Value, one.Value) << what;
        EXPECT_EQ(many.Progress, one.Progress) << what;
        // With many threads, progress must still be reported on the calling thread.
        EXPECT_FALSE(many.ForeignProgress) << what;
      }
    }
}

// A handler that aborts ends the kernel as on one thread: the exception
// leaves it after the same progress values, and nothing runs on afterwards.
TEST_F(ParallelGeometry, AbortFromProgressStopsAfterTheSameValues) {
  for (const char* name : {"lanczos3 150%", "rotate 7.5 antialiased", "rotate 1-bit"}) {
    const TKernelCase* k = nullptr;
    for (const TKernelCase& c : Kernels())
      if (std::string(c.Name) == name) k = &c;
    ASSERT_NE(k, nullptr);
    std::vector<int32_t> seen[2];
    for (int32_t threads : {1, 4}) {
      TKernelThreadsScope scope(threads);
      std::vector<int32_t>& values = seen[threads == 1 ? 0 : 1];
      const auto picture = FormatPicture(641, 403, k->Format);
      const TIMProgressEvent stopAtHalf = [&](TObject*, int32_t Per) {
        values.push_back(Per);
        // Abort throws EAbort once progress reaches 50, and the throw comes from inside the
        // kernel's progress call.
        if (Per >= 50) Abort();
      };
      // The exception must leave Run, not be swallowed by a worker thread.
      EXPECT_THROW(k->Run(*picture, stopAtHalf), EAbort) << name << ' ' << threads;
    }
    // Equal sequences show that the 4-thread run reported nothing after the abort that the
    // 1-thread run did not.
    EXPECT_EQ(seen[0], seen[1]) << name;
    ASSERT_FALSE(seen[0].empty());
    // The last recorded value is at least 50, which proves the handler actually reached its abort
    // point.
    EXPECT_GE(seen[0].back(), 50) << name;
  }
}

}  // namespace
}  // namespace kv
