/*
 * Tests the rectangle-based colour kernels, the 1-bit threshold conversion, colour averaging,
 * histograms, colour counting and per-row progress reporting on small generated pictures. kKernels
 * wraps each kernel, with fixed extra parameters, in one common signature so tests can loop over
 * all of them. PixelBytes compares only real pixel bytes, because row padding may differ between
 * bitmaps. When ImageMagick is installed, Negative is checked against its output for both 24-bit
 * and 1-bit PBM/PPM files.
 */
#include "imaging/processing/colour_kernels.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <iterator>
#include <set>

#include "imaging/processing/colour_convert.h"
#include "support/bitmap_patterns.h"
#include "support/netpbm_io.h"
#include "support/outside_tools.h"
#include "support/temp_files.h"

namespace kv {
namespace {

using test::PixelAt;

// A picture with every channel varying in its own way, so no two kernels agree by accident.
void MakePicture(TBitmap& B, int32_t w, int32_t h) {
  // The uint8_t casts wrap each channel modulo 256, so large coordinates still give valid bytes.
  test::Paint24(B, w, h, [](int32_t x, int32_t y) {
    return CreateRGB(uint8_t(x * 37 + y * 11), uint8_t(x * 5 + y * 71 + 13), uint8_t(x * x + y * 3));
  });
}

void Fill(TBitmap& B, int32_t w, int32_t h, TBGRPixel c) {
  test::Paint24(B, w, h, [c](int32_t, int32_t) { return c; });
}

// Pixel bytes only: the row padding is not part of the picture.
std::vector<uint8_t> PixelBytes(const TBitmap& B) {
  std::vector<uint8_t> v;
  // Row length in bytes is rounded up to whole bytes. A 1-bit row of width 9 gives (9 + 7) / 8 = 2
  // bytes, and a 24-bit row of width 13 gives 39 bytes, with padding left out.
  const size_t n = size_t((int64_t(B.Width()) * PixelFormatBits(B.PixelFormat()) + 7) / 8);
  for (int32_t y = 0; y < B.Height(); ++y) {
    const uint8_t* r = static_cast<const uint8_t*>(B.ScanLine(y));
    v.insert(v.end(), r, r + n);
  }
  return v;
}

// A default-constructed progress event, passed wherever a test does not care about progress.
const TIMProgressEvent kNoProgress;

using TKernel = std::function<void(TBitmap&, int32_t, int32_t, int32_t, int32_t, TObject*, const TIMProgressEvent&)>;
struct NamedKernel {
  const char* Name;
  TKernel Run;
};
// The lambdas fix each kernel's extra parameters, giving the form bitmap, left, top, right,
// bottom, sender, progress.
const NamedKernel kKernels[] = {
    {"GrayScale", GrayScale},
    {"Negative", Negative},
    {"AddRGBOffsets",
     [](TBitmap& b, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TObject* s, const TIMProgressEvent& p) {
       AddRGBOffsets(b, 40, -30, 200, x1, y1, x2, y2, s, p);
     }},
    {"AdjustContrast",
     [](TBitmap& b, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TObject* s, const TIMProgressEvent& p) {
       AdjustContrast(b, 7, 120, 90, 140, x1, y1, x2, y2, s, p);
     }},
    {"AdjustHSV",
     [](TBitmap& b, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TObject* s, const TIMProgressEvent& p) {
       AdjustHSV(b, 45, -20, 10, x1, y1, x2, y2, s, p);
     }},
    {"Equalize", Equalize},
};

// A kernel on a rectangle changes exactly what the same kernel on the whole
// picture changes inside it, and nothing outside: right and bottom are
// exclusive, and neighbourhoods read the unchanged picture.
TEST(ColourKernels, RectangleIsExclusiveAndClipped) {
  TBitmap src;
  MakePicture(src, 13, 11);
  for (const NamedKernel& k : kKernels) {
    TBitmap whole, part, clipped;
    whole.Assign(&src);
    part.Assign(&src);
    clipped.Assign(&src);
    // The same kernel runs on the whole picture, on the interior rectangle (2, 3) to (9, 8), and
    // on a rectangle far larger than the picture, which must be clipped to the same result as the
    // whole picture.
    k.Run(whole, 0, 0, 13, 11, nullptr, kNoProgress);
    k.Run(part, 2, 3, 9, 8, nullptr, kNoProgress);
    k.Run(clipped, -4, -7, 500, 900, nullptr, kNoProgress);
    EXPECT_EQ(PixelBytes(clipped), PixelBytes(whole)) << k.Name;
    int changed = 0;
    for (int32_t y = 0; y < 11; ++y)
      for (int32_t x = 0; x < 13; ++x) {
        // The right and bottom edges are exclusive, so columns 2..8 and rows 3..7 are inside.
        const bool inside = x >= 2 && x < 9 && y >= 3 && y < 8;
        const TBGRPixel& want = inside ? PixelAt(whole, x, y) : PixelAt(src, x, y);
        ASSERT_EQ(PixelAt(part, x, y), want) << k.Name << " at " << x << ',' << y;
        changed += !(PixelAt(part, x, y) == PixelAt(src, x, y));
      }
    // The rectangle holds 7 * 5 = 35 pixels, and more than 20 must differ from the source.
    EXPECT_GT(changed, 20) << k.Name << " should change most of its rectangle";

    TBitmap empty;
    empty.Assign(&src);
    // Empty, reversed and fully outside rectangles must each leave the picture untouched.
    k.Run(empty, 5, 5, 5, 9, nullptr, kNoProgress);   // no columns
    k.Run(empty, 9, 2, 4, 6, nullptr, kNoProgress);   // reversed
    k.Run(empty, 20, 20, 30, 30, nullptr, kNoProgress);  // outside
    EXPECT_EQ(PixelBytes(empty), PixelBytes(src)) << k.Name;
  }
}

TEST(ColourKernels, OtherFormatsAreLeftAlone) {
  for (TPixelFormat f : {pf8bit, pf32bit}) {
    TBitmap b(9, 5, f);
    // Each row, padding included, is filled with its own byte, so any write becomes visible.
    for (int32_t y = 0; y < 5; ++y) std::memset(b.ScanLine(y), 0x5A + y, size_t(b.RowBytes()));
    const std::vector<uint8_t> before = PixelBytes(b);
    int calls = 0;
    // Counting progress calls shows that the unsupported formats are rejected before any row is
    // processed.
    const TIMProgressEvent count = [&](TObject*, int32_t) { ++calls; };
    for (const NamedKernel& k : kKernels) k.Run(b, 0, 0, 9, 5, nullptr, count);
    TProgressRec rec;
    rec.OnProgress = count;
    ConvertTo1BitThreshold(b, 100, rec);
    EXPECT_EQ(b.PixelFormat(), f);
    EXPECT_EQ(PixelBytes(b), before) << int(f);
    EXPECT_EQ(calls, 0);

    // Sentinels that survive show that GetAverageRGB wrote nothing for these formats.
    int32_t r = -7, g = -8, bl = -9;
    GetAverageRGB(b, r, g, bl);
    EXPECT_EQ(r, -7);
    EXPECT_EQ(g, -8);
    EXPECT_EQ(bl, -9);
    EXPECT_EQ(CountColors(b, 0, 0, 9, 5), 0);
  }
  // Negative is skipped here because it supports 1-bit bitmaps, as tested below.
  TBitmap one(9, 5, pf1bit);
  const std::vector<uint8_t> before = PixelBytes(one);
  for (const NamedKernel& k : kKernels)
    if (std::string(k.Name) != "Negative") k.Run(one, 0, 0, 9, 5, nullptr, kNoProgress);
  EXPECT_EQ(PixelBytes(one), before);
}

TEST(ColourKernels, GrayScaleWeightsAddUpToOne) {
  struct Case {
    TBGRPixel in;
    uint8_t gray;
  };
  // Using weights 21, 72 and 7, the pixel (10, 20, 30) gives (210 + 1440 + 210) / 100 = 18.
  const Case cases[] = {{CreateRGB(255, 255, 255), 255}, {CreateRGB(255, 0, 0), 53}, {CreateRGB(0, 0, 255), 17},
                        {CreateRGB(0, 255, 0), 183},     {CreateRGB(10, 20, 30), 18}, {CreateRGB(0, 0, 0), 0}};
  TBitmap b;
  Fill(b, int32_t(std::size(cases)), 1, CreateRGB(0, 0, 0));
  for (size_t i = 0; i < std::size(cases); ++i) Row24(b, 0)[i] = cases[i].in;
  GrayScale(b, 0, 0, b.Width(), 1, nullptr, kNoProgress);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(PixelAt(b, int32_t(i), 0), CreateRGB(cases[i].gray, cases[i].gray, cases[i].gray)) << i;
}

TEST(ColourKernels, AddRGBOffsetsClamps) {
  TBitmap b;
  MakePicture(b, 8, 6);
  TBitmap orig;
  orig.Assign(&b);
  // Red +300 saturates at 255, blue -300 at 0, and green keeps its original value.
  AddRGBOffsets(b, 300, 0, -300, 0, 0, 8, 6, nullptr, kNoProgress);
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(PixelAt(b, x, y), CreateRGB(255, PixelAt(orig, x, y).g, 0));

  // Extreme offsets must saturate, not overflow.
  b.Assign(&orig);
  AddRGBOffsets(b, INT_MAX, INT_MIN, 10, 0, 0, 8, 6, nullptr, kNoProgress);
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 8; ++x)
      EXPECT_EQ(PixelAt(b, x, y), CreateRGB(255, 0, uint8_t(std::min(255, PixelAt(orig, x, y).b + 10))));
}

TEST(ColourKernels, AdjustContrast) {
  TBitmap b;
  MakePicture(b, 8, 6);
  TBitmap orig;
  orig.Assign(&b);
  // Contrast 0 is the identity.
  AdjustContrast(b, 0, 100, 110, 120, 0, 0, 8, 6, nullptr, kNoProgress);
  EXPECT_EQ(PixelBytes(b), PixelBytes(orig));

  // Contrast -100 gives a factor of 0, which collapses every pixel onto the given mean colour.
  AdjustContrast(b, -100, 100, 110, 120, 0, 0, 8, 6, nullptr, kNoProgress);  // factor 0
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(PixelAt(b, x, y), CreateRGB(100, 110, 120));

  // c = 10 doubles the distance from the mean; c = -25 keeps half of it (truncated toward the mean).
  Fill(b, 4, 1, CreateRGB(0, 0, 0));
  const uint8_t vals[4] = {200, 100, 127, 129};
  for (int i = 0; i < 4; ++i) Row24(b, 0)[i] = CreateRGB(vals[i], vals[i], vals[i]);
  TBitmap half;
  half.Assign(&b);
  // The distances from 128 are doubled. 200 gives 128 + 144 = 272, clamped to 255. 100 gives 128 -
  // 56 = 72. 127 and 129 move one unit further out.
  AdjustContrast(b, 10, 128, 128, 128, 0, 0, 4, 1, nullptr, kNoProgress);
  const uint8_t doubled[4] = {255, 72, 126, 130};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(PixelAt(b, i, 0).r, doubled[i]) << i;
  // The distances from 128 are halved. 200 gives 164 and 100 gives 114, while 127 and 129 lose
  // their half unit and land on 128.
  AdjustContrast(half, -25, 128, 128, 128, 0, 0, 4, 1, nullptr, kNoProgress);
  const uint8_t halved[4] = {164, 114, 128, 128};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(PixelAt(half, i, 0).g, halved[i]) << i;
}

TEST(ColourKernels, GetAverageRGB) {
  TBitmap b;
  Fill(b, 3, 2, CreateRGB(10, 20, 30));
  Row24(b, 1)[2] = CreateRGB(255, 0, 31);
  int32_t r = 0, g = 0, bl = 0;
  GetAverageRGB(b, r, g, bl);
  // Channel sums are divided by the pixel count using integer division: (50 + 255) / 6 = 50.
  EXPECT_EQ(r, (5 * 10 + 255) / 6);
  EXPECT_EQ(g, 100 / 6);
  EXPECT_EQ(bl, (5 * 30 + 31) / 6);

  // With no pixels there is nothing to average, and mid-gray 128 is returned.
  TBitmap empty(0, 0, pf24bit);
  GetAverageRGB(empty, r, g, bl);
  EXPECT_EQ(r, 128);
  EXPECT_EQ(g, 128);
  EXPECT_EQ(bl, 128);
}

TEST(ColourKernels, AdjustHSVShiftsAndClamps) {
  TBitmap b;
  Fill(b, 4, 1, CreateRGB(0, 0, 0));
  Row24(b, 0)[0] = CreateRGB(255, 0, 0);    // hue 0
  Row24(b, 0)[1] = CreateRGB(255, 0, 255);  // hue 300
  Row24(b, 0)[2] = CreateRGB(0, 255, 0);    // hue 120
  Row24(b, 0)[3] = CreateRGB(200, 100, 50);
  TBitmap orig;
  orig.Assign(&b);
  // The reference wraps the hue shift into 0..359 and passes s + ds and v + dv unclamped, relying
  // on HSVToRGB to clamp them.
  const auto expect = [&](int32_t dh, int32_t ds, int32_t dv, const char* what) {
    TBitmap t;
    t.Assign(&orig);
    AdjustHSV(t, dh, ds, dv, 0, 0, 4, 1, nullptr, kNoProgress);
    for (int32_t x = 0; x < 4; ++x) {
      int32_t h, s, v;
      RGBToHSV(PackedColour(PixelAt(orig, x, 0)), h, s, v);
      TBGRPixel want;
      // The double modulo handles negative sums: 0 - 30 gives -30 % 360 = -30, then (-30 + 360) %
      // 360 = 330.
      HSVToRGB(want, ((h + dh) % 360 + 360) % 360, s + ds, v + dv);
      EXPECT_EQ(PixelAt(t, x, 0), want) << what << " pixel " << x;
    }
  };
  expect(90, 0, 0, "hue 300 + 90 goes round to 30");
  expect(-30, 0, 0, "hue 0 - 30 goes round to 330");
  expect(370, 0, 0, "370 is the same turn as 10");
  expect(0, 50, -20, "saturation and value clamp");

  TBitmap t;
  t.Assign(&orig);
  AdjustHSV(t, 90, 0, 0, 0, 0, 4, 1, nullptr, kNoProgress);
  // 300 + 90 wraps to 30, and HSVToRGB(30, 99, 99) is (255, 129, 0), as in the conversion tests.
  EXPECT_EQ(PixelAt(t, 1, 0), CreateRGB(255, 129, 0));  // hue 30, not stuck at 359

  t.Assign(&orig);
  // Saturation clamped to 0 must leave every pixel gray.
  AdjustHSV(t, 0, -200, 0, 0, 0, 4, 1, nullptr, kNoProgress);
  for (int32_t x = 0; x < 4; ++x)
    EXPECT_TRUE(PixelAt(t, x, 0).r == PixelAt(t, x, 0).g && PixelAt(t, x, 0).g == PixelAt(t, x, 0).b) << x;
}

// The integer HSV round trip moves most colours a little: shifts that change
// nothing must not run it.
TEST(ColourKernels, AdjustHSVWithoutChangeLeavesThePictureAlone) {
  TBitmap b;
  MakePicture(b, 16, 16);
  TBitmap orig;
  orig.Assign(&b);
  TBitmap probe;
  probe.Assign(&b);
  // Value +1 followed by -1 does not restore the picture, which proves that a real integer round
  // trip would have been detected below.
  AdjustHSV(probe, 0, 0, 1, 0, 0, 16, 16, nullptr, kNoProgress);
  AdjustHSV(probe, 0, 0, -1, 0, 0, 16, 16, nullptr, kNoProgress);
  ASSERT_NE(PixelBytes(probe), PixelBytes(orig)) << "the fixture should expose the lossy round trip";

  int calls = 0;
  const TIMProgressEvent count = [&](TObject*, int32_t) { ++calls; };
  // Shifts of 0, 360 and -720 degrees change nothing modulo 360, so no pixel is touched and no
  // progress is reported.
  AdjustHSV(b, 0, 0, 0, 0, 0, 16, 16, nullptr, count);
  AdjustHSV(b, 360, 0, 0, 0, 0, 16, 16, nullptr, count);
  AdjustHSV(b, -720, 0, 0, 0, 0, 16, 16, nullptr, count);
  EXPECT_EQ(PixelBytes(b), PixelBytes(orig));
  EXPECT_EQ(calls, 0);
}

TEST(ColourKernels, ProgressPerRow) {
  TBitmap b;
  MakePicture(b, 5, 14);
  TObject sender;
  std::vector<int32_t> seen;
  const TIMProgressEvent record = [&](TObject* s, int32_t per) {
    EXPECT_EQ(s, &sender);
    seen.push_back(per);
  };
  // Rows 2..11: trunc(k * (100 / 9.5)), held at 100 after the last row (105 unclamped).
  const std::vector<int32_t> rect = {10, 21, 31, 42, 52, 63, 73, 84, 94, 100};
  for (const NamedKernel& k : kKernels) {
    seen.clear();
    // The rectangle covers rows 2..11. Only its row count decides the progress values, so its
    // columns do not matter.
    k.Run(b, 1, 2, 4, 12, &sender, record);
    EXPECT_EQ(seen, rect) << k.Name;
  }
  seen.clear();
  TBitmap one(20, 14, pf1bit);
  // Negative on a 1-bit bitmap reports the same per-row sequence as on 24-bit.
  Negative(one, 3, 2, 9, 12, &sender, record);
  EXPECT_EQ(seen, rect);
  // The arguments act as row, first row and last row inclusive: (10 - 2 + 1) * 100 / 9.5 = 94.7
  // gives 94, and the last row's 105 is held at 100.
  EXPECT_EQ(RectProgressValue(11, 2, 11), 100);
  EXPECT_EQ(RectProgressValue(10, 2, 11), 94);
  EXPECT_EQ(RectProgressValue(0, 0, 0), 100);  // one row: 200 unclamped

  // Whole-bitmap conversion: 100 / (height + 0.5) a row stays below 100.
  seen.clear();
  TBitmap w;
  MakePicture(w, 5, 10);
  TProgressRec rec;
  rec.OnProgress = record;
  rec.Sender = &sender;
  // With height 10, each value is (row + 1) * 100 / 10.5: row 0 gives 9 and row 9 gives 95, so the
  // value never reaches 100.
  ConvertTo1BitThreshold(w, 128, rec);
  EXPECT_EQ(seen, (std::vector<int32_t>{9, 19, 28, 38, 47, 57, 66, 76, 85, 95}));
  // (row + 1) * 100 / (height + 0.5), divided last: a precomputed step gives 39 and 79 here.
  seen.clear();
  MakePicture(w, 2, 192);
  ConvertTo1BitThreshold(w, 128, rec);
  ASSERT_EQ(seen.size(), 192u);
  // 77 * 100 / 192.5 is exactly 40 and 154 * 100 / 192.5 is exactly 80. The last row gives 192 *
  // 100 / 192.5 = 99.7, which becomes 99.
  EXPECT_EQ(seen[76], 40);
  EXPECT_EQ(seen[153], 80);
  EXPECT_EQ(seen.back(), 99);
}

TEST(ColourKernels, ConvertTo1BitThreshold) {
  TBitmap b;
  MakePicture(b, 19, 7);
  TBitmap orig;
  orig.Assign(&b);
  TProgressRec rec;
  // Every gray level is at least 0, so threshold 0 sets every bit.
  ConvertTo1BitThreshold(b, 0, rec);
  ASSERT_EQ(b.PixelFormat(), pf1bit);
  ASSERT_EQ(b.Width(), 19);
  ASSERT_EQ(b.Height(), 7);
  EXPECT_TRUE(b.Monochrome());
  for (int32_t y = 0; y < 7; ++y)
    for (int32_t x = 0; x < 19; ++x) EXPECT_TRUE(GetBit(static_cast<const uint8_t*>(b.ScanLine(y)), x));

  // A bit is set exactly when the pixel's gray level reaches the threshold.
  for (int32_t t : {1, 90, 128, 200, 253}) {
    b.Assign(&orig);
    ConvertTo1BitThreshold(b, t, rec);
    for (int32_t y = 0; y < 7; ++y)
      for (int32_t x = 0; x < 19; ++x)
        ASSERT_EQ(GetBit(static_cast<const uint8_t*>(b.ScanLine(y)), x), GrayLevel(PixelAt(orig, x, y)) >= t)
            << t << " at " << x << ',' << y;
  }

  // -1 takes the gray of the mean colour: half black, half white has means 127, gray 127.
  Fill(b, 4, 2, CreateRGB(0, 0, 0));
  // The whole of row 1 is set to white, and then its fourth pixel is replaced just below.
  Row24(b, 1)[0] = Row24(b, 1)[1] = Row24(b, 1)[2] = Row24(b, 1)[3] = CreateRGB(255, 255, 255);
  Row24(b, 0)[3] = CreateRGB(126, 126, 127);  // gray 126: below
  Row24(b, 1)[3] = CreateRGB(128, 128, 128);  // gray 128: above
  int32_t r, g, bl;
  GetAverageRGB(b, r, g, bl);
  ASSERT_EQ(GrayLevel(uint8_t(r), uint8_t(g), uint8_t(bl)), 127);
  ConvertTo1BitThreshold(b, -1, rec);
  const uint8_t* r0 = static_cast<const uint8_t*>(b.ScanLine(0));
  const uint8_t* r1 = static_cast<const uint8_t*>(b.ScanLine(1));
  // Each row's four pixels sit in the high nibble, starting at the most significant bit. Row 0 is
  // all below the threshold, and row 1 is all at or above it.
  EXPECT_EQ(r0[0] & 0xF0, 0x00);
  EXPECT_EQ(r1[0] & 0xF0, 0xF0);
}

TEST(ColourKernels, CountHistogramAndColors) {
  TBitmap b;
  Fill(b, 6, 4, CreateRGB(10, 20, 30));
  Row24(b, 1)[1] = CreateRGB(255, 255, 255);
  Row24(b, 2)[4] = CreateRGB(10, 20, 31);
  Row24(b, 3)[5] = CreateRGB(0, 0, 0);  // outside the rectangle below

  TIMHistogram h;
  // The poisoned bucket must be reset by CountHistogram.
  h[7].Red = 99;  // cleared first
  // Rows 0..2 give 18 pixels, which excludes the black pixel in row 3.
  CountHistogram(b, h, 0, 0, 6, 3);
  // 18 pixels minus the white one leaves 17 with red 10. Blue 30 also loses the pixel with blue
  // 31, leaving 16.
  EXPECT_EQ(h[10].Red, 17);
  EXPECT_EQ(h[255].Red, 1);
  EXPECT_EQ(h[20].Green, 17);
  EXPECT_EQ(h[30].Blue, 16);
  EXPECT_EQ(h[31].Blue, 1);
  EXPECT_EQ(h[18].Gray, 17);  // (210 + 1440 + 210) div 100, and 217 for blue 31 is still 18
  EXPECT_EQ(h[255].Gray, 1);
  EXPECT_EQ(h[7].Red, 0);
  int64_t total = 0;
  for (const TIMHistogramItem& i : h) total += i.Gray;
  // Each counted pixel adds to exactly one gray bucket, so the total equals the 18 pixels.
  EXPECT_EQ(total, 18);

  // The distinct colours are the base colour, white, the blue-31 variant and black.
  EXPECT_EQ(CountColors(b, 0, 0, 6, 4), 4);
  EXPECT_EQ(CountColors(b, 0, 0, 6, 3), 3);
  // Columns 2..3 hold only the base colour.
  EXPECT_EQ(CountColors(b, 2, 0, 4, 4), 1);
  // A zero-width rectangle counts nothing.
  EXPECT_EQ(CountColors(b, 3, 3, 3, 4), 0);

  // More colours than buckets: chains must count each key once.
  TBitmap many;
  Fill(many, 128, 128, CreateRGB(0, 0, 0));
  std::set<uint32_t> keys;
  for (int32_t y = 0; y < 128; ++y)
    for (int32_t x = 0; x < 128; ++x) {
      // Each (x, y) pair gives its own red and green, so all 16384 pixels are distinct colours.
      Row24(many, y)[x] = CreateRGB(uint8_t(x * 2), uint8_t(y * 2), uint8_t((x ^ y) & 3));
      keys.insert(PackedColour(Row24(many, y)[x]));
    }
  EXPECT_EQ(CountColors(many, 0, 0, 128, 128), int32_t(keys.size()));
}

TEST(ColourKernels, EqualizeEndsOnTinyPictures) {
  for (int32_t w : {1, 2, 3, 15}) {
    TBitmap b;
    MakePicture(b, w, 17);  // 17 to 255 pixels: a quota of 0 without the floor of 1
    Equalize(b, 0, 0, w, 17, nullptr, kNoProgress);
    SUCCEED();
  }
  // With a quota of 1 the darkest level starts at 0 and every pixel above it moves up one level.
  TBitmap b;
  Fill(b, 2, 1, CreateRGB(0, 0, 0));
  Row24(b, 0)[1] = CreateRGB(255, 255, 255);
  // One black pixel and one white pixel form the smallest picture with two levels.
  Equalize(b, 0, 0, 2, 1, nullptr, kNoProgress);
  EXPECT_EQ(PixelAt(b, 0, 0), CreateRGB(0, 0, 0));
  EXPECT_EQ(PixelAt(b, 1, 0), CreateRGB(1, 1, 1));
}

// A flat picture spreads over the whole range at its one level, and its
// neighbourhood mean is the colour itself, so it stays as it is.
TEST(ColourKernels, EqualizeKeepsFlatPicturesAndSpreadsRamps) {
  for (uint8_t v : {0, 77, 200, 255}) {
    TBitmap b;
    Fill(b, 32, 16, CreateRGB(v, uint8_t(v / 2), 9));
    const std::vector<uint8_t> before = PixelBytes(b);
    Equalize(b, 0, 0, 32, 16, nullptr, kNoProgress);
    EXPECT_EQ(PixelBytes(b), before) << int(v);
  }
  // A dark ramp (levels 0..63, one column each) is stretched to the full range.
  TBitmap ramp;
  Fill(ramp, 64, 64, CreateRGB(0, 0, 0));
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x) Row24(ramp, y)[x] = CreateRGB(0, uint8_t(x * 100 / 71 + 1), 0);
  Equalize(ramp, 0, 0, 64, 64, nullptr, kNoProgress);
  // The darkest column is pulled near 0, the brightest near 255, and the order of levels must be
  // kept.
  EXPECT_LT(PixelAt(ramp, 0, 10).g, 8);
  EXPECT_GT(PixelAt(ramp, 63, 10).g, 240);
  for (int32_t x = 1; x < 64; ++x) EXPECT_GE(PixelAt(ramp, x, 10).g, PixelAt(ramp, x - 1, 10).g) << x;
}

