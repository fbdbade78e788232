// The slider: pictures, ruler building, value and position, steps, ticks, painting.
#include "components/controls/kv_slider.h"

#include <algorithm>
#include <cmath>

#include "components/draw_utils.h"
#include "platform/rtl/pascal_math.h"
#include "platform/rtl/strings.h"
#include "platform/ui/forms.h"

namespace kv {

namespace {

constexpr int32_t kInset = 6;             // the ruler starts this far inside the client area
constexpr uint32_t kRepeatMs = 400;       // page steps repeat at this period while held
constexpr int32_t kTickSpacing = 4;       // ticks at least this far apart
// A colour key. Thumb pixels in this colour are skipped by transparent drawing, leaving the area
// around the pointed end clear.
constexpr TColor kSeeThrough = TColor(RGB(255, 0, 255));

// Fills R of B with a solid brush of C.
void Fill(TBitmap& B, const TRect& R, TColor C) {
  B.Canvas().Brush().SetStyle(bsSolid);
  B.Canvas().Brush().SetColor(C);
  B.Canvas().FillRect(R);
}

// A raised (or, pressed, a flat dark-faced) thumb of W x H at X, with a
// pointed end towards the ruler's ticks.
void DrawThumb(TBitmap& B, int32_t X, int32_t W, int32_t H, bool Vertical, bool Pressed) {
  const TColor face = Pressed ? clBtnShadow : clBtnFace;
  auto px = [&](int32_t u, int32_t v, TColor c) {
    const TColor rgb = TColor(ColorToRGB(c));  // system colours as the screen shows them now
    if (Vertical) B.SetPixelColor(X + v, u, rgb);
    else B.SetPixelColor(X + u, v, rgb);
  };
  // u runs across the thumb (W), v along its length (H) towards the point.
  const int32_t body = H - W / 2;
  for (int32_t v = 0; v < H; ++v)
    for (int32_t u = 0; u < W; ++u) {
      const int32_t inset = v < body ? 0 : v - body + 1;
      if (u < inset || u >= W - inset) continue;
      const bool light = u == inset || v == 0;
      const bool dark = u == W - inset - 1 || v == H - 1;
      px(u, v, dark ? clBtnText : light && !Pressed ? clBtnHighlight : face);
    }
}

}  // namespace

// The built-in pictures. A thumb holds its normal and pressed states side by side along x: 22x20
// horizontal, 40x11 vertical. A ruler is a 20-pixel length of groove 6 pixels across.
std::unique_ptr<TBitmap> MakeSliderImage(TSliderImage Index) {
  auto b = std::make_unique<TBitmap>(1, 1, pf24bit);
  switch (Index) {
    case siHThumb:
    case siVThumb: {
      const bool vert = Index == siVThumb;
      const int32_t w = 11, h = 20;
      b->SetSize(vert ? 2 * h : 2 * w, vert ? w : h);
      Fill(*b, TRect{0, 0, b->Width(), b->Height()}, kSeeThrough);
      b->SetTransparentColor(kSeeThrough);
      if (vert) {
        DrawThumb(*b, 0, w, h, true, false);
        DrawThumb(*b, h, w, h, true, true);
      } else {
        DrawThumb(*b, 0, w, h, false, false);
        DrawThumb(*b, w, w, h, false, true);
      }
      break;
    }
    case siHRuler:
    case siVRuler: {
      const bool vert = Index == siVRuler;
      const int32_t len = 20, across = 6;
      b->SetSize(vert ? across : len, vert ? len : across);
      b->SetTransparentColor(kSeeThrough);  // nothing of the groove is see-through
      Fill(*b, TRect{0, 0, b->Width(), b->Height()}, clBtnFace);
      // A sunken groove: shadow above and left, highlight below and right, dark inside.
      for (int32_t a = 0; a < len; ++a)
        for (int32_t c = 0; c < across; ++c) {
          TColor col = clWindow;
          if (c == 0 || a == 0) col = clBtnShadow;
          else if (c == 1 || a == 1) col = clBtnText;
          else if (c == across - 1 || a == len - 1) col = clBtnHighlight;
          else if (c == across - 2 || a == len - 2) col = clBtnFace;
          if (vert) b->SetPixelColor(c, a, TColor(ColorToRGB(col)));
          else b->SetPixelColor(a, c, TColor(ColorToRGB(col)));
        }
      break;
    }
  }
  return b;
}

TKvCustomSlider::TKvCustomSlider(TComponent* AOwner) : TCustomControl(AOwner) {
  FControlStyle = TControlStyle{csCaptureMouse, csClickEvents, csOpaque, csDoubleClicks};
  FWidth = 150;
  FHeight = 40;
  FTabStop = true;
  FColor = clBtnFace;
  // All four default pictures exist from the start, so ThumbImage and RulerImage never meet an
  // empty slot.
  for (int32_t i = 0; i < 4; ++i) FImages[i] = MakeSliderImage(TSliderImage(i));
  // The timer stays off until a page step begins and then repeats RepeatStep every kRepeatMs.
  FTimer = new TTimer(this);
  FTimer->SetEnabled(false);
  FTimer->SetInterval(kRepeatMs);
  FTimer->SetOnTimer([this](TObject*) { RepeatStep(); });
  BuildRuler();
  PlaceThumb();
}

TKvCustomSlider::~TKvCustomSlider() { Destroying(); }

const TBitmap& TKvCustomSlider::ThumbImage() const {
  return *FImages[FOrientation == soHorizontal ? siHThumb : siVThumb];
}

const TBitmap& TKvCustomSlider::RulerImage() const {
  return *FImages[FOrientation == soHorizontal ? siHRuler : siVRuler];
}

int32_t TKvCustomSlider::ThumbWidth() const {
  // The states sit side by side, in either orientation.
  return ThumbImage().Width() / std::max(FNumThumbStates, 1);
}

int32_t TKvCustomSlider::ThumbHeight() const { return ThumbImage().Height(); }

// How far the thumb's leading edge can travel: ruler length minus thumb size. Example: width 150
// gives a ruler of 138, and with an 11-pixel thumb the range is 127.
int32_t TKvCustomSlider::RangeLength() const {
  return FOrientation == soHorizontal ? FRuler.Width() - ThumbWidth() : FRuler.Height() - ThumbHeight();
}

TRect TKvCustomSlider::RulerRect() const {
  if (FOrientation == soHorizontal) {
    const int32_t top = (ClientHeight() - FRuler.Height()) / 2;
    return TRect{kInset, top, kInset + FRuler.Width(), top + FRuler.Height()};
  }
  const int32_t left = (ClientWidth() - FRuler.Width()) / 2;
  return TRect{left, kInset, left + FRuler.Width(), kInset + FRuler.Height()};
}

// Maps linearly from value to pixel, with the span in 64 bits so that Max - Min cannot overflow.
// Example: range 0..100 over 127 pixels puts 50 at 6 + 64 = 70. A zero span puts the thumb at the
// start.
int32_t TKvCustomSlider::ValueToPosition(int32_t AValue) const {
  const int32_t len = std::max(RangeLength(), 0);
  const int64_t span = int64_t(FMaxValue) - FMinValue;
  const int32_t offset = span > 0 ? Round32(double(len) * double(int64_t(AValue) - FMinValue) / double(span)) : 0;
  if (FOrientation == soHorizontal) return kInset + offset;
  // Vertical sliders count from the bottom.
  return RulerRect().Bottom - offset - ThumbHeight();
}

// The reverse of ValueToPosition. Unless soSmooth is set, it snaps to a multiple of Increment
// counted from MinValue, then clamps. Example: along 80 over 127 pixels gives 63, which snaps to
// 60 with Increment 10.
int32_t TKvCustomSlider::PositionToValue(int32_t Position) const {
  const int32_t len = RangeLength();
  const int64_t span = int64_t(FMaxValue) - FMinValue;
  if (len <= 0 || span <= 0) return FMinValue;
  const int32_t along = FOrientation == soHorizontal ? Position - kInset : RulerRect().Bottom - ThumbHeight() - Position;
  int64_t v = Round(double(along) * double(span) / double(len));
  if (!FOptions.Contains(soSmooth) && FIncrement > 0) v = Round(double(v) / FIncrement) * FIncrement;
  return int32_t(std::clamp<int64_t>(v + FMinValue, FMinValue, FMaxValue));
}

// Stretches the ruler picture to the client length minus both insets. The first e pixels are
// copied once, then the middle is repeated, then the last e pixels are copied.
void TKvCustomSlider::BuildRuler() {
  TBitmap& pic = *FImages[FOrientation == soHorizontal ? siHRuler : siVRuler];
  const bool horz = FOrientation == soHorizontal;
  const int32_t along = std::max((horz ? ClientWidth() : ClientHeight()) - 2 * kInset, 0);
  const int32_t across = horz ? pic.Height() : pic.Width();
  const int32_t picLen = horz ? pic.Width() : pic.Height();
  FRuler.SetSize(horz ? along : across, horz ? across : along);
  if (along == 0 || across == 0 || picLen == 0) return;
  FRuler.SetTransparentColor(pic.TransparentColor());
  Fill(FRuler, TRect{0, 0, FRuler.Width(), FRuler.Height()}, pic.TransparentColor());
  // Capped at half the picture so the head and tail come from parts that do not overlap. Example:
  // picture 20 with EdgeSize 2 gives a middle of 16; a length of 138 takes eight full middles and
  // then 6 pixels, up to 136, and the tail fills 136..138.
  const int32_t e = std::clamp(FEdgeSize, 0, picLen / 2);
  const int32_t mid = picLen - 2 * e;
  auto copy = [&](int32_t Dst, int32_t Src, int32_t N) {
    if (N <= 0) return;
    const TRect d = horz ? TRect{Dst, 0, Dst + N, across} : TRect{0, Dst, across, Dst + N};
    const TRect s = horz ? TRect{Src, 0, Src + N, across} : TRect{0, Src, across, Src + N};
    FRuler.Canvas().CopyRect(d, pic.Canvas(), s);
  };
  copy(0, 0, std::min(e, along));
  int32_t pos = e;
  // The middle repeats; the last copy is cut to what is left before the far edge.
  while (mid > 0 && pos < along - e) {
    const int32_t n = std::min(mid, along - e - pos);
    copy(pos, e, n);
    pos += n;
  }
  // When the ruler is shorter than one edge, only the clipped head is copied.
  if (along >= e) copy(along - e, picLen - e, e);
}

// Centres the thumb across the ruler at the pixel of FValue, so it must run again after any change
// to value, range, ruler or thumb size.
void TKvCustomSlider::PlaceThumb() {
  const TRect ruler = RulerRect();
  const int32_t w = ThumbWidth(), h = ThumbHeight();
  const int32_t pos = ValueToPosition(FValue);
  if (FOrientation == soHorizontal) {
    const int32_t top = ruler.Top + (ruler.Height() - h) / 2;
    FThumbRect = TRect{pos, top, pos + w, top + h};
  } else {
    const int32_t left = ruler.Left + (ruler.Width() - w) / 2;
    FThumbRect = TRect{left, pos, left + w, pos + h};
  }
  Invalidate();
}

void TKvCustomSlider::SetMinValue(int32_t Value) {
  if (Value == FMinValue) return;
  FMinValue = Value;
  // SetValue clamps the old value to the new range, and may fire OnChange.
  SetValue(FValue);
  PlaceThumb();
}

void TKvCustomSlider::SetMaxValue(int32_t Value) {
  if (Value == FMaxValue) return;
  FMaxValue = Value;
  SetValue(FValue);
  PlaceThumb();
}

void TKvCustomSlider::SetValue(int32_t Value) {
  // The upper bound is at least MinValue, so the clamp stays valid when MaxValue < MinValue; the
  // value then equals MinValue.
  Value = std::clamp(Value, FMinValue, std::max(FMinValue, FMaxValue));
  const bool changed = Value != FValue;
  FValue = Value;
  PlaceThumb();
  if (changed && OnChange) OnChange(this);
}

void TKvCustomSlider::SetIncrement(int32_t Value) {
  const int64_t span = int64_t(FMaxValue) - FMinValue;
  // Outside loading, an increment outside 1..span raises an exception that names that range. While
  // loading, any value is taken.
  if (!ComponentState().Contains(csLoading) && (Value < 1 || Value > span))
    throw Exception(Format("Wert muß zwischen %d und %d liegen", 1, int32_t(span)));
  FIncrement = Value;
  SetValue(FValue);
}

void TKvCustomSlider::SetOrientation(TSliderOrientation Value) {
  if (Value == FOrientation) return;
  FOrientation = Value;
  BuildRuler();
  PlaceThumb();
}

void TKvCustomSlider::SetOptions(TSliderOptions Value) {
  if (Value == FOptions) return;
  FOptions = Value;
  Invalidate();
}

void TKvCustomSlider::SetEdgeSize(int32_t Value) {
  FEdgeSize = std::max(Value, 0);
  BuildRuler();
  Invalidate();
}

void TKvCustomSlider::SetBevelStyle(TPanelBevel Value) {
  FBevelStyle = Value;
  Invalidate();
}

void TKvCustomSlider::SetNumThumbStates(int32_t Value) {
  // Only one or two thumb states, since ThumbWidth divides the picture width by this count.
  FNumThumbStates = std::clamp(Value, 1, 2);
  PlaceThumb();
}

// A non-empty picture is copied and its bit (1 << Index) set in FUserImages. A null or empty
// picture brings back the built-in one and clears the opaque option of its kind.
void TKvCustomSlider::SetImage(TSliderImage Index, const TBitmap* Value) {
  if (Value && !Value->Empty()) {
    FImages[Index] = std::make_unique<TBitmap>();
    FImages[Index]->Assign(Value);
    FUserImages = uint8_t(FUserImages | (1u << Index));
  } else {
    FImages[Index] = MakeSliderImage(Index);
    FUserImages = uint8_t(FUserImages & ~(1u << Index));
    FOptions.Exclude(Index == siHThumb || Index == siVThumb ? soThumbOpaque : soRulerOpaque);
  }
  BuildRuler();
  PlaceThumb();
}

// The ruler is rebuilt once all properties are read, and the value is clamped to the loaded range.
void TKvCustomSlider::Loaded() {
  TCustomControl::Loaded();
  BuildRuler();
  SetValue(FValue);
}

void TKvCustomSlider::Resize() {
  BuildRuler();
  PlaceThumb();
  TCustomControl::Resize();
}

// Kind ±1 moves one increment from the value rounded to a multiple of the increment, and ±2 jumps
// to an end. Example: Increment 10 and value 47 round to 50, so +1 gives 60 and -1 gives 40.
void TKvCustomSlider::Step(int32_t Kind) {
  const int32_t inc = std::max(FIncrement, 1);
  const int64_t snapped = int64_t(inc) * Round(double(FValue) / inc);
  int64_t target = FValue;
  switch (Kind) {
    case 1: target = snapped + inc; break;
    case -1: target = snapped - inc; break;
    case -2: target = FMinValue; break;
    case 2: target = FMaxValue; break;
    default: break;
  }
  target = std::clamp<int64_t>(target, FMinValue, std::max(FMinValue, FMaxValue));
  if (target != FValue) SetValue(int32_t(target));
}

// Keys count only without modifiers, and arrows across the orientation are ignored. A used key is
// cleared, and OnChanged fires even when Step left the value unchanged.
void TKvCustomSlider::KeyDown(uint16_t& Key, TShiftState Shift) {
  TCustomControl::KeyDown(Key, Shift);
  if (Key == 0 || Shift != TShiftState{}) return;
  const bool horz = FOrientation == soHorizontal;
  int32_t kind = 0;
  switch (Key) {
    case VK_HOME: kind = -2; break;
    case VK_END: kind = 2; break;
    case VK_LEFT: kind = horz ? -1 : 0; break;
    case VK_RIGHT: kind = horz ? 1 : 0; break;
    case VK_UP: kind = horz ? 0 : 1; break;
    case VK_DOWN: kind = horz ? 0 : -1; break;
    default: break;
  }
  if (kind == 0) return;
  Step(kind);
  Key = 0;
  if (OnChanged) OnChanged(this);
}

// -1 is the lower-value side of the thumb, 1 the higher and 0 within its band. On a vertical
// slider higher values lie above.
int32_t TKvCustomSlider::SideOf(int32_t X, int32_t Y) const {
  if (FOrientation == soHorizontal) return X < FThumbRect.Left ? -1 : X >= FThumbRect.Right ? 1 : 0;
  return Y < FThumbRect.Top ? 1 : Y >= FThumbRect.Bottom ? -1 : 0;
}

void TKvCustomSlider::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  if (CanFocus() && !Focused()) SetFocus();
  if (Button == mbLeft) {
    FLastPointer = TPoint{X, Y};
    const TRect ruler = RulerRect();
    const bool horz = FOrientation == soHorizontal;
    // A press on the thumb starts a drag. The grab offset keeps the thumb from jumping so its edge
    // snaps to the pointer.
    if (X >= FThumbRect.Left && X < FThumbRect.Right && Y >= FThumbRect.Top && Y < FThumbRect.Bottom) {
      FDragging = true;
      FGrabOffset = horz ? X - FThumbRect.Left : Y - FThumbRect.Top;
      Invalidate();
    } else {
      // Beside the thumb on the ruler, within 3 pixels across it.
      const bool across = horz ? Y >= ruler.Top - 3 && Y < ruler.Bottom + 3 : X >= ruler.Left - 3 && X < ruler.Right + 3;
      const bool along = horz ? X >= ruler.Left && X < ruler.Right : Y >= ruler.Top && Y < ruler.Bottom;
      const int32_t side = SideOf(X, Y);
      // A press on the ruler beside the thumb steps once towards the pointer, then the timer
      // repeats that step.
      if (across && along && side != 0) {
        FStepping = true;
        FStepSide = side;
        Step(side);
        FTimer->SetEnabled(true);
      }
    }
  }
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

// Steps again only while the last known pointer is still on the same side. Once the thumb passes
// the pointer the steps stop, but the timer runs on until the press ends.
void TKvCustomSlider::RepeatStep() {
  if (!FStepping) {
    FTimer->SetEnabled(false);
    return;
  }
  if (SideOf(FLastPointer.X, FLastPointer.Y) == FStepSide) Step(FStepSide);
}

void TKvCustomSlider::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  FLastPointer = TPoint{X, Y};
  // Pointer minus grab offset is the thumb's leading edge, which is then turned into a value.
  if (FDragging) SetValue(PositionToValue((FOrientation == soHorizontal ? X : Y) - FGrabOffset));
  TCustomControl::MouseMove(Shift, X, Y);
}

