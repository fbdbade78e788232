/*
 * Combines a left and a right 24-bit picture into one stereo picture, and splits such a picture
 * back into two. The supported layouts are colour anaglyphs, side-by-side (parallel, crossed,
 * mirror with a gap) and row-interlaced (shutter). Both entry points work only through the
 * black-filled frames of MakeBlack and the clipped copies of DrawAt and StretchColumns.
 * MakeAnaglyph changes Left and Right in place (greying, rotating, shifting, mirroring), so
 * callers that still need the originals must pass copies.
 */
#include "imaging/processing/stereo.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/model/pixel.h"
#include "imaging/processing/rotate.h"
#include "platform/graphics/bitmap.h"

namespace kv {

namespace {


// A pf24bit picture of W x H, all black; never narrower or lower than one
// pixel, so that the halves of a picture one pixel wide are pictures too.
void MakeBlack(TBitmap& B, int32_t W, int32_t H) {
  B.SetPixelFormat(pf24bit);
  B.SetSize(std::max(W, 1), std::max(H, 1));
  for (int32_t y = 0; y < B.Height(); ++y) std::memset(B.ScanLine(y), 0, size_t(B.Width()) * 3);
}

// Draws Source with its top-left corner at (X, Y) into Target, clipped.
void DrawAt(TBitmap& Target, const TBitmap& Source, int32_t X, int32_t Y) {
  // x0..x1 are the target columns that overlap; the matching source column is x0 - X. Example: X =
  // -3, source 10 wide, target 5 wide gives x0 = 0 and x1 = 5, so source columns 3..7 are copied.
  const int32_t x0 = std::max(X, 0), x1 = std::min(X + Source.Width(), Target.Width());
  if (x0 >= x1) return;
  for (int32_t ty = std::max(Y, 0); ty < std::min(Y + Source.Height(), Target.Height()); ++ty)
    std::memcpy(Row24(Target, ty) + x0, Row24(Source, ty - Y) + (x0 - X), size_t(x1 - x0) * 3);
}

// Target becomes Source's top-left W x H part, black where Source is smaller.
void CopyResized(TBitmap& Target, const TBitmap& Source, int32_t W, int32_t H) {
  MakeBlack(Target, W, H);
  DrawAt(Target, Source, 0, 0);
}

// Sets all three channels of each pixel to its GrayLevel.
void Grey(TBitmap& B) {
  for (int32_t y = 0; y < B.Height(); ++y) {
    TBGRPixel* r = Row24(B, y);
    for (int32_t x = 0; x < B.Width(); ++x) {
      const uint8_t g = GrayLevel(r[x]);
      r[x] = {g, g, g};
    }
  }
}

// Reverses each row, mirroring the picture left to right.
void Mirror(TBitmap& B) {
  for (int32_t y = 0; y < B.Height(); ++y) std::reverse(Row24(B, y), Row24(B, y) + B.Width());
}

// Columns From .. From + Count - 1 of Source stretched (nearest pixel) into W x H.
// A half without columns of its own takes the last column.
void StretchColumns(TBitmap& Target, const TBitmap& Source, int32_t From, int32_t Count, int32_t W) {
  const int32_t h = Source.Height();
  W = std::max(W, 1);
  MakeBlack(Target, W, h);
  if (Source.Width() <= 0 || h <= 0) return;
  // A start past the last column moves onto the last column, and an empty or negative count
  // becomes one column, which then fills every target column.
  if (Count <= 0 || From >= Source.Width()) {
    From = std::min(From, Source.Width() - 1);
    Count = 1;
  }
  Count = std::min(Count, Source.Width() - From);
  std::vector<int32_t> map(static_cast<size_t>(W));
  // Nearest-pixel map. Example: From 3, Count 4, W 3 gives x * 4 / 3 = 0, 1, 2, so source columns
  // 3, 4, 5.
  for (int32_t x = 0; x < W; ++x) map[size_t(x)] = From + int32_t(int64_t(x) * Count / W);
  for (int32_t y = 0; y < h; ++y) {
    const TBGRPixel* s = Row24(Source, y);
    TBGRPixel* t = Row24(Target, y);
    for (int32_t x = 0; x < W; ++x) t[x] = s[map[size_t(x)]];
  }
}

}  // namespace

// Silently does nothing unless both inputs are pf24bit. w and h are taken before Right is rotated
// or shifted, so every layout uses the smaller of the two original sizes.
void MakeAnaglyph(TBitmap& Left, TBitmap& Right, TBitmap& Output, int32_t Kind, int32_t Dx, int32_t Dy, int32_t Dr) {
  if (Left.PixelFormat() != pf24bit || Right.PixelFormat() != pf24bit) return;
  const int32_t w = std::min(Left.Width(), Right.Width());
  const int32_t h = std::min(Left.Height(), Right.Height());
  if (Kind == skMonochrome) {
    Grey(Left);
    Grey(Right);
  }
  // Right is shifted after rotating; the parts uncovered by the shift stay black.
  if (Dr != 0) RotateBitmap(Right, Dr, true, TColor(0), nullptr, nullptr);
  if (Dx != 0 || Dy != 0) {
    TBitmap moved;
    MakeBlack(moved, Right.Width(), Right.Height());
    DrawAt(moved, Right, Dx, Dy);
    Right.TakeOver(moved);
  }
  switch (Kind) {
    case skRedBlue:
    case skRedGreen:
    case skRedCyanColour:
    case skMonochrome: {
      // An Output already pf24bit and w x h is reused. The channels a kind does not write (green
      // for red-blue, blue for red-green) then keep Output's previous values rather than black.
      if (Output.PixelFormat() != pf24bit || Output.Width() != w || Output.Height() != h) MakeBlack(Output, w, h);
      for (int32_t y = 0; y < h; ++y) {
        const TBGRPixel* l = Row24(Left, y);
        const TBGRPixel* r = Row24(Right, y);
        TBGRPixel* o = Row24(Output, y);
        for (int32_t x = 0; x < w; ++x) {
          o[x].r = l[x].r;
          if (Kind != skRedGreen) o[x].b = r[x].b;
          if (Kind != skRedBlue) o[x].g = r[x].g;
        }
      }
      break;
    }
    case skParallel:
      CopyResized(Output, Left, 2 * w, h);
      DrawAt(Output, Right, w, 0);
      break;
    case skCrossed:
      CopyResized(Output, Right, 2 * w, h);
      DrawAt(Output, Left, w, 0);
      break;
    case skMirror:
      Mirror(Left);
      CopyResized(Output, Left, 2 * w + kStereoMirrorGap, h);
      DrawAt(Output, Right, w + kStereoMirrorGap, 0);
      break;
    case skShutter:
      MakeBlack(Output, w, h);
      // Odd rows come from Left and even rows from Right.
      for (int32_t y = 0; y < h; ++y)
        std::memcpy(Row24(Output, y), Row24(y % 2 == 1 ? Left : Right, y), size_t(w) * 3);
      break;
    default: break;
  }
}

void SplitStereoImage(TBitmap& Left, TBitmap& Right, const TBitmap& Stereo, int32_t Kind) {
  if (Stereo.PixelFormat() != pf24bit) return;
  // a is the left half's width; with an odd W the right part has one column more. For example, W =
  // 7 gives a = 3 and 4 right columns.
  const int32_t W = Stereo.Width(), H = Stereo.Height(), a = W / 2;
  switch (Kind) {
    case skRedBlue:
    case skRedGreen:
    case skRedCyanColour:
      MakeBlack(Left, W, H);
      MakeBlack(Right, W, H);
      for (int32_t y = 0; y < H; ++y) {
        const TBGRPixel* s = Row24(Stereo, y);
        TBGRPixel* l = Row24(Left, y);
        TBGRPixel* r = Row24(Right, y);
        for (int32_t x = 0; x < W; ++x) {
          l[x].r = s[x].r;
          if (Kind != skRedBlue) r[x].g = s[x].g;
          if (Kind != skRedGreen) r[x].b = s[x].b;
        }
      }
      break;
    case skMonochrome:
      MakeBlack(Left, W, H);
      MakeBlack(Right, W, H);
      for (int32_t y = 0; y < H; ++y) {
        const TBGRPixel* s = Row24(Stereo, y);
        TBGRPixel* l = Row24(Left, y);
        TBGRPixel* r = Row24(Right, y);
        for (int32_t x = 0; x < W; ++x) {
          l[x] = {s[x].r, s[x].r, s[x].r};
          r[x] = {s[x].g, s[x].g, s[x].g};
        }
      }
      break;
    case skParallel:
      CopyResized(Left, Stereo, a, H);
      // The right part is squeezed to the left half's width. For W = 7 its 4 columns map onto 3,
      // and column 6 is dropped.
      StretchColumns(Right, Stereo, a, W - a, a);
      break;
    case skCrossed:
      CopyResized(Right, Stereo, a, H);
      StretchColumns(Left, Stereo, a, W - a, a);
      break;
    case skMirror: {
      // Columns a-5 .. a+4 around the middle belong to neither picture. Both halves are half = a -
      // 5 wide, and Left is mirrored back.
      const int32_t half = std::max(a - 5, 0);
      CopyResized(Left, Stereo, half, H);
      Mirror(Left);
      StretchColumns(Right, Stereo, a + 5, std::max(W - (a + 5), 0), half);
      break;
    }
    case skShutter:
      MakeBlack(Left, W, H);
      MakeBlack(Right, W, H);
      for (int32_t y = 0; y < H; ++y) {
        // Left takes odd rows and Right even rows, each row repeated over its pair. For H = 3,
        // Left gets rows 1, 1, 1 and Right rows 0, 0, 2. For H = 1, ly becomes -1 and Left stays
        // black.
        int32_t ly = y % 2 == 1 ? y : y + 1;
        if (ly >= H) ly = y - 1;
        const int32_t ry = y % 2 == 0 ? y : y - 1;
        if (ly >= 0) std::memcpy(Row24(Left, y), Row24(Stereo, ly), size_t(W) * 3);
        if (ry >= 0) std::memcpy(Row24(Right, y), Row24(Stereo, ry), size_t(W) * 3);
      }
      break;
    default: break;
  }
}

}  // namespace kv