// ---- Negative against ImageMagick ----

bool HaveImageMagick() { return test::HaveTool("convert"); }

TEST(ColourKernels, NegativeMatchesImageMagick24) {
  if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  const test::TScratchFolder folder("neg");
  const std::string& dir = folder.Path();
  ASSERT_FALSE(dir.empty());
  TBitmap b;
  MakePicture(b, 37, 23);  // 111 bytes a row: padding that must not leak into the picture
  test::WritePnm(dir + "/in.ppm", b);
  // -depth 8 forces one byte per sample, so the raster can be indexed directly.
  ASSERT_EQ(test::Run("convert '" + dir + "/in.ppm' -negate -depth 8 '" + dir + "/out.ppm'"), 0);

  Negative(b, 0, 0, 37, 23, nullptr, kNoProgress);
  const std::string out = test::ReadText(dir + "/out.ppm");
  test::TPnmHeader head;
  ASSERT_TRUE(test::ParsePnmHeader(out, head));
  ASSERT_EQ(head.Magic, "P6");
  ASSERT_EQ(head.Width, 37);
  ASSERT_EQ(head.Height, 23);
  const size_t pos = head.Raster;
  // The P6 raster has exactly w * h * 3 bytes, with no padding.
  ASSERT_EQ(out.size() - pos, size_t(37 * 23 * 3));
  for (int32_t y = 0; y < 23; ++y)
    for (int32_t x = 0; x < 37; ++x) {
      const size_t i = pos + size_t(y * 37 + x) * 3;
      ASSERT_EQ(PixelAt(b, x, y), CreateRGB(uint8_t(out[i]), uint8_t(out[i + 1]), uint8_t(out[i + 2])))
          << x << ',' << y;
    }
}