void TKvCustomSlider::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  // Worked out before the base call clears any state. OnChanged then fires once per drag or
  // stepping press, after the base handler.
  const bool ended = Button == mbLeft && (FDragging || FStepping);
  if (ended) {
    FDragging = FStepping = false;
    FTimer->SetEnabled(false);
    Invalidate();
  }
  TCustomControl::MouseUp(Button, Shift, X, Y);
  if (ended && OnChanged) OnChanged(this);
}

void TKvCustomSlider::DoEnter() {
  TCustomControl::DoEnter();
  Invalidate();
}

void TKvCustomSlider::DoExit() {
  TCustomControl::DoExit();
  Invalidate();
}

// The ticks are MinValue, then every k·Increment below MaxValue, then MaxValue, with k the
// smallest multiple that keeps ticks kTickSpacing pixels apart. Example: span 1000, Increment 1
// and 127 pixels give k = 32, since 31 would be 3.94 pixels.
std::vector<int32_t> TKvCustomSlider::TickValues() const {
  std::vector<int32_t> ticks;
  const int64_t span = int64_t(FMaxValue) - FMinValue;
  // A reversed range gives no ticks, and a zero span gives only MinValue.
  if (span < 0) return ticks;
  ticks.push_back(FMinValue);
  const int32_t inc = std::max(FIncrement, 1);
  const int32_t len = std::max(RangeLength(), 0);
  auto pixels = [&](int64_t Values) { return span > 0 ? double(len) * double(Values) / double(span) : 0.0; };
  // The first multiple k of the increment whose ticks lie far enough apart,
  // worked out at once: counting up to it would walk a range of millions.
  const int64_t last = span > 0 ? (span + inc - 1) / inc : 1;  // k * inc reaches the span
  int64_t k = len > 0 ? int64_t(std::ceil(double(kTickSpacing) * double(span) / (double(len) * inc))) : last;
  k = std::clamp<int64_t>(k, 1, std::max<int64_t>(last, 1));
  while (k > 1 && (k - 1) * inc < span && pixels((k - 1) * inc) >= kTickSpacing) --k;  // rounding
  while (k * inc < span && pixels(k * inc) < kTickSpacing) ++k;
  // Stops below MaxValue, so the closing tick is not added twice.
  for (int64_t v = FMinValue + k * inc; v < FMaxValue; v += k * inc) ticks.push_back(int32_t(v));
  if (span > 0) ticks.push_back(FMaxValue);
  return ticks;
}

