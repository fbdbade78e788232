/*
 * Draws a ruler control: a strip along one edge with tick marks and labels, and coloured grips
 * that mark positions in the ruler's own units. A unit value maps to the pixel (value − ViewPos) ×
 * DotPerUnit along the ruler's length, and ViewPos and the grips are held inside ViewMin..ViewMax.
 * Every setter goes through Changed, which only marks the off-screen picture stale and
 * invalidates; Paint then asks Picture, which renders once. The mouse handlers grab a grip, drag
 * it, scroll the view one pixel per timer tick while the mouse is held beyond an end, and report
 * clicks through the events.
 */
#include "imaging/views/ruler_box.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "imaging/model/pixel.h"
#include "platform/rtl/pascal_math.h"
#include "platform/rtl/strings.h"
#include "platform/ui/timer.h"

namespace kv {

namespace {
// A scale denser than this many marks is not drawable anyway; the bound keeps
// absurd Frequency / DotPerUnit pairs from spinning.
constexpr int64_t kMaxMarks = 65536;
constexpr uint32_t kScrollInterval = 20;
}  // namespace

TRulerBox::TRulerBox(TComponent* AOwner) : TCustomControl(AOwner) {
  // Render fills every pixel of the picture, so the background need not be erased first.
  SetControlStyle(ControlStyle() + TControlStyle{csOpaque});
  FGrips.resize(1);
  FGrips[0].Color = FBackground;
  SetBounds(0, 0, 300, 40);
}

TRulerBox::~TRulerBox() = default;

// Both measure the off-screen picture, which Resize keeps at the client size. Length runs along
// the scale and Breadth across it.
int32_t TRulerBox::Length() const { return FRulerDir == rdHorizontal ? FBitmap.Width() : FBitmap.Height(); }
int32_t TRulerBox::Breadth() const { return FRulerDir == rdHorizontal ? FBitmap.Height() : FBitmap.Width(); }
int32_t TRulerBox::StripThickness() const {
  // About 1.7 font heights plus 3: a font of height -12 gives Trunc(20.4)+3 = 23 pixels. It is
  // zero without a ruler, so the grips then use the whole breadth.
  return FRuler ? Trunc32(std::abs(Font().Height()) * 1.7) + 3 : 0;
}

void TRulerBox::KeepViewPosInRange() {
  // An empty or inverted range leaves ViewPos untouched. The end check runs last, so a range
  // shorter than the visible span starts before ViewMin. For example, 300 pixels at 2 dots per
  // unit show 150 units, and with the range 0..100 ViewPos becomes -50.
  if (!(FViewMin < FViewMax)) return;
  if (FViewPos < FViewMin) FViewPos = FViewMin;
  const double visible = Length() / FDotPerUnit;
  if (FViewPos + visible > FViewMax) FViewPos = FViewMax - visible;
}

void TRulerBox::KeepGripInRange(TRulerGrip& G) const {
  if (G.Max > G.Min) G.Pos = std::clamp(G.Pos, G.Min, G.Max);
}

void TRulerBox::SetViewPos(double Value) {
  FViewPos = Value;
  KeepViewPosInRange();
  Changed();
}
void TRulerBox::SetDotPerUnit(double Value) {
  // Zero, negative, NaN and infinite scales are ignored. At design time a fitted ruler keeps the
  // scale that Changed computes.
  if (!(Value > 0) || !std::isfinite(Value)) return;
  if (ComponentState().Contains(csDesigning) && FFitInView) return;
  FDotPerUnit = Value;
  Changed();
}
void TRulerBox::SetFrequency(double Value) {
  FFrequency = Value;
  Changed();
}
void TRulerBox::SetLabelFreq(double Value) {
  FLabelFreq = Value;
  Changed();
}
void TRulerBox::SetViewMin(double Value) {
  FViewMin = Value;
  for (auto& g : FGrips) g.Min = Value;
  KeepViewPosInRange();
  Changed();
}
void TRulerBox::SetViewMax(double Value) {
  FViewMax = Value;
  for (auto& g : FGrips) g.Max = Value;
  KeepViewPosInRange();
  Changed();
}
void TRulerBox::SetBackground(TColor Value) {
  FBackground = Value;
  Changed();
}
void TRulerBox::SetRulerColor(TColor Value) {
  FRulerColor = Value;
  Changed();
}
void TRulerBox::SetGripBaseDim(int32_t Value) {
  FGripBaseDim = Value;
  Changed();
}
void TRulerBox::SetGripsDir(TGripsDir Value) {
  FGripsDir = Value;
  Changed();
}
void TRulerBox::SetRuler(bool Value) {
  FRuler = Value;
  Changed();
}
void TRulerBox::SetRulerDir(TRulerDir Value) {
  FRulerDir = Value;
  Changed();
}
void TRulerBox::SetFitInView(bool Value) {
  FFitInView = Value;
  Changed();
}
void TRulerBox::SetHexLabels(bool Value) {
  FHexLabels = Value;
  Changed();
}

void TRulerBox::SetGripsCount(int32_t Value) {
  // Negative counts become zero. Added grips get the background colour and the current view range,
  // and a grabbed grip that no longer exists is released.
  Value = std::max(0, Value);
  const size_t old = FGrips.size();
  FGrips.resize(size_t(Value));
  for (size_t i = old; i < FGrips.size(); ++i) {
    FGrips[i].Color = FBackground;
    FGrips[i].Min = FViewMin;
    FGrips[i].Max = FViewMax;
  }
  if (FGrabbed >= Value) FGrabbed = -1;
  Changed();
}

void TRulerBox::SetGripPos(int32_t Index, double Value) {
  // Out-of-range indices are ignored. The change is reported even when clamping leaves the
  // position as it was, and Update repaints at once instead of waiting for the next paint.
  if (Index < 0 || Index >= GripsCount()) return;
  TRulerGrip& g = FGrips[size_t(Index)];
  g.Pos = Value;
  KeepGripInRange(g);
  if (OnRulerPosChange) OnRulerPosChange(this, Index);
  Update();
}
double TRulerBox::GetGripPos(int32_t Index) const {
  return Index >= 0 && Index < GripsCount() ? FGrips[size_t(Index)].Pos : 0;
}
TColor TRulerBox::GetGripColor(int32_t Index) const {
  return Index >= 0 && Index < GripsCount() ? FGrips[size_t(Index)].Color : 0;
}
void TRulerBox::SetGripColor(int32_t Index, TColor Value) {
  if (Index < 0 || Index >= GripsCount()) return;
  FGrips[size_t(Index)].Color = Value;
  Changed();
}
uint8_t TRulerBox::GetGripKind(int32_t Index) const {
  return Index >= 0 && Index < GripsCount() ? FGrips[size_t(Index)].Kind : 0;
}
void TRulerBox::SetGripKind(int32_t Index, uint8_t Value) {
  if (Index < 0 || Index >= GripsCount()) return;
  FGrips[size_t(Index)].Kind = Value;
  Changed();
}

int32_t TRulerBox::GripPixel(int32_t Index) const {
  if (Index < 0 || Index >= GripsCount()) return 0;
  // Pos 12.5, ViewPos 10 and 4 dots per unit give pixel 10.
  const double p = (FGrips[size_t(Index)].Pos - FViewPos) * FDotPerUnit;
  // Far-off grips land far outside the control; keep them in int range.
  return int32_t(std::clamp<int64_t>(Round(p), -(int64_t(1) << 30), int64_t(1) << 30));
}

std::string TRulerBox::LabelText(double Value) const {
  if (!FHexLabels) {
    // Three significant digits, written out: a ruler reads "1420", not "1.42E3".
    if (Value == 0 || !std::isfinite(Value)) return FloatToStrF(Value, ffGeneral, 3, 0);
    // Rounds to three significant digits. 1423.7 has log10 3.15, so it is multiplied by 0.1,
    // rounded to 142 and divided back to 1420; 0.012345 becomes 0.0123. A result of 1e15 or more
    // falls back to the three-digit general format.
    const double scale = std::pow(10.0, 2 - std::floor(std::log10(std::fabs(Value))));
    const double rounded = double(Round(Value * scale)) / scale;
    return std::fabs(rounded) < 1e15 ? FloatToStrF(rounded, ffGeneral, 15, 0) : FloatToStrF(Value, ffGeneral, 3, 0);
  }
  // Hex labels show the truncated magnitude with a sign, so -26.9 gives "-1A". The cap keeps the
  // value inside uint64.
  const double a = std::trunc(std::fabs(Value));
  const auto n = static_cast<uint64_t>(std::min(a, 1.8e19));
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  uint64_t v = n;
  do {
    s.insert(s.begin(), digits[v & 15]);
    v >>= 4;
  } while (v != 0);
  return Value < 0 ? "-" + s : s;
}

std::vector<TPoint> TRulerBox::GripPolygon(int32_t Index) const {
  const int32_t B = Breadth();
  const int32_t t = StripThickness();
  const int32_t p = ComponentState().Contains(csDesigning) ? Index * (FGripBaseDim + 5) : GripPixel(Index);
  const int32_t h = FGripBaseDim / 2;
  const int32_t q = FGripBaseDim / 4;
  // The base lies on the edge away from the strip and the apex touches the strip. With breadth 40,
  // strip 23 and grips pointing up: base 39, apex 23, m 28, n 31.
  const int32_t base = FGripsDir == gdUp ? B - 1 : 0;
  const int32_t apex = FGripsDir == gdUp ? t : B - 1 - t;
  const int32_t m = apex + (base - apex) / 3;
  const int32_t n = apex + (base - apex) / 2;
  std::vector<TPoint> pts;
  // The low seven bits of Kind choose the shape: 1 and 2 are the left and right halves of a
  // triangle, 3 is an arrow with a shaft, 4 a pentagon, anything else a full triangle. A vertical
  // ruler swaps X and Y.
  switch (FGrips[size_t(Index)].Kind & 0x7F) {
    case 1: pts = {{p - h, base}, {p, base}, {p, apex}}; break;
    case 2: pts = {{p, base}, {p + h, base}, {p, apex}}; break;
    case 3:
      pts = {{p - q, base}, {p + q, base}, {p + q, m}, {p + h, m}, {p, apex}, {p - h, m}, {p - q, m}};
      break;
    case 4: pts = {{p - h, base}, {p + h, base}, {p + h, n}, {p, apex}, {p - h, n}}; break;
    default: pts = {{p - h, base}, {p + h, base}, {p, apex}}; break;
  }
  if (FRulerDir == rdVertical)
    for (auto& pt : pts) std::swap(pt.X, pt.Y);
  return pts;
}

int32_t TRulerBox::HitGrip(int32_t X, int32_t Y) const {
  // Tests bounding boxes from the last grip down, because Render draws later grips over earlier
  // ones.
  for (int32_t i = GripsCount() - 1; i >= 0; --i) {
    const auto pts = GripPolygon(i);
    int32_t l = pts[0].X, r = l, t = pts[0].Y, b = t;
    for (const auto& pt : pts) {
      l = std::min(l, pt.X);
      r = std::max(r, pt.X);
      t = std::min(t, pt.Y);
      b = std::max(b, pt.Y);
    }
    if (X >= l && X <= r && Y >= t && Y <= b) return i;
  }
  return -1;
}

void TRulerBox::DrawLabel(int32_t P, const std::string& Text) {
  TCanvas& c = FBitmap.Canvas();
  const TSize ext = c.TextExtent(Text);
  if (FRulerDir == rdHorizontal) {
    const int32_t y = FGripsDir == gdUp ? 0 : FBitmap.Height() - ext.cy;
    c.TextOut(P - ext.cx / 2, y, Text);
    return;
  }
  // No rotated fonts on the canvas: the text is written upright into a
  // scratch picture and copied turned by a quarter, reading upwards on a
  // left strip and downwards on a right one.
  if (ext.cx <= 0 || ext.cy <= 0) return;
  TBitmap tmp(ext.cx, ext.cy, pf24bit);
  TCanvas& tc = tmp.Canvas();
  tc.Brush().SetStyle(bsSolid);
  tc.Brush().SetColor(FRulerColor);
  // The scratch picture is filled with the strip colour so the copied block blends into the strip.
  // Pixels that fall outside the picture are skipped.
  tc.FillRect(Rect(0, 0, ext.cx, ext.cy));
  tc.Font().Assign(Font());
  tc.Brush().SetStyle(bsClear);
  tc.TextOut(0, 0, Text);
  const int32_t W = FBitmap.Width(), H = FBitmap.Height();
  const int32_t x0 = FGripsDir == gdUp ? 0 : W - ext.cy;
  const int32_t y0 = P - ext.cx / 2;
  for (int32_t sy = 0; sy < ext.cy; ++sy) {
    const auto* src = static_cast<const TBGRPixel*>(tmp.ScanLine(sy));
    for (int32_t sx = 0; sx < ext.cx; ++sx) {
      const int32_t dx = FGripsDir == gdUp ? x0 + sy : x0 + ext.cy - 1 - sy;
      const int32_t dy = FGripsDir == gdUp ? y0 + ext.cx - 1 - sx : y0 + sx;
      if (dx >= 0 && dx < W && dy >= 0 && dy < H) static_cast<TBGRPixel*>(FBitmap.ScanLine(dy))[dx] = src[sx];
    }
  }
}

void TRulerBox::DrawScale(int32_t T) {
  TCanvas& c = FBitmap.Canvas();
  const int32_t L = Length();
  const int32_t B = Breadth();
  const bool horz = FRulerDir == rdHorizontal;
  // Start of the strip's inner edge and the direction towards its outer edge.
  const int32_t inner = FGripsDir == gdUp ? T - 1 : B - T;
  const int32_t out = FGripsDir == gdUp ? -1 : 1;
  auto line = [&](int32_t a, int32_t len) {
    if (horz) {
      c.MoveTo(a, inner);
      c.LineTo(a, inner + out * len);
    } else {
      c.MoveTo(inner, a);
      c.LineTo(inner + out * len, a);
    }
  };
  auto marks = [&](double freq, int32_t len, bool label) {
    if (!(freq > 0) || !std::isfinite(freq)) return;
    // Marks start at the last multiple of freq at or before ViewPos, and two extra marks cover the
    // partial steps at both ends. For example, 300 pixels at 2 dots per unit with freq 10 give 15
    // + 2 = 17 marks. A level that needs kMaxMarks or more is skipped whole.
    const double start = std::floor(FViewPos / freq) * freq;
    const double count = std::trunc(L / FDotPerUnit / freq) + 2;
    if (!(count < double(kMaxMarks))) return;
    for (int64_t i = 0; i < int64_t(count); ++i) {
      const double v = start + double(i) * freq;
      const int32_t p = Round32((v - FViewPos) * FDotPerUnit);
      line(p, len);
      if (label) DrawLabel(p, LabelText(v));
    }
  };
  c.Pen().SetColor(Font().Color());
  c.Font().Assign(Font());
  c.Brush().SetStyle(bsClear);
  marks(FFrequency, T / 4, false);
  marks(FLabelFreq, T / 2, true);
  c.Brush().SetStyle(bsSolid);
}

void TRulerBox::Changed() {
  if (FFitInView && FViewMin < FViewMax && Length() > 0) {
    // Fitting makes the whole range fill the length: 300 pixels for 0..150 give 2 dots per unit.
    FDotPerUnit = Length() / (FViewMax - FViewMin);
    KeepViewPosInRange();
  }
  // The picture is drawn when it is next painted: a ruler set up property by
  // property (a window being made, fitted or scrolled) draws once, not at
  // every setter.
  FStale = true;
  Invalidate();
}

void TRulerBox::Update() {
  // A call made while one is running returns at once.
  if (FUpdating) return;
  FUpdating = true;
  Changed();
  TCustomControl::Update();
  FUpdating = false;
}

const TBitmap& TRulerBox::Picture() {
  if (FStale) Render();
  return FBitmap;
}

void TRulerBox::Render() {
  FStale = false;
  const int32_t W = FBitmap.Width(), H = FBitmap.Height();
  if (W > 0 && H > 0) {
    TCanvas& c = FBitmap.Canvas();
    c.Pen().SetMode(pmCopy);
    c.Pen().SetWidth(1);
    c.Brush().SetStyle(bsSolid);
    // The strip is never thicker than the ruler is broad, and the strip and the rest together
    // cover the whole breadth.
    const int32_t t = std::min(StripThickness(), Breadth());
    const int32_t B = Breadth();
    TRect strip, rest;
    const int32_t s0 = FGripsDir == gdUp ? 0 : B - t;
    const int32_t r0 = FGripsDir == gdUp ? t : 0;
    if (FRulerDir == rdHorizontal) {
      strip = Rect(0, s0, W, s0 + t);
      rest = Rect(0, r0, W, r0 + B - t);
    } else {
      strip = Rect(s0, 0, s0 + t, H);
      rest = Rect(r0, 0, r0 + B - t, H);
    }
    c.Brush().SetColor(FBackground);
    c.FillRect(rest);
    c.Brush().SetColor(FRulerColor);
    c.FillRect(strip);
    if (FRuler && t > 0) DrawScale(t);
    c.Pen().SetColor(clBlack);
    for (int32_t i = 0; i < GripsCount(); ++i) {
      c.Brush().SetColor(FGrips[size_t(i)].Color);
      c.Polygon(GripPolygon(i));
    }
  }
}

void TRulerBox::Resize() {
  FBitmap.SetSize(std::max(0, ClientWidth()), std::max(0, ClientHeight()));
  Changed();
  TCustomControl::Resize();
}

void TRulerBox::Dispatch(TMessage& Message) {
  TCustomControl::Dispatch(Message);
  if (Message.Msg == CM_FONTCHANGED) Changed();
}

void TRulerBox::Paint() { Canvas().Draw(0, 0, Picture()); }

void TRulerBox::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  FGrabbed = HitGrip(X, Y);
  // The press point and the grip's pixel are kept so that dragging moves the grip by the mouse's
  // offset rather than snapping it to the mouse. A release at the same point counts as a click.
  FDownPt = Point(X, Y);
  FLastMouse = FDownPt;
  if (FGrabbed >= 0) {
    FDownGripPixel = GripPixel(FGrabbed);
    if (Shift.Contains(ssDouble) && OnRulerGripDblClick) OnRulerGripDblClick(this, FGrabbed);
  } else if (OnRulerClick) {
    // Off the grips, the click reports the unit under the mouse: x 40 at 2 dots per unit with
    // ViewPos 10 gives 30.
    OnRulerClick(this, (FRulerDir == rdHorizontal ? X : Y) / FDotPerUnit + FViewPos);
  }
}

