// Combining two eye pictures into the eight stereo kinds and splitting them again.
#include <gtest/gtest.h>

#include "imaging/processing/stereo.h"
#include "support/bitmap_patterns.h"

namespace kv {
namespace {

using namespace kv::test;

// Distinct colours per eye and position.
TBGRPixel LeftEye(int32_t x, int32_t y) { return {uint8_t(10 + x), uint8_t(20 + y), uint8_t(30 + x + y)}; }
// With LeftEye, gives every eye and position its own colour, so a test can tell which eye and
// which source pixel reached a given output pixel; the sums wrap in uint8_t, which stays harmless
// for the small coordinates used here.
TBGRPixel RightEye(int32_t x, int32_t y) { return {uint8_t(200 - x), uint8_t(150 + y), uint8_t(100 + 2 * x)}; }

// The two eyes differ in size, 8 x 5 against 9 x 6, so the output's size shows which one the
// combining keeps: the tests expect the smaller, 8 x 5.
struct TPair {
  std::unique_ptr<TBitmap> L = Make24(8, 5, LeftEye), R = Make24(9, 6, RightEye);
};

// Builds a fresh pair on each call and combines it with the given kind and right-eye shift Dx, Dy;
// callers own the returned bitmap.
std::unique_ptr<TBitmap> Make(int32_t Kind, int32_t Dx = 0, int32_t Dy = 0) {
  TPair p;
  auto out = std::make_unique<TBitmap>();
  MakeAnaglyph(*p.L, *p.R, *out, Kind, Dx, Dy, 0);
  return out;
}

TEST(Stereo, AnaglyphKindsTakeTheirChannelsFromTheRightEye) {
  // Kinds 0 to 3 are the anaglyph kinds; each output pixel takes red from the left eye and blue
  // and green from the right eye, with one of them dropped depending on the kind.
  for (int32_t kind = 0; kind <= 3; ++kind) {
    SCOPED_TRACE(kind);
    const auto outp = Make(kind);
  const TBitmap& out = *outp;
    ASSERT_EQ(out.Width(), 8);  // the smaller width and height
    ASSERT_EQ(out.Height(), 5);
    for (auto [x, y] : {std::pair{0, 0}, {3, 2}, {7, 4}}) {
      TBGRPixel l = LeftEye(x, y), r = RightEye(x, y);
      if (kind == 3) {
        // Kind 3 first turns both eyes grey with weights of 21, 72 and 7 percent for red, green
        // and blue, using integer division: LeftEye(0,0) has r 30, g 20, b 10, giving (630 + 1440
        // + 70) / 100 = 21.
        const auto grey = [](TBGRPixel p) {
          const uint8_t g = uint8_t((21 * p.r + 72 * p.g + 7 * p.b) / 100);
          return TBGRPixel{g, g, g};
        };
        l = grey(l);
        r = grey(r);
      }
      // Kind 1 zeroes blue and kind 0 zeroes green. At (3,2) for kind 0, RightEye gives blue 197
      // and LeftEye gives red 35, so the pixel expected is blue 197, green 0, red 35.
      const TBGRPixel want{kind == 1 ? uint8_t(0) : r.b, kind == 0 ? uint8_t(0) : r.g, l.r};
      EXPECT_EQ(PixelAt(out, x, y), want) << x << "," << y;
    }
  }
}

TEST(Stereo, SideBySideLayouts) {
  // Parallel puts the eyes side by side at twice the width, 16 = 2 x 8: left in columns 0 to 7,
  // right from column 8.
  const auto parallelp = Make(skParallel);
  const TBitmap& parallel = *parallelp;
  ASSERT_EQ(parallel.Width(), 16);
  EXPECT_EQ(PixelAt(parallel, 2, 3), LeftEye(2, 3));
  EXPECT_EQ(PixelAt(parallel, 8 + 2, 3), RightEye(2, 3));
  // Crossed uses the same layout with the eyes swapped.
  const auto crossedp = Make(skCrossed);
  const TBitmap& crossed = *crossedp;
  ASSERT_EQ(crossed.Width(), 16);
  EXPECT_EQ(PixelAt(crossed, 2, 3), RightEye(2, 3));
  EXPECT_EQ(PixelAt(crossed, 8 + 2, 3), LeftEye(2, 3));
  // Mirror is 26 wide, made of 8 columns of the left eye flipped horizontally, a black gap of 10
  // columns from 8 to 17, then the right eye from column 18.
  const auto mirrorp = Make(skMirror);
  const TBitmap& mirror = *mirrorp;
  ASSERT_EQ(mirror.Width(), 26);
  EXPECT_EQ(PixelAt(mirror, 0, 1), LeftEye(7, 1));  // mirrored
  EXPECT_EQ(PixelAt(mirror, 8, 1), TBGRPixel{});   // the gap
  EXPECT_EQ(PixelAt(mirror, 18, 1), RightEye(0, 1));
  // Shutter keeps the width and interleaves rows: row 0 comes from the right eye, row 1 from the
  // left.
  const auto shutterp = Make(skShutter);
  const TBitmap& shutter = *shutterp;
  EXPECT_EQ(PixelAt(shutter, 4, 0), RightEye(4, 0));
  EXPECT_EQ(PixelAt(shutter, 4, 1), LeftEye(4, 1));
}

TEST(Stereo, ShiftMovesTheRightEyeOverBlack) {
  // Dx 5 moves the right eye five columns right inside its half, so columns 8 to 12 stay black and
  // column 13 shows the right eye's column 0.
  const auto outp = Make(skParallel, 5, 0);
  const TBitmap& out = *outp;
  EXPECT_EQ(PixelAt(out, 8 + 4, 2), TBGRPixel{});
  EXPECT_EQ(PixelAt(out, 8 + 5, 2), RightEye(0, 2));
}

TEST(Stereo, OneRowShutterComesFromTheRightEye) {
  // With a single row, that row is row 0, which the shutter layout takes from the right eye.
  auto l = Make24(4, 1, LeftEye), r = Make24(4, 1, RightEye);
  TBitmap out;
  MakeAnaglyph(*l, *r, out, skShutter, 0, 0, 0);
  EXPECT_EQ(PixelAt(out, 1, 0), RightEye(1, 0));
}

TEST(Stereo, SplittingGivesTheEyesBack) {
  for (int32_t kind : {skParallel, skCrossed, skMirror, skShutter}) {
    SCOPED_TRACE(kind);
    // Both eyes have the same size, so the combined picture loses no columns and the split can be
    // compared pixel by pixel.
    auto l = Make24(12, 6, LeftEye), r = Make24(12, 6, RightEye);
    TBitmap stereo, lc, rc, l2, r2;
    lc.Assign(l.get());
    rc.Assign(r.get());
    MakeAnaglyph(lc, rc, stereo, kind, 0, 0, 0);
    SplitStereoImage(l2, r2, stereo, kind);
    const int32_t w = 12;
    ASSERT_EQ(l2.Width(), w);
    ASSERT_EQ(r2.Width(), w);
    for (int32_t y = 0; y < 6; ++y)
      for (int32_t x = 0; x < w; ++x) {
        // Shutter keeps only half of each eye's rows. Left fills an even row y from row y + 1 and
        // right fills an odd row y from row y - 1; for y = 2, left shows LeftEye row 3 and right
        // shows RightEye row 2.
        if (kind == skShutter) {
          // Each eye has every other row; the rest is its neighbour row.
          EXPECT_EQ(PixelAt(l2, x, y), LeftEye(x, y % 2 ? y : y + 1));
          EXPECT_EQ(PixelAt(r2, x, y), RightEye(x, y % 2 ? y - 1 : y));
        } else {
          ASSERT_EQ(PixelAt(l2, x, y), LeftEye(x, y));
          ASSERT_EQ(PixelAt(r2, x, y), RightEye(x, y));
        }
      }
  }
}

TEST(Stereo, SplittingAnOddWidthSqueezesTheRightHalf) {
  // A parallel picture 9 wide splits into halves of 9 / 2 = 4 columns each. The right half's five
  // source columns, 4 to 8, are squeezed into four, with column 0 taken from source column 4 and
  // column 3 from source column 7.
  auto s = Make24(9, 2, LeftEye);
  TBitmap l, r;
  SplitStereoImage(l, r, *s, skParallel);
  EXPECT_EQ(l.Width(), 4);
  EXPECT_EQ(r.Width(), 4);  // five columns into four
  EXPECT_EQ(PixelAt(r, 0, 0), LeftEye(4, 0));
  EXPECT_EQ(PixelAt(r, 3, 0), LeftEye(7, 0));
}

TEST(Stereo, AnaglyphSplitKeepsTheChannels) {
  // Splitting an anaglyph keeps one channel per eye. Red-blue gives the left eye only red and the
  // right eye only blue, while monochrome spreads red over the left eye and green over the right
  // eye as grey.
  auto s = Make24(3, 2, RightEye);
  TBitmap l, r;
  SplitStereoImage(l, r, *s, skRedBlue);
  EXPECT_EQ(PixelAt(l, 1, 1), (TBGRPixel{0, 0, RightEye(1, 1).r}));
  EXPECT_EQ(PixelAt(r, 1, 1), (TBGRPixel{RightEye(1, 1).b, 0, 0}));
  SplitStereoImage(l, r, *s, skMonochrome);
  const uint8_t red = RightEye(2, 0).r, green = RightEye(2, 0).g;
  EXPECT_EQ(PixelAt(l, 2, 0), (TBGRPixel{red, red, red}));
  EXPECT_EQ(PixelAt(r, 2, 0), (TBGRPixel{green, green, green}));
}

}  // namespace
}  // namespace kv