// The end ticks are 5 pixels long and the others 3. Each is centred on where the thumb would sit
// for that value, past the thumb and ruler (below when horizontal, to the right when vertical).
void TKvCustomSlider::DrawTicks(TCanvas& C) {
  const std::vector<int32_t> ticks = TickValues();
  const bool horz = FOrientation == soHorizontal;
  const TRect ruler = RulerRect();
  C.Pen().SetColor(clBtnShadow);
  C.Pen().SetWidth(1);
  for (size_t i = 0; i < ticks.size(); ++i) {
    const bool end = i == 0 || i + 1 == ticks.size();
    const int32_t length = end ? 5 : 3;
    if (horz) {
      const int32_t x = ValueToPosition(ticks[i]) + ThumbWidth() / 2;
      const int32_t y = std::max(FThumbRect.Bottom, ruler.Bottom) + 2;
      C.MoveTo(x, y);
      C.LineTo(x, y + length);
    } else {
      const int32_t y = ValueToPosition(ticks[i]) + ThumbHeight() / 2;
      const int32_t x = std::max(FThumbRect.Right, ruler.Right) + 2;
      C.MoveTo(x, y);
      C.LineTo(x + length, y);
    }
  }
}

// Painting order: background, ruler, ticks (or the OnDrawPoints handler in their place), thumb,
// focus rectangle, bevel.
void TKvCustomSlider::Paint() {
  TCanvas& c = Canvas();
  const TRect client = ClientRect();
  c.Brush().SetStyle(bsSolid);
  c.Brush().SetColor(FColor);
  c.FillRect(client);
  const TRect ruler = RulerRect();
  if (!FRuler.Empty()) {
    if (FOptions.Contains(soRulerOpaque)) c.Draw(ruler.Left, ruler.Top, FRuler);
    else DrawTransparent(c, ruler.Left, ruler.Top, FRuler, FRuler.TransparentColor());
  }
  if (FOptions.Contains(soShowPoints)) {
    if (OnDrawPoints) OnDrawPoints(this);
    else DrawTicks(c);
  }
  // The left half of a two-state thumb normally, the right half while pressed.
  const TBitmap& thumb = ThumbImage();
  const int32_t w = ThumbWidth(), h = ThumbHeight();
  // Only dragging shows the pressed half; page stepping keeps the normal one.
  const int32_t srcX = FNumThumbStates > 1 && FDragging ? w : 0;
  const TRect src{srcX, 0, srcX + w, h};
  if (w > 0 && h > 0) {
    if (FOptions.Contains(soThumbOpaque))
      c.CopyRect(FThumbRect, const_cast<TBitmap&>(thumb).Canvas(), src);
    else
      DrawTransparent(c, FThumbRect, src, thumb, thumb.TransparentColor());
  }
  if (FOptions.Contains(soShowFocus) && Focused()) c.DrawFocusRect(TRect{1, 1, client.Right - 1, client.Bottom - 1});
  if (FBevelStyle == bvLowered || FBevelStyle == bvRaised) {
    TRect r = client;
    if (FBevelStyle == bvLowered) Frame3D(c, r, clBtnShadow, clBtnHighlight, 1);
    else Frame3D(c, r, clBtnHighlight, clBtnShadow, 1);
  }
}

