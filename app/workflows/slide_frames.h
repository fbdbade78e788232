// The arithmetic of a slide show, kept apart from its window: where a picture
// goes on the canvas, which picture comes next, and the row-by-row transition
// effects between two canvases.
#pragma once
#include <cstdint>
#include <string_view>

namespace kv {

class TBitmap;

// The numbers of a show line the player and the wallpaper changer compute
// with, each held to a range where that arithmetic stays sound, whatever a
// "show.ini" or "wallp.ini" holds.
struct TSlideNumbers {
  int32_t Imagesizemode = 0;  // 0..2
  int32_t Anchor = 0;         // -1..15
  int32_t Filter = 0;         // 0..6
  int32_t Soundmode = 0;      // 0..2
  int32_t Canvasmode = 0;     // 0..2
  int32_t CanvasWidth = 400, CanvasHeight = 400;  // 1..kMaxSlideCanvas
  int32_t EffectsMs = 2000;   // 0 (no animation) to 1000000 s
  // Seconds until the next picture; 0 or less: only on request. The player's
  // wait and the changer's timer read it with different defaults.
  double Interval = -1;
};
// A canvas side, whatever a show file or a stored setting says: beyond any
// one screen, and small enough that the few canvases a show keeps (shown,
// composed, old, resampled) stay within memory.
inline constexpr int32_t kMaxSlideCanvas = 8192;
inline constexpr double kMaxSlideSeconds = 1000000;
TSlideNumbers ReadSlideNumbers(std::string_view Line, double IntervalDefault = -1);
// Holds a wanted canvas of W x H to what the screen of ScreenW x ScreenH
// shows (a side of 0 or less: not known) and to kMaxSlideCanvas; at least 1.
void HoldSlideCanvas(int32_t ScreenW, int32_t ScreenH, int32_t& W, int32_t& H);
// Seconds as whole milliseconds; the seconds are held as ReadSlideNumbers holds them.
int64_t SlideMilliseconds(double Seconds);

struct TShownRect {
  int32_t Width = 0, Height = 0;
  double X = 0, Y = 0;
};

// The shown size of a picture on a view: mode 0 its own size, 1 fit inside
// keeping the aspect, 2 fill keeping the aspect; a zero divisor gives the view's size.
void FitShownSize(int32_t Mode, int32_t ViewW, int32_t ViewH, int32_t PicW, int32_t PicH, int32_t& W, int32_t& H);
// The place of a W x H picture on the view: centred, moved by the anchor
// bits (1 bottom, 2 top, 4 right, 8 left); -1 puts it at the top-left corner.
TShownRect PlaceShown(int32_t Anchor, int32_t ViewW, int32_t ViewH, int32_t W, int32_t H);

int32_t NextSlideIndex(int32_t Index, int32_t Count, bool Forever);
int32_t PrevSlideIndex(int32_t Index, int32_t Count, bool Forever);

inline constexpr int32_t kRowEffectCount = 13;
inline constexpr int32_t kSlideEffectCount = 25;  // the row effects and twelve of the view's engine

// One frame of row effect Effect (0..12) at progress P (0..255): Shown gets
// rows composed from New and Old. All three are pf24bit of one size.
void ComposeRowEffect(int32_t Effect, uint8_t P, const TBitmap& New, const TBitmap& Old, TBitmap& Shown);

}  // namespace kv