bool TRulerBox::ScrollStep() {
  if (FGrabbed < 0) return false;
  const int32_t a = FRulerDir == rdHorizontal ? FLastMouse.X : FLastMouse.Y;
  const int32_t L = Length();
  // Returns false, which stops the timer, when nothing is grabbed or the mouse is back inside.
  // Otherwise the view moves by one pixel's worth of units, and the grip is placed just outside
  // the visible span and then clamped to its range.
  if (a >= 0 && a < L) return false;
  const double step = 1 / FDotPerUnit;
  TRulerGrip& g = FGrips[size_t(FGrabbed)];
  if (a < 0) {
    FViewPos -= step;
    KeepViewPosInRange();
    g.Pos = FViewPos - step;  // one pixel before the start
  } else {
    FViewPos += step;
    KeepViewPosInRange();
    g.Pos = FViewPos + L * step;  // one pixel past the end
  }
  KeepGripInRange(g);
  if (OnRulerPosChange) OnRulerPosChange(this, FGrabbed);
  Update();
  return true;
}

void TRulerBox::ScrollTimer(TObject*) {
  if (!ScrollStep() && FScrollTimer) FScrollTimer->SetEnabled(false);
}

void TRulerBox::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  TCustomControl::MouseMove(Shift, X, Y);
  if (FGrabbed < 0) return;
  FLastMouse = Point(X, Y);
  const int32_t a = FRulerDir == rdHorizontal ? X : Y;
  const int32_t a0 = FRulerDir == rdHorizontal ? FDownPt.X : FDownPt.Y;
  // Inside the ruler the timer stops and the grip follows the mouse relative to where it was
  // grabbed.
  if (a >= 0 && a < Length()) {
    if (FScrollTimer) FScrollTimer->SetEnabled(false);
    SetGripPos(FGrabbed, (FDownGripPixel + (a - a0)) / FDotPerUnit + FViewPos);
    return;
  }
  // Beyond an end the ruler scrolls, one pixel per step, for as long as the
  // button is held there.
  ScrollStep();
  if (!FScrollTimer) {
    FScrollTimer = std::make_unique<TTimer>(nullptr);
    FScrollTimer->SetInterval(kScrollInterval);
    FScrollTimer->SetOnTimer([this](TObject* S) { ScrollTimer(S); });
  }
  FScrollTimer->SetEnabled(true);
}

void TRulerBox::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TCustomControl::MouseUp(Button, Shift, X, Y);
  // The timer stops when any button is released. A grip click needs the release at exactly the
  // press point.
  if (FScrollTimer) FScrollTimer->SetEnabled(false);
  const int32_t g = FGrabbed;
  FGrabbed = -1;
  if (g >= 0 && X == FDownPt.X && Y == FDownPt.Y && OnRulerGripClick) OnRulerGripClick(this, g);
}

}  // namespace kv
