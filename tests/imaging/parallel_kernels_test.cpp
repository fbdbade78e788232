// The kernels that split their rows into strips for several threads give the
// very bytes and the very progress sequence of a run on one thread.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "imaging/model/parallel_rows.h"
#include "imaging/processing/area_filters.h"
#include "imaging/processing/colour_convert.h"
#include "imaging/processing/colour_kernels.h"
#include "imaging/processing/convert_bits.h"
#include "imaging/processing/dib_yuv.h"
#include "imaging/processing/edge_detect.h"
#include "imaging/processing/ff_eval.h"
#include "imaging/processing/user_filter.h"
#include "platform/rtl/random.h"
#include "support/always_strips.h"
#include "support/bitmap_patterns.h"

namespace kv {
namespace {

using test::TAlwaysStrips;

// What one run leaves: the bitmap's format, size and row bytes, whatever the
// kernel answers besides, and the values its progress handler saw.
struct TKernelOutcome {
  TPixelFormat Format = pfDevice;
  int32_t Width = 0, Height = 0;
  std::vector<uint8_t> Bytes;
  // Holds whatever a kernel answers besides the bitmap: averages, histogram counts, palettes or a
  // formula's error code. It is compared as a whole vector, so both passes must push the same
  // values in the same order.
  std::vector<int64_t> Extra;
  std::vector<int32_t> Progress;
};

// Records format and size, then only the bytes each row uses, so padding past the last pixel never
// takes part. Example: width 1001 uses (1001*24+7)/8 = 3003 bytes at 24 bits and (1001+7)/8 = 126
// bytes at 1 bit. Every format but pf1bit is read as 24 bits per pixel, and the last byte of a
// 1-bit row is taken whole.
void CaptureKernel(const TBitmap& B, TKernelOutcome& O) {
  O.Format = B.PixelFormat();
  O.Width = B.Width();
  O.Height = B.Height();
  // An empty bitmap leaves Bytes empty, so only its format and size are compared.
  if (B.Empty()) return;
  const int32_t bits = B.PixelFormat() == pf1bit ? 1 : 24;
  const size_t used = (size_t(B.Width()) * size_t(bits) + 7) / 8;
  for (int32_t y = 0; y < B.Height(); ++y) {
    const auto* r = static_cast<const uint8_t*>(B.ScanLine(y));
    O.Bytes.insert(O.Bytes.end(), r, r + used);
  }
}

// A photo-like picture: smooth gradients, a few hard edges, some noise and
// runs of equal colours, so that ties, edges and runs all occur.
std::unique_ptr<TBitmap> SeededPicture(int32_t W, int32_t H, uint32_t Seed) {
  std::mt19937 rng(Seed);
  return test::Make24(W, H, [&](int32_t x, int32_t y) {
    // The number is drawn before the flat-patch test, so every pixel takes one value from the
    // generator whether or not it lies in a patch.
    const uint32_t n = rng();
    // A pixel lies in a patch when (x/37 + y/23) % 5 is 0: (0,0) does, (37,0) gives 1 and does
    // not.
    if ((x / 37 + y / 23) % 5 == 0) return TBGRPixel{40, 200, 90};  // flat patches
    // (x*3 + y*5) % 211 below 100 adds 60 to the first and third channels, making diagonal bands
    // with hard edges.
    const int32_t edge = (x * 3 + y * 5) % 211 < 100 ? 60 : 0;
    // x*255/(W+1) stays below 255 for every x < W, and the & 0xFF wraps whatever the edge and
    // noise push past 255.
    return TBGRPixel{uint8_t((x * 255 / (W + 1) + edge + (n & 7)) & 0xFF),
                     uint8_t((y * 255 / (H + 1) + ((n >> 3) & 15)) & 0xFF),
                     uint8_t(((x + y) * 2 + edge + ((n >> 7) & 3)) & 0xFF)};
  });
}

std::unique_ptr<TBitmap> Picture1(int32_t W, int32_t H, uint32_t Seed) {
  auto b = std::make_unique<TBitmap>(W, H, pf1bit);
  std::mt19937 rng(Seed);
  for (int32_t y = 0; y < H; ++y) {
    auto* r = static_cast<uint8_t*>(b->ScanLine(y));
    // (rng() & 3) != 0 sets about three pixels in four.
    for (int32_t x = 0; x < W; ++x) SetBit(r, x, (rng() & 3) != 0);
  }
  return b;
}

TIMProgressEvent Recorder(TKernelOutcome& O) {
  // The handler keeps a reference to O, so O must outlive every call the kernel makes to it; it
  // appends each percentage as it comes.
  return [&O](TObject*, int32_t Per) { O.Progress.push_back(Per); };
}

// The same recorder wrapped in a TProgressRec, for the kernels that take a record instead of a
// handler.
TProgressRec RecorderRec(TKernelOutcome& O) {
  TProgressRec p;
  p.OnProgress = Recorder(O);
  return p;
}

TUserFilterRecord Sharpen() {
  TUserFilterRecord r;
  // The 25 weights sum to 20, with 40 at the centre and negatives around it.
  const int16_t k[25] = {0, -1, -1, -1, 0, -1, 2, -4, 2, -1, -1, -4, 40, -4, -1, -1, 2, -4, 2, -1, 0, -1, -1, -1, 0};
  std::copy(k, k + 25, r.Values);
  r.Values[25] = 12;
  r.Offset = 3;
  return r;
}

// A formula run's answer, which must be success.
int32_t RunChecked(int32_t Error) {
  // A nonzero answer fails the test here, and the value is still returned so it lands in Extra and
  // is compared as well.
  EXPECT_EQ(Error, 0);
  return Error;
}

// One kernel on a fresh copy of Source; the outcome of everything it did.
using TKernelRun = std::function<void(TBitmap& B, TKernelOutcome& O)>;

struct TCase {
  std::string Name;
  bool OneBit;  // the kernel runs on a pf1bit picture
  TKernelRun Run;
};

// None of these uses get, put or rnd, unlike kSequential below.
const std::array<std::string, 3> kFormulas = {"r * ctl(0) / 255 + sin(x * 4 + y) / 16 + src(x + 3, y - 2, 1) / 4",
                                              "cnv(1, 2, 1, 2, 4, 2, 1, 2, 1, 16) ^ (d & 15)",
                                              "y & 1 ? scl(b, 0, 255, ctl(1), 255) : c2m(x - X / 2, y - Y / 2) & 255"};
// get, put and rnd make the filter run pixel by pixel in order.
const std::array<std::string, 3> kSequential = {"put(get(0) + r, 0) & 255", "rnd(0, g)", "b"};

std::vector<TCase> Cases() {
  // Only the first two controls are nonzero; the formulas read them through ctl(0) and ctl(1).
  const int32_t ctl[8] = {200, 30, 0, 0, 0, 0, 0, 0};
  std::vector<TCase> c = {
      {"GrayScale", false,
       [](TBitmap& B, TKernelOutcome& O) { GrayScale(B, 0, 0, B.Width(), B.Height(), nullptr, Recorder(O)); }},
      {"GrayScaleRect", false,
       [](TBitmap& B, TKernelOutcome& O) { GrayScale(B, 1, 1, B.Width() - 1, B.Height() - 3, nullptr, Recorder(O)); }},
      {"Negative", false,
       [](TBitmap& B, TKernelOutcome& O) { Negative(B, 0, 0, B.Width(), B.Height(), nullptr, Recorder(O)); }},
      {"Negative1", true,
       [](TBitmap& B, TKernelOutcome& O) { Negative(B, 3, 1, B.Width() - 2, B.Height(), nullptr, Recorder(O)); }},
      {"AddRGBOffsets", false,
       [](TBitmap& B, TKernelOutcome& O) {
         AddRGBOffsets(B, 40, -30, 7, 0, 0, B.Width(), B.Height(), nullptr, Recorder(O));
       }},
      {"AdjustContrast", false,
       [](TBitmap& B, TKernelOutcome& O) {
         int32_t r = 0, g = 0, b = 0;
         // The averages are measured on the untouched copy and stored, so both passes must also
         // agree on GetAverageRGB before the contrast uses them.
         GetAverageRGB(B, r, g, b);
         O.Extra = {r, g, b};
         AdjustContrast(B, -4.5, r, g, b, 0, 0, B.Width(), B.Height(), nullptr, Recorder(O));
       }},
      {"AdjustHSV", false,
       [](TBitmap& B, TKernelOutcome& O) {
         AdjustHSV(B, 100, -20, 15, 0, 0, B.Width(), B.Height(), nullptr, Recorder(O));
       }},
      {"Equalize", false,
       [](TBitmap& B, TKernelOutcome& O) { Equalize(B, 0, 0, B.Width(), B.Height(), nullptr, Recorder(O)); }},
      {"Histogram", false,
       [](TBitmap& B, TKernelOutcome& O) {
         TIMHistogram h;
         CountHistogram(B, h, 0, 1, B.Width(), B.Height());
         // Four counts per histogram entry in a fixed order, then the colour count as the last
         // value.
         for (const auto& i : h) O.Extra.insert(O.Extra.end(), {i.Red, i.Green, i.Blue, i.Gray});
         O.Extra.push_back(CountColors(B, 0, 0, B.Width(), B.Height()));
       }},
      {"Threshold", false,
       [](TBitmap& B, TKernelOutcome& O) {
         TProgressRec p = RecorderRec(O);
         ConvertTo1BitThreshold(B, -1, p);
       }},
      {"OrderedDither", false,
       [](TBitmap& B, TKernelOutcome& O) {
         TProgressRec p = RecorderRec(O);
         ConvertTo1BitDither(B, p);
       }},
      {"UserFilter", false,
       [](TBitmap& B, TKernelOutcome& O) {
         TProgressRec p = RecorderRec(O);
         // The step per row: 100/667, about 0.15, for the largest picture, and 100 for a one-row
         // picture.
         p.per1 = 100.0 / B.Height();
         ApplyUserFilter(B, Sharpen(), 0, 0, B.Width(), B.Height(), p);
       }},
      {"EdgeDetect", false,
       [](TBitmap& B, TKernelOutcome& O) { ShenCastan(B, B, 7, Recorder(O), nullptr, true, 2, 0.9, 0.99); }},
      {"EdgeDetectWide", false,
       [](TBitmap& B, TKernelOutcome& O) { ShenCastan(B, B, 61, Recorder(O), nullptr, false, 0, 0.8, 0.95); }},
      {"Wave", false,
       [](TBitmap& B, TKernelOutcome& O) {
         TProgressRec p = RecorderRec(O);
         Wave(B, 9, 17, p, false, 30);
       }},
      {"Lens", false,
       [](TBitmap& B, TKernelOutcome& O) {
         TProgressRec p = RecorderRec(O);
         Lens(B, B.Width() / 2, B.Height() / 3, p, 1.7, B.Height(), B.Width() * 2 / 3);
       }},
      {"BumpMap", false,
       [](TBitmap& B, TKernelOutcome& O) {
         TProgressRec p = RecorderRec(O);
         BumpMap(B, B.Width() / 3, B.Height() / 2, p, 0, 0, B.Width(), B.Height(), 0xFFE0C0, 30, 200, 300);
       }},
      {"Formula", false,
       [ctl](TBitmap& B, TKernelOutcome& O) {
         TProgressRec p = RecorderRec(O);
         TBitmap src;
         // A separate copy as source, so the formula reads unchanged pixels while B is written.
         src.Assign(&B);
         O.Extra = {RunChecked(FFRunFilter(kFormulas, ctl, src, B, p, TRect{0, 0, B.Width(), B.Height()}))};
       }},
      {"FormulaInPlaceRect", false,
       [ctl](TBitmap& B, TKernelOutcome& O) {
         TProgressRec p = RecorderRec(O);
         // Source and target are the same bitmap here, over a rectangle inset by one pixel at the
         // left, top and bottom.
         O.Extra = {RunChecked(FFRunFilter(kFormulas, ctl, B, B, p, TRect{1, 1, B.Width(), B.Height() - 1}))};
       }},
      {"FormulaPreview", false,
       [ctl](TBitmap& B, TKernelOutcome& O) {
         TProgressRec p = RecorderRec(O);
         TBitmap src;
         src.Assign(&B);
         O.Extra = {RunChecked(FFRunFilter(kFormulas, ctl, src, B, p, TRect{0, 0, B.Width(), B.Height()}, 0.5))};
       }},
      {"FormulaSequential", false,
       [ctl](TBitmap& B, TKernelOutcome& O) {
         TProgressRec p = RecorderRec(O);
         // The formula memory and the seed are reset on each pass; otherwise the second pass would
         // start from the memory and random state the first one left.
         FFMemory().fill(0);
         RandSeed = 77;
         TBitmap src;
         src.Assign(&B);
         O.Extra = {RunChecked(FFRunFilter(kSequential, ctl, src, B, p, TRect{0, 0, B.Width(), B.Height()}))};
       }},
      {"ReduceBox", false,
       [](TBitmap& B, TKernelOutcome& O) {
         TBGRPixel pal[40];
         ReduceColors(B, 40, pal, nullptr, Recorder(O));
         // Every palette entry is compared, packed, in order.
         for (const auto& p : pal) O.Extra.push_back(PackedColour(p));
       }},
      {"ReduceNeural", false,
       [](TBitmap& B, TKernelOutcome& O) {
         TBGRPixel pal[200];
         ReduceColors(B, 200, pal, nullptr, Recorder(O));
         for (const auto& p : pal) O.Extra.push_back(PackedColour(p));
       }},
  };
  // Windows from one pixel to taller than a strip, each mode, and a rectangle inside the picture.
  for (const int32_t radius : {1, 6, 45, 400})
    for (const int32_t mode : {int32_t(mmMaximum), int32_t(mmMinimum), int32_t(mmOpening), int32_t(mmClosing)}) {
      // Keeps all four modes at radius 6 and only maximum and closing at the other radii: 4 + 3*2
      // = 10 cases.
      if (radius != 6 && mode != mmClosing && mode != mmMaximum) continue;
      c.push_back({"Morphology_r" + std::to_string(radius) + "_m" + std::to_string(mode), false,
                   [radius, mode](TBitmap& B, TKernelOutcome& O) {
                     Morphology(B, radius, mode, nullptr, Recorder(O), 0, 0, B.Width(), B.Height());
                   }});
    }
  c.push_back({"MorphologyRect", false, [](TBitmap& B, TKernelOutcome& O) {
                 // Origin (2,1) and far corner one column and two rows short of the picture, so
                 // the window meets edges inside the bitmap.
                 Morphology(B, 5, mmOpening, nullptr, Recorder(O), 2, 1, B.Width() - 1, B.Height() - 2);
               }});
  return c;
}

// Runs every case with a thread cap of 1 and with the default cap on the same
// picture and compares everything.
void CompareAll(int32_t W, int32_t H) {
  // Kept alive for every case and both of its passes.
  const TAlwaysStrips strips;
  // The seed depends on the size: 1001x667 gives 1001*7919 + 667 = 7927586, so each size has its
  // own picture.
  const auto source24 = SeededPicture(W, H, uint32_t(W * 7919 + H));
  const auto source1 = Picture1(W, H, uint32_t(W + H));
  for (const TCase& k : Cases()) {
    SCOPED_TRACE(k.Name + " " + std::to_string(W) + "x" + std::to_string(H));
    TKernelOutcome outcome[2];
    for (int pass = 0; pass < 2; ++pass) {
      // Pass 0 caps the threads at 1; pass 1 passes 0 for the default cap.
      const TKernelThreadsScope threads(pass == 0 ? 1 : 0);
      TBitmap work;
      // A fresh copy per pass, so changes the first pass makes in place never feed the second.
      work.Assign(k.OneBit ? source1.get() : source24.get());
      k.Run(work, outcome[pass]);
      CaptureKernel(work, outcome[pass]);
    }
    EXPECT_EQ(outcome[0].Format, outcome[1].Format);
    EXPECT_EQ(outcome[0].Width, outcome[1].Width);
    EXPECT_EQ(outcome[0].Height, outcome[1].Height);
    EXPECT_TRUE(outcome[0].Bytes == outcome[1].Bytes);
    EXPECT_EQ(outcome[0].Extra, outcome[1].Extra);
    EXPECT_EQ(outcome[0].Progress, outcome[1].Progress);
  }
}

TEST(ParallelKernels, SameBytesAndProgressAsOneThread) {
  // One large picture, then the degenerate ones: a single pixel, a 3x2 picture and a column two
  // pixels wide and 301 tall.
  for (const auto& [w, h] : std::vector<std::pair<int32_t, int32_t>>{{1001, 667}, {1, 1}, {3, 2}, {2, 301}})
    CompareAll(w, h);
}

// The YUV decoders: every layout, rows stored either way, a width that cuts
// the last group.
TEST(ParallelKernels, YuvDecodeSameAsOneThread) {
  // Each code is four characters, packed below into one 32-bit value.
  const char* codes[] = {"UYVY", "YUY2", "YVYU", "IYU1", "IYU2", "Y211", "Y41P", "CLJR", "I420", "YV12", "YVU9"};
  const TAlwaysStrips strips;
  std::mt19937 rng(5);
  // 1001*667*3 = 2003001 random bytes, shared by every layout and both row orders.
  std::vector<uint8_t> frame(size_t(1001) * 667 * 3);
  for (auto& v : frame) v = uint8_t(rng());
  for (const char* c : codes) {
    // The first character goes in the low byte, the fourth in the high byte.
    const uint32_t code = uint32_t(uint8_t(c[0])) | uint32_t(uint8_t(c[1])) << 8 | uint32_t(uint8_t(c[2])) << 16 |
                          uint32_t(uint8_t(c[3])) << 24;
    for (const bool positive : {false, true}) {
      SCOPED_TRACE(std::string(c) + (positive ? " bottom-up" : " top-down"));
      TKernelOutcome outcome[2];
      for (int pass = 0; pass < 2; ++pass) {
        const TKernelThreadsScope threads(pass == 0 ? 1 : 0);
        TBitmap t;
        // A decode that fails stops this test at once, since there would be no bytes to compare.
        ASSERT_TRUE(DecodeYuvDib(code, 1001, 667, positive, frame.data(), frame.size(), t));
        CaptureKernel(t, outcome[pass]);
      }
      // Only the row bytes are compared: the decoder is given no progress handler.
      EXPECT_TRUE(outcome[0].Bytes == outcome[1].Bytes);
    }
  }
}

}  // namespace
}  // namespace kv
