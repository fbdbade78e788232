/*
 * Computes the numbers and pixels of a slide show without any window. ReadSlideNumbers turns a
 * show line into values held to safe ranges. HoldSlideCanvas, FitShownSize and PlaceShown size and
 * position a picture on the view. The index helpers step through the list, and ComposeRowEffect
 * paints one transition frame row by row from two equal-sized pf24bit bitmaps. No function keeps
 * state between calls.
 */
#include "app/workflows/slide_frames.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/params/param_strings.h"
#include "platform/graphics/bitmap.h"
#include "platform/rtl/pascal_math.h"

namespace kv {

TSlideNumbers ReadSlideNumbers(std::string_view Line, double IntervalDefault) {
  TSlideNumbers n;
  // Each key falls back to its default when absent and is clamped to its range, so nothing a
  // settings file holds reaches the arithmetic unheld.
  n.Imagesizemode = ReadParamIntIn(Line, "Imagesizemode", 0, 0, 2);
  n.Anchor = ReadParamIntIn(Line, "Anchor", 0, -1, 15);
  n.Filter = ReadParamIntIn(Line, "Filter", 0, 0, 6);
  n.Soundmode = ReadParamIntIn(Line, "Soundmode", 0, 0, 2);
  n.Canvasmode = ReadParamIntIn(Line, "Canvasmode", 0, 0, 2);
  n.CanvasWidth = ReadParamIntIn(Line, "Canvasmode2width", 400, 1, kMaxSlideCanvas);
  n.CanvasHeight = ReadParamIntIn(Line, "Canvasmode2height", 400, 1, kMaxSlideCanvas);
  // EffectsTime is read in whole seconds; capping it at kMaxSlideSeconds keeps 1000000 * 1000 =
  // 1e9 inside int32_t.
  n.EffectsMs = ReadParamIntIn(Line, "EffectsTime", 2, 0, int32_t(kMaxSlideSeconds)) * 1000;
  n.Interval = ReadParamFloatIn(Line, "Interval", IntervalDefault, -1, kMaxSlideSeconds);
  return n;
}

void HoldSlideCanvas(int32_t ScreenW, int32_t ScreenH, int32_t& W, int32_t& H) {
  const auto hold = [](int32_t Screen, int32_t& Side) {
    // The bound is the screen side capped to kMaxSlideCanvas, or kMaxSlideCanvas when the screen
    // is unknown, and never below 1. Example: screen 1920 and W 5000 give 1920; screen 0 and W
    // 10000 give 8192.
    Side = std::clamp(Side, 1, Screen > 0 ? std::min(Screen, kMaxSlideCanvas) : kMaxSlideCanvas);
  };
  hold(ScreenW, W);
  hold(ScreenH, H);
}

int64_t SlideMilliseconds(double Seconds) {
  // NaN and infinity would not survive clamp and rounding, so they give 0.
  if (!std::isfinite(Seconds)) return 0;
  return Round(std::clamp(Seconds, -kMaxSlideSeconds, kMaxSlideSeconds) * 1000);
}

void FitShownSize(int32_t Mode, int32_t ViewW, int32_t ViewH, int32_t PicW, int32_t PicH, int32_t& W, int32_t& H) {
  W = PicW;
  H = PicH;
  if (Mode != 1 && Mode != 2) return;
  if (PicW <= 0 || PicH <= 0) {
    W = ViewW;
    H = ViewH;
    return;
  }
  // Compares the aspects in 64 bits without dividing; a >= b means the picture is relatively wider
  // than the view. Example: view 800x600, picture 1600x900 give a 960000 and b 720000.
  const int64_t a = int64_t(ViewH) * PicW, b = int64_t(ViewW) * PicH;
  // Fit scales by the relatively wider side and fill by the narrower one. In the example, mode 1
  // gives 800x450, and mode 2 gives H 600 and W round(600*1600/900) = 1067.
  const bool byWidth = Mode == 1 ? a >= b : a <= b;
  if (byWidth) {
    W = ViewW;
    H = int32_t(Round(double(ViewW) * PicH / PicW));
  } else {
    H = ViewH;
    W = int32_t(Round(double(ViewH) * PicW / PicH));
  }
}

TShownRect PlaceShown(int32_t Anchor, int32_t ViewW, int32_t ViewH, int32_t W, int32_t H) {
  // The centred offsets may be fractional, or negative when the picture is larger than the view.
  TShownRect r{W, H, (ViewW - W) / 2.0, (ViewH - H) / 2.0};
  if (Anchor == -1) {
    r.X = r.Y = 0;
    return r;
  }
  if (Anchor & 1) r.Y = ViewH - H;
  // Top is tested after bottom and left after right, so with both bits of a pair set the later one
  // wins. Anchor 5 gives the bottom-right corner.
  if (Anchor & 2) r.Y = 0;
  if (Anchor & 4) r.X = ViewW - W;
  if (Anchor & 8) r.X = 0;
  return r;
}

int32_t NextSlideIndex(int32_t Index, int32_t Count, bool Forever) {
  if (Count <= 0) return 0;
  // Without Forever the index stops at Count - 1; with it, index 4 of 5 wraps to 0.
  return Forever ? (Index + 1) % Count : std::min(Index + 1, Count - 1);
}

int32_t PrevSlideIndex(int32_t Index, int32_t Count, bool Forever) {
  if (Count <= 0) return 0;
  // Adding Count before the modulo wraps index 0 to Count - 1 instead of a negative value.
  return Forever ? (Index + Count - 1) % Count : std::max(Index - 1, 0);
}

namespace {

inline const uint8_t* Row(const TBitmap& B, int32_t Y) { return static_cast<const uint8_t*>(B.ScanLine(Y)); }
inline uint8_t* Row(TBitmap& B, int32_t Y) { return static_cast<uint8_t*>(B.ScanLine(Y)); }

// Copies Count pixels; a count outside the row copies what fits.
inline void CopyPixels(uint8_t* Dst, int32_t DstX, const uint8_t* Src, int32_t SrcX, int32_t Count, int32_t Width) {
  // A negative start skips that many source pixels and shortens the count. Example: DstX -2, SrcX
  // 0, Count 5 become 0, 2 and 3.
  if (DstX < 0) {
    SrcX -= DstX;
    Count += DstX;
    DstX = 0;
  }
  if (SrcX < 0) {
    DstX -= SrcX;
    Count += SrcX;
    SrcX = 0;
  }
  Count = std::min({Count, Width - DstX, Width - SrcX});
  if (Count > 0) std::memmove(Dst + size_t(DstX) * 3, Src + size_t(SrcX) * 3, size_t(Count) * 3);
}

}  // namespace

void ComposeRowEffect(int32_t Effect, uint8_t P, const TBitmap& New, const TBitmap& Old, TBitmap& Shown) {
  const int32_t w = Shown.Width(), h = Shown.Height();
  // On any size mismatch Shown is left as it was.
  if (w <= 0 || h <= 0 || New.Width() != w || Old.Width() != w || New.Height() != h || Old.Height() != h) return;
  const int32_t p = P;
  // n and r are the progress in pixels across and down. Example: w 800 at P 128 gives n =
  // 799*128/256 = 399.
  const int32_t n = (w - 1) * p / 256;
  const int32_t r = (h - 1) * p / 256;
  const int32_t bytes = w * 3;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* nw = Row(New, y);
    const uint8_t* od = Row(Old, y);
    uint8_t* sh = Row(Shown, y);
    switch (Effect) {
      case 0:
        for (int32_t i = 0; i < bytes; ++i)
          sh[i] = p <= 128 ? uint8_t(od[i] * (256 - 2 * p) / 256) : uint8_t(nw[i] * (2 * p - 256) / 256);
        break;
      case 1:
        for (int32_t i = 0; i < bytes; ++i)
          sh[i] = p <= 128 ? uint8_t(od[i] + (255 - od[i]) * 2 * p / 256)
                           : uint8_t(nw[i] + (255 - nw[i]) * (512 - 2 * p) / 256);
        break;
      case 2:
        // Cross-fade in int arithmetic, so od - nw may be negative; P 0 shows almost only Old and
        // P 255 mostly New.
        for (int32_t i = 0; i < bytes; ++i) sh[i] = uint8_t(nw[i] + (od[i] - nw[i]) * (255 - p) / 256);
        break;
      case 3:
        std::memcpy(sh, od, size_t(bytes));
        // New's rightmost n pixels appear at the left edge, so the new picture slides in from the
        // left.
        CopyPixels(sh, 0, nw, w - n, n, w);
        break;
      case 4:
        std::memcpy(sh, od, size_t(bytes));
        CopyPixels(sh, w - n - 1, nw, 0, n, w);
        break;
      case 5: {
        std::memcpy(sh, od, size_t(bytes));
        // Lower rows take fewer new pixels, which gives a diagonal edge.
        const int32_t count = std::min(2 * std::max(n, r) - y, w - 1);
        if (count > 0) CopyPixels(sh, 0, nw, 0, count, w);
        break;
      }
      case 6:
        if (y < r / 2 || y >= h - r / 2) {
          std::memcpy(sh, nw, size_t(bytes));
        } else {
          std::memcpy(sh, od, size_t(bytes));
          CopyPixels(sh, 0, nw, 0, n / 2, w);
          CopyPixels(sh, w - n / 2, nw, w - n / 2, n / 2, w);
        }
        break;
      case 7:
        // Rows below r all repeat New's row r, so the new picture unrolls downward.
        std::memcpy(sh, Row(New, std::min(y, r)), size_t(bytes));
        break;
      case 8: {
        const int32_t start = (w - n) / 2;
        CopyPixels(sh, 0, od, n / 2, start, w);
        CopyPixels(sh, start + n, od, start + n - n / 2, w - start - n, w);
        CopyPixels(sh, start, nw, start, n, w);
        break;
      }
      case 9:
        std::memcpy(sh, od, size_t(bytes));
        if (y % 12 < 6)
          CopyPixels(sh, w - n, nw, w - n, n, w);
        else
          CopyPixels(sh, 0, nw, 0, n, w);
        break;
      case 10:
        CopyPixels(sh, 0, od, n, w - n, w);
        CopyPixels(sh, w - n, nw, 0, n, w);
        break;
      case 11: {
        const bool first = p < 128;
        const TBitmap& src = first ? Old : New;
        // The block size grows from 1 to 32 on Old during the first half, then shrinks on New. It
        // is capped so that a block fits the bitmap.
        const int32_t b = std::min({(first ? p : 255 - p) / 4, h - 1, w - 1}) + 1;
        const int32_t mid = h / 2;
        int32_t d = y - mid;
        // Example: b 4, mid 50 and y 47 give d -3, which floors to -4, so row 46 is sampled.
        d = (d >= 0 ? d / b : -((-d + b - 1) / b)) * b;  // floor to the grid around the middle row
        const uint8_t* s = Row(src, std::clamp(mid + d, 0, h - 1));
        for (int32_t x = 0; x < w; ++x) {
          const int32_t sx = x / b * b;
          std::memcpy(sh + size_t(x) * 3, s + size_t(sx) * 3, 3);
        }
        break;
      }
      case 12:
        // In each band of 8 rows, the first P/32 rows come from New; P 128 gives 4.
        std::memcpy(sh, y % 8 < p / 32 ? nw : od, size_t(bytes));
        break;
      default:
        // Effects outside 0..12 show New at once.
        std::memcpy(sh, nw, size_t(bytes));
        break;
    }
  }
}

}  // namespace kv
