#include "imaging/processing/quantizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "imaging/model/im_bitmap.h"
#include "platform/graphics/bitmap.h"
#include "platform/rtl/pascal_math.h"
#include "support/bitmap_patterns.h"
#include "support/netpbm_io.h"
#include "support/outside_tools.h"
#include "support/temp_files.h"

namespace kv {
namespace {

TBGRPixel RGB8(int r, int g, int b) { return TBGRPixel{uint8_t(b), uint8_t(g), uint8_t(r)}; }
uint32_t Packed(const TBGRPixel& p) { return uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b; }

using PBitmap = std::unique_ptr<TBitmap>;

using test::Make24;

// A tiling of the given colours, one a pixel.
PBitmap Tiles(const std::vector<TBGRPixel>& colours, int32_t w = 23, int32_t h = 17) {
  return Make24(w, h, [&](int32_t x, int32_t y) { return colours[size_t(x * 7 + y * 3) % colours.size()]; });
}

// Smooth gradients with noise, like a photograph (deterministic).
PBitmap NoisyGradients(int32_t w, int32_t h) {
  uint32_t seed = 12345;
  auto noise = [&] {
    seed = seed * 1103515245u + 12345u;
    return int32_t((seed >> 16) % 25) - 12;
  };
  return Make24(w, h, [&](int32_t x, int32_t y) {
    const double fx = x / double(w), fy = y / double(h);
    const int r = int(255 * fx * fx + 40 * std::sin(fy * 7)) + noise();
    const int g = int(200 * fy + 50 * std::cos(fx * 5)) + noise();
    const int b = int(128 + 120 * std::sin((fx + fy) * 4)) + noise();
    return RGB8(ClampByte(r), ClampByte(g), ClampByte(b));
  });
}

// Every pixel of the picture mapped through RGBIndex must find its own colour.
void ExpectExact(const TBitmap& bmp, const TIMQuantizer& q, const std::vector<TBGRPixel>& pal) {
  for (int32_t y = 0; y < bmp.Height(); ++y) {
    const auto* row = static_cast<const TBGRPixel*>(bmp.ScanLine(y));
    for (int32_t x = 0; x < bmp.Width(); ++x) {
      const int32_t i = q.RGBIndex(Packed(row[x]));
      ASSERT_GE(i, 0);
      ASSERT_LT(i, q.PaletteSize());
      ASSERT_EQ(pal[size_t(i)], row[x]) << "pixel " << x << ',' << y << " index " << i;
    }
  }
}

TEST(Quantizer, GrayPictureAt256ColoursIsTheIdentityRamp) {
  const PBitmap bmp = Make24(64, 8, [](int32_t x, int32_t y) { return RGB8(x * 4 + y % 4, x * 4 + y % 4, x * 4 + y % 4); });
  std::vector<TBGRPixel> pal(256);
  TIMQuantizer q(*bmp, 0, -1, 256, 0, pal.data());
  EXPECT_TRUE(q.GrayRamp);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(q.Engine));
  for (int i = 0; i < 256; ++i) EXPECT_EQ(pal[size_t(i)], RGB8(i, i, i)) << i;
  EXPECT_EQ(q.RGBIndex(0x00C8C8C8), 200);
  EXPECT_EQ(q.RGBIndex(0x00123456), 0x12);  // the red byte, whatever the others
}

TEST(Quantizer, EngineFollowsColourCount) {
  const PBitmap photo = NoisyGradients(40, 30);
  std::vector<TBGRPixel> pal(256);
  for (int32_t colours : {2, 16, 127}) {
    TIMQuantizer q(*photo, 0, -1, colours, 0, pal.data());
    EXPECT_EQ(q.Method, 1) << colours;
    EXPECT_TRUE(std::holds_alternative<TBoxQuantizer>(q.Engine)) << colours;
    EXPECT_EQ(q.PaletteSize(), colours);
  }
  for (int32_t colours : {128, 256}) {
    TIMQuantizer q(*photo, 1, -1, colours, 0, pal.data());  // the method argument is not used
    EXPECT_EQ(q.Method, 0) << colours;
    EXPECT_TRUE(std::holds_alternative<TNeuralQuantizer>(q.Engine)) << colours;
    EXPECT_EQ(q.PaletteSize(), colours);
    EXPECT_FALSE(q.GrayRamp);
  }
}

// Splitting stops once no box has any variance left.
TEST(Quantizer, FiveColoursIntoSixteenGiveFiveExactEntries) {
  const std::vector<TBGRPixel> five = {RGB8(255, 255, 255), RGB8(0, 0, 0), RGB8(200, 16, 40), RGB8(9, 130, 250),
                                       RGB8(77, 77, 1)};
  const PBitmap bmp = Tiles(five);
  std::vector<TBGRPixel> pal(16, RGB8(1, 2, 3));
  TIMQuantizer q(*bmp, 0, -1, 16, 0, pal.data());
  ASSERT_EQ(q.Method, 1);
  EXPECT_EQ(std::get<TBoxQuantizer>(q.Engine).PaletteSize(), 5);
  EXPECT_EQ(q.PaletteSize(), 5);
  ExpectExact(*bmp, q, pal);
  for (size_t i = 5; i < 16; ++i) EXPECT_EQ(pal[i], TBGRPixel{}) << i;  // unused entries are black
}

// Few-colour pictures keep exactly their colours in both engines, also when two
// colours share one 5-bit histogram cell or white sits beside near-whites.
TEST(Quantizer, PictureWithFewColoursKeepsThemExactly) {
  std::vector<TBGRPixel> sixteen;
  for (int i = 0; i < 14; ++i) sixteen.push_back(RGB8(i * 17 + 8, 255 - i * 13, (i * 89) % 256));
  sixteen.push_back(RGB8(255, 255, 255));
  sixteen.push_back(RGB8(250, 251, 249));  // the same 5-bit cell as white
  std::vector<TBGRPixel> grays;
  for (int i = 0; i < 16; ++i) grays.push_back(RGB8(i * 17, i * 17, i * 17));
  std::vector<TBGRPixel> many;  // 200 colours, some of them sharing cells
  for (int i = 0; i < 200; ++i) many.push_back(RGB8((i * 37) % 256, (i * 11) % 256, i % 4 == 0 ? 255 - i % 8 : i));

  struct Case {
    const char* name;
    const std::vector<TBGRPixel>* colours;
    int32_t n;
  };
  for (const Case& c : {Case{"16 into 16", &sixteen, 16}, Case{"16 into 64", &sixteen, 64},
                        Case{"16 into 256", &sixteen, 256}, Case{"16 into 128", &sixteen, 128},
                        Case{"grays into 16", &grays, 16}, Case{"200 into 256", &many, 256}}) {
    SCOPED_TRACE(c.name);
    const PBitmap bmp = Tiles(*c.colours, 41, 29);
    std::vector<TBGRPixel> pal(static_cast<size_t>(c.n));
    TIMQuantizer q(*bmp, 0, -1, c.n, 0, pal.data());
    EXPECT_LE(q.PaletteSize(), c.n);
    ExpectExact(*bmp, q, pal);
    const std::set<uint32_t> wanted = [&] {
      std::set<uint32_t> s;
      for (const TBGRPixel& p : *c.colours) s.insert(Packed(p));
      return s;
    }();
    if (q.Method == 1) {  // the box splitter's palette is exactly the picture's colours
      std::set<uint32_t> got;
      for (int32_t i = 0; i < q.PaletteSize(); ++i) got.insert(Packed(pal[size_t(i)]));
      EXPECT_EQ(got, wanted);
    }
  }
}

// 5-bit means turned white into 248; palette entries are the exact 8-bit means.
TEST(Quantizer, WhiteStaysWhiteInAManyColourPicture) {
  const PBitmap bmp = Make24(64, 64, [](int32_t x, int32_t y) {
    return x < 32 ? RGB8(255, 255, 255) : RGB8(x * 2, y * 2, x + y);  // the gradient stays far from white
  });
  for (int32_t n : {8, 16, 64}) {
    std::vector<TBGRPixel> pal(static_cast<size_t>(n));
    TIMQuantizer q(*bmp, 0, -1, n, 0, pal.data());
    ASSERT_EQ(q.Method, 1);
    EXPECT_EQ(pal[size_t(q.RGBIndex(0x00FFFFFF))], RGB8(255, 255, 255)) << n;
  }
}

TEST(Quantizer, BoxEntriesAreRoundedExactMeans) {
  // One box with two pixels (10,20,30) and (11,21,33): means 10.5, 20.5, 31.5 round half to even.
  const PBitmap bmp = Make24(2, 1, [](int32_t x, int32_t) { return x ? RGB8(11, 21, 33) : RGB8(10, 20, 30); });
  std::vector<TBGRPixel> pal(1);
  TIMQuantizer q(*bmp, 0, -1, 1, 0, pal.data());
  EXPECT_EQ(q.PaletteSize(), 1);
  EXPECT_EQ(pal[0], RGB8(10, 20, 32));
}

TEST(Quantizer, SamplingFactor) {
  struct Case {
    int32_t quality;
    int64_t pixels;
    int32_t factor;
  };
  const Case cases[] = {
      {100, 1000000, 1}, {0, 100, 30}, {50, 10000, 15}, {130, 10000, 1},
      {-1, 100 * 100, 3},       // round((130000 - 26000) / 148000 + 2)
      {-1, 1999, 1}, {-1, 2000, 2}, {-1, 100000000, 30},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TNeuralQuantizer::SamplingFactor(c.quality, c.pixels), c.factor) << c.quality << ' ' << c.pixels;
}

// Pictures smaller than the sampling step, empty ones and foreign formats stay
// inside their buffers (the sanitizers watch) and still give a full palette.
TEST(Quantizer, TinyEmptyAndForeignPictures) {
  std::vector<TBGRPixel> pal(256);
  const PBitmap tiny = NoisyGradients(7, 5);  // 35 pixels, far below the step of 499
  for (int32_t q : {100, 0, -1}) {
    TIMQuantizer quant(*tiny, 0, q, 200, 0, pal.data());
    EXPECT_EQ(quant.PaletteSize(), 200);
    ExpectExact(*tiny, quant, pal);
  }
  TBitmap empty(0, 0, pf24bit);
  TBitmap indexed(9, 9, pf8bit);
  for (const TBitmap* b : {&empty, &indexed})
    for (int32_t n : {16, 200}) {
      TIMQuantizer quant(*b, 0, -1, n, 0, pal.data());
      EXPECT_GE(quant.PaletteSize(), 1) << n;
      EXPECT_GE(quant.RGBIndex(0x00808080), 0);
    }
  TIMQuantizer none(*tiny, 0, -1, 0, 0, nullptr);  // no colours asked: nothing written
  EXPECT_EQ(none.PaletteSize(), 0);
}

// A snapshot gives the same palette and mapping as the TBitmap it was taken
// from, whatever its storage (a temporary file maps one row at a time).
TEST(Quantizer, SnapshotSourceMatchesBitmapSource) {
  const PBitmap photo = NoisyGradients(61, 47);
  std::vector<TBGRPixel> five = {RGB8(255, 255, 255), RGB8(250, 251, 249), RGB8(0, 0, 0), RGB8(9, 130, 250),
                                 RGB8(77, 77, 1)};
  const PBitmap few = Tiles(five);
  for (TIMStorageKind kind : {skHeap, skTempFile, skBitmap})
    for (const TBitmap* src : {photo.get(), few.get()})
      for (int32_t n : {16, 256}) {
        SCOPED_TRACE(testing::Message() << "storage " << int(kind) << " colours " << n);
        TIMBitmap snap;
        snap.StorageKind = kind;
        snap.CopyFromTBitmap(*src);
        ASSERT_EQ(snap.PixelKind, pk24BGR);
        std::vector<TBGRPixel> want(static_cast<size_t>(n)), got(static_cast<size_t>(n));
        TIMQuantizer fromBitmap(*src, 0, -1, n, 0, want.data());
        TIMQuantizer fromSnapshot(snap, 0, -1, n, 0, got.data());
        EXPECT_EQ(fromSnapshot.Method, fromBitmap.Method);
        ASSERT_EQ(fromSnapshot.PaletteSize(), fromBitmap.PaletteSize());
        EXPECT_EQ(got, want);
        for (int32_t y = 0; y < src->Height(); y += 3) {
          const auto* row = static_cast<const TBGRPixel*>(src->ScanLine(y));
          for (int32_t x = 0; x < src->Width(); ++x)
            ASSERT_EQ(fromSnapshot.RGBIndex(Packed(row[x])), fromBitmap.RGBIndex(Packed(row[x])));
        }
        if (src == few.get()) ExpectExact(*src, fromSnapshot, got);
      }
}

// A gray snapshot is not a gray TBitmap: no ramp, but its grays stay exact.
TEST(Quantizer, GraySnapshotKeepsItsGrays) {
  const PBitmap gray = Make24(64, 8, [](int32_t x, int32_t) { return RGB8(x * 4, x * 4, x * 4); });
  TIMBitmap snap;
  snap.StorageKind = skHeap;
  snap.CopyFromTBitmap(*gray);
  std::vector<TBGRPixel> pal(256);
  TIMQuantizer q(snap, 0, -1, 256, 0, pal.data());
  EXPECT_FALSE(q.GrayRamp);
  EXPECT_EQ(q.Method, 0);
  ExpectExact(*gray, q, pal);
}

// --- ImageMagick as judge ------------------------------------------------------

// Normalised RMSE of compare: its output reads "absolute (normalised)".
double CompareRMSE(const std::string& a, const std::string& b) {
  const std::string out = test::RunCapture("compare -metric RMSE '" + a + "' '" + b + "' null: 2>&1");
  const size_t open = out.find('(');
  return open == std::string::npos ? -1 : std::atof(out.c_str() + open + 1);
}

// Our palette error against ImageMagick's own -colors n without dithering. The
// box splitter decides on 5-bit cells and maps whole boxes rather than nearest
// colours, which costs it 5 to 10% here; the net comes within about 10%. A 15%
// margin keeps us in ImageMagick's class without tuning to one of its versions;
// a broken split, mean or search is off by far more.
TEST(Quantizer, ErrorComparableToImageMagick) {
  if (!test::HaveTool("convert") || !test::HaveTool("compare"))
    GTEST_SKIP() << "ImageMagick's convert and compare are not installed";
  const test::TScratchFolder folder("quant");
  const std::string& dir = folder.Path();
  ASSERT_FALSE(dir.empty());
  constexpr int32_t kSize = 128;  // big enough for a stable error, small enough for the sanitizers
  const PBitmap photo = NoisyGradients(kSize, kSize);
  const std::string in = dir + "/in.ppm";
  test::WritePnm(in, *photo);
  for (int32_t n : {16, 64, 256}) {
    std::vector<TBGRPixel> pal(static_cast<size_t>(n));
    // ImageMagick classifies every pixel; the net does too at quality 100.
    TIMQuantizer q(*photo, 0, n < 128 ? -1 : 100, n, 0, pal.data());
    EXPECT_EQ(q.Method, n < 128 ? 1 : 0);
    const PBitmap ours = Make24(kSize, kSize, [&](int32_t x, int32_t y) {
      return pal[size_t(q.RGBIndex(Packed(static_cast<const TBGRPixel*>(photo->ScanLine(y))[x])))];
    });
    const std::string oursPath = dir + "/ours" + std::to_string(n) + ".ppm";
    const std::string imPath = dir + "/im" + std::to_string(n) + ".ppm";
    test::WritePnm(oursPath, *ours);
    test::Run("convert '" + in + "' -dither None -colors " + std::to_string(n) + " '" + imPath + "' >/dev/null 2>&1");
    const double oursErr = CompareRMSE(in, oursPath), imErr = CompareRMSE(in, imPath);
    ASSERT_GT(oursErr, 0) << n;
    ASSERT_GT(imErr, 0) << n;
    EXPECT_LE(oursErr, imErr * 1.15) << n << " colours: ours " << oursErr << ", ImageMagick " << imErr;
    RecordProperty("rmse_" + std::to_string(n), std::to_string(oursErr) + " vs " + std::to_string(imErr));
  }
}

}  // namespace
}  // namespace kv
