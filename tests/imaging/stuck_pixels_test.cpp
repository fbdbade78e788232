// Stuck-pixel repair from a list and the hot-pixel filter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "imaging/processing/stuck_pixels.h"
#include "support/bitmap_patterns.h"

namespace kv {
namespace {

using namespace kv::test;

TBGRPixel Ramp(int32_t x, int32_t y) { return TBGRPixel{uint8_t(x * 10), uint8_t(y * 10), uint8_t(100 + x)}; }

TEST(StuckPixels, EntriesReadAsNumbers) {
  int32_t x = -1, y = -1;
  EXPECT_TRUE(ParseStuckPixelEntry(" 12 , 7", x, y));
  EXPECT_EQ(x, 12);
  EXPECT_EQ(y, 7);
  EXPECT_TRUE(ParseStuckPixelEntry("3a,x", x, y));
  EXPECT_EQ(x, 3);
  EXPECT_EQ(y, 0);
  EXPECT_FALSE(ParseStuckPixelEntry(",5", x, y));
  EXPECT_FALSE(ParseStuckPixelEntry("5", x, y));
}

TEST(StuckPixels, ListedPixelsTakeTheNearestGoodNeighbour) {
  auto b = Make24(10, 4, Ramp);
  // A single one, two side by side (written differently: positions count,
  // not texts), one at the right edge, the first columns, and one outside the picture.
  FixStuckPixels(*b, {"4,1", " 6,2", "7 ,2", "9,3", "1,0", "0,0", "2,0", "40,40"});
  EXPECT_EQ(PixelAt(*b, 4, 1), Ramp(5, 1));
  EXPECT_EQ(PixelAt(*b, 6, 2), Ramp(5, 2));  // its right neighbour is listed too
  EXPECT_EQ(PixelAt(*b, 7, 2), Ramp(8, 2));
  EXPECT_EQ(PixelAt(*b, 9, 3), Ramp(8, 3));
  // 0, 1 and 2 of row 0 are listed: 1 takes 3 (distance 2 on the right), 0 takes 3 too.
  EXPECT_EQ(PixelAt(*b, 1, 0), Ramp(3, 0));
  EXPECT_EQ(PixelAt(*b, 0, 0), Ramp(3, 0));
  // Everything not listed is untouched.
  EXPECT_EQ(PixelAt(*b, 5, 1), Ramp(5, 1));
  EXPECT_EQ(PixelAt(*b, 3, 3), Ramp(3, 3));
}

TEST(StuckPixels, FirstColumnNeverServes) {
  auto b = Make24(4, 1, Ramp);
  FixStuckPixels(*b, {"2,0", "3,0"});
  EXPECT_EQ(PixelAt(*b, 2, 0), Ramp(1, 0));
  EXPECT_EQ(PixelAt(*b, 3, 0), Ramp(1, 0));
  // Only column 0 is left: nothing qualifies, and the pixels stay.
  auto c = Make24(3, 1, Ramp);
  FixStuckPixels(*c, {"1,0", "2,0"});
  EXPECT_EQ(PixelAt(*c, 1, 0), Ramp(1, 0));
  EXPECT_EQ(PixelAt(*c, 2, 0), Ramp(2, 0));
}

// Planted hot (white) and dead (black) pixels on a smooth picture are
// repaired there and nowhere else.
TEST(StuckPixels, HotPixelFilterRepairsPlantedPixelsOnly) {
  auto smooth = [](int32_t x, int32_t y) { return TBGRPixel{uint8_t(60 + x), uint8_t(80 + y), uint8_t(100 + (x + y) / 2)}; };
  auto b = Make24(40, 30, smooth);
  const std::vector<std::pair<int32_t, int32_t>> hot{{5, 5}, {20, 12}, {0, 0}, {39, 29}}, dead{{30, 7}, {10, 25}};
  for (auto [x, y] : hot) static_cast<TBGRPixel*>(b->ScanLine(y))[x] = {255, 255, 255};
  for (auto [x, y] : dead) static_cast<TBGRPixel*>(b->ScanLine(y))[x] = {0, 0, 0};
  TProgressRec none;
  HotPixelKernel(*b, *b, 38, none, 1, 0, 0, 40, 30, 1, 0);
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 40; ++x) {
      const TBGRPixel want = smooth(x, y), got = PixelAt(*b, x, y);
      bool planted = false;
      for (auto p : hot) planted = planted || (p.first == x && p.second == y);
      for (auto p : dead) planted = planted || (p.first == x && p.second == y);
      if (!planted) {
        ASSERT_EQ(got, want) << x << "," << y;
      } else {
        // A ring pixel: off by at most one step of the ramp in each direction.
        EXPECT_LE(std::abs(got.r - want.r), 2) << x << "," << y;
        EXPECT_LE(std::abs(got.g - want.g), 2) << x << "," << y;
      }
    }
}

// P takes the colour of Q, the last pixel of its ring; Q, alone on black
// except for P, must then still see P's original colour (dissimilar) and be
// repaired too. A kernel reading its own output would find P similar to Q.
TEST(StuckPixels, HotPixelFilterReadsTheOriginal) {
  auto b = Make24(7, 4, [](int32_t, int32_t) { return Gray(0); });
  static_cast<TBGRPixel*>(b->ScanLine(1))[3] = Gray(250);
  static_cast<TBGRPixel*>(b->ScanLine(2))[4] = Gray(100);
  TProgressRec none;
  HotPixelKernel(*b, *b, 20, none, 1, 0, 0, 7, 4, 1, 0);
  EXPECT_EQ(PixelAt(*b, 3, 1), Gray(100));
  EXPECT_EQ(PixelAt(*b, 4, 2), Gray(0));
  // A uniform picture stays as it is.
  auto flat = Make24(5, 5, [](int32_t, int32_t) { return Gray(9); });
  HotPixelKernel(*flat, *flat, 38, none, 1, 0, 0, 5, 5, 2, 0);
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 5; ++x) ASSERT_EQ(PixelAt(*flat, x, y), Gray(9));
}