TEST(ColourKernels, NegativeMatchesImageMagick1Bit) {
  if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  const test::TScratchFolder folder("neg");
  const std::string& dir = folder.Path();
  ASSERT_FALSE(dir.empty());
  const int32_t w = 29, h = 9;
  TBitmap b(w, h, pf1bit);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) SetBit(static_cast<uint8_t*>(b.ScanLine(y)), x, (x * 7 + y * 3) % 5 < 2);
  // A PBM row is padded to whole bytes: 29 bits need 4 bytes.
  const int32_t pbmRow = (w + 7) / 8;
  test::WritePnm(dir + "/in.pbm", b);
  ASSERT_EQ(test::Run("convert '" + dir + "/in.pbm' -negate '" + dir + "/out.pbm'"), 0);

  // The padding bits of our rows must survive untouched.
  const uint8_t lastByteBefore = static_cast<const uint8_t*>(b.ScanLine(0))[3];
  Negative(b, 0, 0, w, h, nullptr, kNoProgress);
  EXPECT_EQ(static_cast<const uint8_t*>(b.ScanLine(0))[3] & 0x07, lastByteBefore & 0x07);

  const std::string out = test::ReadText(dir + "/out.pbm");
  test::TPnmHeader head;
  ASSERT_TRUE(test::ParsePnmHeader(out, head));
  ASSERT_EQ(head.Magic, "P4");
  ASSERT_EQ(head.Width, w);
  ASSERT_EQ(head.Height, h);
  const size_t pos = head.Raster;
  ASSERT_EQ(out.size() - pos, size_t(pbmRow * h));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // In PBM a set bit means black. The bitmap's set bit is the opposite, hence the comparison
      // with !black.
      const bool black = (uint8_t(out[pos + size_t(y * pbmRow + (x >> 3))]) & kBitMask[x & 7]) != 0;
      ASSERT_EQ(GetBit(static_cast<const uint8_t*>(b.ScanLine(y)), x), !black) << x << ',' << y;
    }
}

// Columns 3..12 of a 1-bit row straddle two byte boundaries.
TEST(ColourKernels, Negative1BitRectangle) {
  TBitmap b(20, 4, pf1bit);
  for (int32_t y = 0; y < 4; ++y) std::memset(b.ScanLine(y), y & 1 ? 0xFF : 0x00, size_t(b.RowBytes()));
  // Columns 3..12 of rows 1 and 2 are inverted. Even rows start clear and odd rows start set.
  Negative(b, 3, 1, 13, 3, nullptr, kNoProgress);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 20; ++x) {
      const bool inside = x >= 3 && x < 13 && y >= 1 && y < 3;
      // A bit ends up set when its row started set, unless the rectangle flipped it.
      EXPECT_EQ(GetBit(static_cast<const uint8_t*>(b.ScanLine(y)), x), bool(y & 1) != inside) << x << ',' << y;
    }
  Negative(b, 5, 0, 6, 1, nullptr, kNoProgress);  // a single bit
  // Row 0 was all clear. Flipping column 5 alone sets mask 0x80 >> 5 = 0x04.
  EXPECT_EQ(static_cast<const uint8_t*>(b.ScanLine(0))[0], 0x04);
}

}  // namespace
}  // namespace kv