void TKvCustomSlider::Dispatch(TMessage& Message) {
  if (Message.Msg == WM_GETDLGCODE) {
    // Claiming the arrow keys keeps the dialog from using them to move focus, so they reach
    // KeyDown.
    Message.Result = DLGC_WANTARROWS;
    return;
  }
  TCustomControl::Dispatch(Message);
}

const TPropertyTable& TKvCustomSlider::PropertyTable() const {
  // Built once and extends the base table. Options are stored only when they differ from
  // soShowFocus, soShowPoints and soSmooth, and each picture only when it was set by the user.
  static const auto& table = TPropertyTable::Make<TKvCustomSlider>(TCustomControl::PropertyTable(), [](auto& p) {
    p.Integer("MinValue", &TKvCustomSlider::MinValue, &TKvCustomSlider::SetMinValue).Default(0);
    p.Integer("MaxValue", &TKvCustomSlider::MaxValue, &TKvCustomSlider::SetMaxValue).Default(100);
    p.Integer("Value", &TKvCustomSlider::Value, &TKvCustomSlider::SetValue).Default(0);
    p.Integer("Increment", &TKvCustomSlider::Increment, &TKvCustomSlider::SetIncrement).Default(10);
    p.Enum("Orientation", &TKvCustomSlider::Orientation, &TKvCustomSlider::SetOrientation,
           {"soHorizontal", "soVertical"})
        .Default(soHorizontal);
    p.Set("Options", &TKvCustomSlider::Options, &TKvCustomSlider::SetOptions,
          {"soShowFocus", "soShowPoints", "soSmooth", "soRulerOpaque", "soThumbOpaque"})
        .StoredIf([](const TKvCustomSlider& S) { return S.Options() != TSliderOptions{soShowFocus, soShowPoints, soSmooth}; });
    p.Integer("EdgeSize", &TKvCustomSlider::EdgeSize, &TKvCustomSlider::SetEdgeSize).Default(2);
    p.Enum("BevelStyle", &TKvCustomSlider::BevelStyle, &TKvCustomSlider::SetBevelStyle,
           {"bvNone", "bvLowered", "bvRaised", "bvSpace"});
    p.Integer("NumThumbStates", &TKvCustomSlider::NumThumbStates, &TKvCustomSlider::SetNumThumbStates);
    p.Object("ImageHThumb", &TKvCustomSlider::ImageHThumb, &TKvCustomSlider::SetImageHThumb)
        .StoredIf([](const TKvCustomSlider& S) { return S.UserImage(siHThumb) != nullptr; });
    p.Object("ImageHRuler", &TKvCustomSlider::ImageHRuler, &TKvCustomSlider::SetImageHRuler)
        .StoredIf([](const TKvCustomSlider& S) { return S.UserImage(siHRuler) != nullptr; });
    p.Object("ImageVThumb", &TKvCustomSlider::ImageVThumb, &TKvCustomSlider::SetImageVThumb)
        .StoredIf([](const TKvCustomSlider& S) { return S.UserImage(siVThumb) != nullptr; });
    p.Object("ImageVRuler", &TKvCustomSlider::ImageVRuler, &TKvCustomSlider::SetImageVRuler)
        .StoredIf([](const TKvCustomSlider& S) { return S.UserImage(siVRuler) != nullptr; });
    p.Integer("UserImages", &TKvCustomSlider::UserImages);
    p.Method("OnChange").Method("OnChanged").Method("OnDrawPoints");
  });
  return table;
}

}  // namespace kv