// The filter looks at the ring of the square of radius R around a pixel,
// clipped to the area; the reference scans the whole square and skips its
// inside, as the filter once did at a cost of R squared a pixel.
TBGRPixel RingReference(const TBitmap& Src, int32_t Tol, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t R,
                        int32_t K, int32_t t, int32_t l) {
  const TBGRPixel c = PixelAt(Src, t, l);
  int32_t similar = 0;
  bool haveOther = false;
  TBGRPixel other = c;
  for (int32_t y = std::max(l - R, Y1); y <= std::min(l + R, Y2 - 1); ++y)
    for (int32_t x = std::max(t - R, X1); x <= std::min(t + R, X2 - 1); ++x) {
      if (y != l - R && y != l + R && x != t - R && x != t + R) continue;
      const TBGRPixel p = PixelAt(Src, x, y);
      if (std::abs(p.r - c.r) < Tol && std::abs(p.g - c.g) < Tol && std::abs(p.b - c.b) < Tol) ++similar;
      else {
        other = p;
        haveOther = true;
      }
    }
  return similar <= K ? (haveOther ? other : c) : c;
}

TEST(StuckPixels, HotPixelFilterMatchesTheWholeSquareScan) {
  // Few levels, so that similar and differing neighbours both occur.
  auto noise = [](int32_t x, int32_t y) {
    const uint32_t h = uint32_t(x * 73856093) ^ uint32_t(y * 19349663);
    return TBGRPixel{uint8_t((h % 4) * 60), uint8_t((h / 4 % 3) * 90), uint8_t((h / 12 % 2) * 200)};
  };
  struct TCase {
    int32_t R, K, Tol, X1, Y1, X2, Y2;
  };
  for (const TCase k : {TCase{0, 0, 38, 0, 0, 23, 17}, TCase{1, 0, 38, 0, 0, 23, 17}, TCase{2, 3, 61, 0, 0, 23, 17},
                        TCase{3, 1, 91, 4, 2, 19, 15}, TCase{7, 5, 61, 0, 0, 23, 17}, TCase{30, 2, 61, 1, 1, 22, 16}})
  {
    const auto src = Make24(23, 17, noise);
    auto out = Make24(23, 17, noise);
    TProgressRec none;
    HotPixelKernel(*src, *out, k.Tol, none, 1, k.X1, k.Y1, k.X2, k.Y2, k.R, k.K);
    for (int32_t y = 0; y < 17; ++y)
      for (int32_t x = 0; x < 23; ++x) {
        const bool inside = x >= k.X1 && x < k.X2 && y >= k.Y1 && y < k.Y2;
        const TBGRPixel want = inside ? RingReference(*src, k.Tol, k.X1, k.Y1, k.X2, k.Y2, k.R, k.K, x, y) : noise(x, y);
        ASSERT_EQ(PixelAt(*out, x, y), want) << "R " << k.R << " K " << k.K << " at " << x << "," << y;
      }
  }
}

TEST(StuckPixels, DarkFrameStopsAtTheMaximum) {
  auto b = Make24(6, 2, [](int32_t x, int32_t y) { return Gray(uint8_t((x + y) % 2 ? 200 : 3)); });
  bool tooMany = true;
  EXPECT_EQ(FindDarkFramePixels(*b, 50, 100, tooMany), (std::vector<std::string>{"1,0", "3,0", "5,0", "0,1", "2,1", "4,1"}));
  EXPECT_FALSE(tooMany);
  EXPECT_EQ(FindDarkFramePixels(*b, 50, 4, tooMany).size(), 4u);
  EXPECT_TRUE(tooMany);
}

}  // namespace
}  // namespace kv
