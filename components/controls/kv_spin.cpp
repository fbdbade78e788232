// The diagonal spin button, the up-down control and the spin edits.
#include "components/controls/kv_spin.h"

#include <algorithm>
#include <cmath>

#include "components/controls/button_glyph.h"
#include "components/draw_utils.h"
#include "platform/rtl/pascal_math.h"
#include "platform/rtl/strings.h"
#include "platform/ui/forms.h"

namespace kv {

namespace {
constexpr uint32_t kInitRepeatPause = 400;
constexpr uint32_t kRepeatPause = 100;

// GetKeyState returns a negative value while the key is down; the button classes call this right
// after their click handler to see whether the left button has already been released.
bool LeftButtonHeld() { return GetKeyState(VK_LBUTTON) < 0; }

// Raised face lines: light on the top and left, dark on the bottom and right.
void Bevel(TCanvas& C, const TRect& R, bool Pressed) {
  // Pressed swaps the two colours, so the same lines draw a sunken face instead of a raised one.
  const TColor light = Pressed ? clBtnShadow : clBtnHighlight, dark = Pressed ? clBtnHighlight : clBtnShadow;
  C.Pen().SetColor(light);
  C.MoveTo(R.Left, R.Bottom - 1);
  C.LineTo(R.Left, R.Top);
  C.LineTo(R.Right - 1, R.Top);
  C.Pen().SetColor(dark);
  C.MoveTo(R.Right - 1, R.Top);
  C.LineTo(R.Right - 1, R.Bottom - 1);
  // The end point is Left - 1 because LineTo stops one pixel short of its target, so the
  // bottom-left pixel still gets the dark colour.
  C.LineTo(R.Left - 1, R.Bottom - 1);
}

// Draws three rows centred on Cx that are 1, 3 and 5 pixels wide, since Cx - i to Cx + i + 1
// covers 2i + 1 pixels. An up arrow has its tip at Cy - 1 and its base at Cy + 1. A down arrow is
// the mirror image.
void DrawArrow(TCanvas& C, int32_t Cx, int32_t Cy, bool Up, TColor Color) {
  C.Pen().SetColor(Color);
  for (int32_t i = 0; i < 3; ++i) {
    const int32_t y = Up ? Cy - 1 + i : Cy + 1 - i;
    C.MoveTo(Cx - i, y);
    C.LineTo(Cx + i + 1, y);
  }
}
}  // namespace

// Replaces whatever the bitmap held. Row i runs from x = 4 - i to 4 + i, so it is 1, 3, 5, then 7
// pixels wide. An up glyph puts the one-pixel tip at y = 1 and the base at y = 4. Paint reads the
// olive corner pixel back as the glyph's background when it embosses a disabled glyph.
void MakeSpinGlyph(TBitmap& Glyph, bool Up) {
  // 9 x 6: a triangle of four rows in the middle, the frame around it olive.
  Glyph.SetSize(9, 6);
  TCanvas& c = Glyph.Canvas();
  c.Brush().SetStyle(bsSolid);
  c.Brush().SetColor(clOlive);
  c.FillRect(Rect(0, 0, 9, 6));
  c.Pen().SetColor(clBlack);
  for (int32_t i = 0; i < 4; ++i) {
    const int32_t y = Up ? 1 + i : 4 - i;
    c.MoveTo(4 - i, y);
    c.LineTo(5 + i, y);
  }
}

// ---- TKvSpinButton ----

TKvSpinButton::TKvSpinButton(TComponent* AOwner) : TGraphicControl(AOwner) {
  // Mouse capture keeps MouseMove and MouseUp arriving while the pointer is dragged outside the
  // button.
  FControlStyle = TControlStyle{csCaptureMouse, csOpaque, csFixedWidth, csFixedHeight};
  FWidth = 20;
  FHeight = 20;
  MakeSpinGlyph(FUpGlyph, true);
  MakeSpinGlyph(FDownGlyph, false);
}

// Releasing the timer first destroys it, and with it the callback that captures this, before the
// rest of the button goes. Clearing the focus control removes the free notification registered on
// it.
TKvSpinButton::~TKvSpinButton() {
  FRepeatTimer.reset();
  SetFocusControl(nullptr);
}

void TKvSpinButton::SetUpGlyph(const TBitmap* Value) {
  // A null or zero-width bitmap restores the built-in up arrow, so the glyph is never left empty.
  if (Value && Value->Width() > 0) FUpGlyph.Assign(Value);
  else MakeSpinGlyph(FUpGlyph, true);
  Invalidate();
}

void TKvSpinButton::SetDownGlyph(const TBitmap* Value) {
  if (Value && Value->Width() > 0) FDownGlyph.Assign(Value);
  else MakeSpinGlyph(FDownGlyph, false);
  Invalidate();
}

// Exactly one free notification stays registered, on the current control, so Notification can null
// the pointer if that control is freed first.
void TKvSpinButton::SetFocusControl(TWinControl* Value) {
  if (Value == FFocusControl) return;
  if (FFocusControl) FFocusControl->RemoveFreeNotification(this);
  FFocusControl = Value;
  if (FFocusControl) FFocusControl->FreeNotification(this);
}

void TKvSpinButton::Notification(TComponent* AComponent, TOperation Operation) {
  TGraphicControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FFocusControl) FFocusControl = nullptr;
}

void TKvSpinButton::SetDown(TSpinButtonState Value) {
  if (Value == FDown) return;
  FDown = Value;
  Invalidate();
}

// The client area is split along the diagonal from bottom-left to top-right. The upper-left half
// holds the up glyph and fires TopClick; the lower-right half holds the down glyph and fires
// BottomClick.
void TKvSpinButton::Paint() {
  TCanvas& c = Canvas();
  const int32_t w = ClientWidth(), h = ClientHeight();
  if (!Enabled()) FDragging = false;  // a disabled button drops its drag
  c.Brush().SetStyle(bsSolid);
  c.Brush().SetColor(clBtnFace);
  c.FillRect(Rect(0, 0, w, h));
  // The face is filled before this check, so an empty client area is still cleared.
  if (w <= 0 || h <= 0) return;
  const bool top = FDown == sbTopDown, bottom = FDown == sbBottomDown;
  // Outer frame: the upper-left half lights its top and left edges, the
  // lower-right half shades its bottom and right edges; a pressed half swaps.
  c.Pen().SetColor(top ? clBtnShadow : clBtnHighlight);
  c.MoveTo(0, h - 1);
  c.LineTo(0, 0);
  c.LineTo(w - 1, 0);
  c.Pen().SetColor(bottom ? clBtnHighlight : clBtnShadow);
  c.MoveTo(w - 1, 0);
  c.LineTo(w - 1, h - 1);
  // The end point is -1 so that LineTo, which excludes its target, still paints column 0.
  c.LineTo(-1, h - 1);
  // The diagonal: the shadow of the upper half and, one pixel below, the light of the lower.
  c.Pen().SetColor(top ? clBtnHighlight : clBtnShadow);
  c.MoveTo(0, h - 1);
  c.LineTo(w - 1, 0);
  c.Pen().SetColor(bottom ? clBtnShadow : clBtnHighlight);
  c.MoveTo(1, h - 1);
  c.LineTo(w - 1, 1);

  // Centres glyph G on (Cx, Cy) and then moves it by Shift on both axes. For a 20 x 20 button and
  // the 9 x 6 default glyph, the up glyph centred at (5, 5) with Shift 1 lands at x = 5 - 4 + 1 =
  // 2 and y = 5 - 3 + 1 = 3.
  auto glyph = [&](const TBitmap& G, int32_t Cx, int32_t Cy, int32_t Shift) {
    if (G.Width() <= 0 || G.Height() <= 0) return;
    const int32_t x = Cx - G.Width() / 2 + Shift, y = Cy - G.Height() / 2 + Shift;
    if (Enabled()) {
      DrawTransparent(c, x, y, G, clDefault);
    } else {
      // The embossed copy treats the glyph's bottom-left pixel colour as background, which for the
      // default glyphs is the olive frame.
      const std::unique_ptr<TBitmap> e = MakeEmbossedGlyph(G, G.GetPixelColor(0, G.Height() - 1));
      DrawTransparent(c, x, y, *e, clDefault);
    }
  };
  // A pressed half moves its glyph one pixel right and down: 1 becomes 2 for the up glyph, and -1
  // becomes 0 for the down glyph.
  glyph(FUpGlyph, w / 4, h / 4, top ? 2 : 1);
  glyph(FDownGlyph, 3 * w / 4, 3 * h / 4, bottom ? 0 : -1);
}

void TKvSpinButton::TopClick() {
  if (OnTopClick) OnTopClick(this);
}

void TKvSpinButton::BottomClick() {
  if (OnBottomClick) OnBottomClick(this);
}

// sbNotDown fires neither event.
void TKvSpinButton::DoClick(TSpinButtonState Half) {
  if (Half == sbTopDown) TopClick();
  else if (Half == sbBottomDown) BottomClick();
}

void TKvSpinButton::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TGraphicControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft || !Enabled()) return;
  // Focus moves to the linked control before the click fires, so a linked edit is focused when it
  // steps.
  if (FFocusControl && FFocusControl->TabStop() && FFocusControl->CanFocus() && !FFocusControl->Focused())
    FFocusControl->SetFocus();
  // A second press while a half is already shown down is ignored, so one drag has only one pressed
  // half.
  if (FDown != sbNotDown) return;
  // A point is in the lower half if it lies below the line y = h - (h / w) * x. On a 20 x 20
  // button, (15, 12) gives 12 > 5, which is the bottom half, and (3, 4) gives 4 > 17 is false,
  // which is the top half. Clamping w to at least 1 keeps the division finite.
  const double w = std::max(1, ClientWidth()), h = ClientHeight();
  FLastDown = Y > h - (h / w) * X ? sbBottomDown : sbTopDown;
  SetDown(FLastDown);
  FDragging = true;
  DoClick(FLastDown);
  // If the left button is no longer down once the click handler returns, the pressed look and the
  // drag are undone at once.
  if (!LeftButtonHeld()) {
    SetDown(sbNotDown);
    FLastDown = sbNotDown;
    FDragging = false;
  }
  Invalidate();
  // The timer is created on the first press and reused afterwards. Disabling and re-enabling it
  // restarts the countdown at the longer first pause.
  if (!FRepeatTimer) {
    FRepeatTimer = std::make_unique<TTimer>(nullptr);
    FRepeatTimer->SetOnTimer([this](TObject* S) { TimerExpired(S); });
  }
  FRepeatTimer->SetEnabled(false);
  FRepeatTimer->SetInterval(kInitRepeatPause);
  FRepeatTimer->SetEnabled(true);
}

void TKvSpinButton::TimerExpired(TObject*) {
  // Every tick shortens the interval, so only the first wait is 400. When no half is shown down or
  // capture has been lost, a tick returns without clicking but leaves the timer running.
  FRepeatTimer->SetInterval(kRepeatPause);
  if (FDown == sbNotDown || !MouseCapture()) return;
  try {
    DoClick(FDown);
  } catch (...) {
    // Stopping the timer before rethrowing keeps a failing click handler from being called again
    // on every later tick.
    FRepeatTimer->SetEnabled(false);
    throw;
  }
}

void TKvSpinButton::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  TGraphicControl::MouseMove(Shift, X, Y);
  if (!FDragging) return;
  const int32_t w = ClientWidth(), h = ClientHeight();
  // Leaving the client rectangle shows nothing pressed. Because TimerExpired checks FDown, the
  // auto-repeat pauses there as well.
  if (X < 0 || Y < 0 || X >= w || Y >= h) {
    SetDown(sbNotDown);
    return;
  }
  // The moving test divides the other way round; for the square button it is the same line.
  const double wd = w, hd = std::max(1, h);
  const TSpinButtonState over = Y > hd - (wd / hd) * X ? sbBottomDown : sbTopDown;
  // Only the half first pressed can show down again. Moving over the other half shows none and
  // suspends repeating.
  SetDown(over == FLastDown ? FLastDown : sbNotDown);
}

void TKvSpinButton::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TGraphicControl::MouseUp(Button, Shift, X, Y);
  // The timer is not stopped here, but its ticks do nothing once FDown is sbNotDown.
  FDragging = false;
  FLastDown = sbNotDown;
  SetDown(sbNotDown);
  Invalidate();
}

void TKvSpinButton::Dispatch(TMessage& Message) {
  TGraphicControl::Dispatch(Message);
  // Paint chooses embossed glyphs when the button is disabled, so a change of the enabled state
  // needs a repaint.
  if (Message.Msg == CM_ENABLEDCHANGED) Invalidate();
}

const TPropertyTable& TKvSpinButton::PropertyTable() const {
  // The table is built once, on the first call, by extending the parent class's table.
  static const auto& table = TPropertyTable::Make<TKvSpinButton>(TGraphicControl::PropertyTable(), [](auto& p) {
    p.Object("FocusControl", &TKvSpinButton::FocusControl, &TKvSpinButton::SetFocusControl);
    p.Method("OnTopClick");
    p.Method("OnBottomClick");
  });
  return table;
}

// ---- TKvUpDown ----

TKvUpDown::TKvUpDown(TComponent* AOwner) : TCustomControl(AOwner) {
  FControlStyle = TControlStyle{csCaptureMouse, csOpaque};
  // The width is the system scroll bar width, but never more than 15.
  FWidth = std::min(SystemScrollBarWidth(), 15);
  FHeight = 20;
}

TKvUpDown::~TKvUpDown() { FRepeatTimer.reset(); }

// Any positive Pos fires one btNext and any negative Pos one btPrev, so ScrollTo(5) steps once.
// Zero fires nothing. FPosition holds the clamped value only during the call.
void TKvUpDown::ScrollTo(int32_t Pos) {
  FPosition = std::clamp(Pos, -1, 1);
  if (FPosition != 0 && OnClick) OnClick(this, FPosition > 0 ? btNext : btPrev);
  FPosition = 0;
}

void TKvUpDown::Paint() {
  TCanvas& c = Canvas();
  // mid splits the control: the upper half runs from 0 to mid and the lower half from mid to h.
  // FPressed is +1 for the upper half, -1 for the lower half and 0 for neither.
  const int32_t w = ClientWidth(), h = ClientHeight(), mid = h / 2;
  c.Brush().SetStyle(bsSolid);
  c.Brush().SetColor(clBtnFace);
  c.FillRect(Rect(0, 0, w, h));
  Bevel(c, Rect(0, 0, w, mid), FPressed > 0);
  Bevel(c, Rect(0, mid, w, h), FPressed < 0);
  const TColor arrow = Enabled() ? clBtnText : clGrayText;
  const int32_t shiftUp = FPressed > 0 ? 1 : 0, shiftDown = FPressed < 0 ? 1 : 0;
  // With w = 15 and h = 20, both arrows centre on x = 6; the up arrow sits at y = 4 and the down
  // arrow at y = 10 + 5 - 1 = 14. A pressed arrow moves one pixel right and down.
  DrawArrow(c, w / 2 - 1 + shiftUp, mid / 2 - 1 + shiftUp, true, arrow);
  DrawArrow(c, w / 2 - 1 + shiftDown, mid + (h - mid) / 2 - 1 + shiftDown, false, arrow);
}

void TKvUpDown::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft || !Enabled()) return;
  // A press above half the height counts as up (+1). Invalidate comes before the step, so the
  // pressed look is queued even if the handler takes a while.
  FPressed = Y < ClientHeight() / 2 ? 1 : -1;
  Invalidate();
  ScrollTo(FPressed);
  // If the button was already released, no repeat timer is started.
  if (!LeftButtonHeld()) {
    FPressed = 0;
    return;
  }
  if (!FRepeatTimer) {
    FRepeatTimer = std::make_unique<TTimer>(nullptr);
    FRepeatTimer->SetOnTimer([this](TObject* S) { TimerExpired(S); });
  }
  FRepeatTimer->SetEnabled(false);
  FRepeatTimer->SetInterval(kInitRepeatPause);
  FRepeatTimer->SetEnabled(true);
}

void TKvUpDown::TimerExpired(TObject*) {
  FRepeatTimer->SetInterval(kRepeatPause);
  // Unlike the diagonal button, this timer stops itself once nothing is pressed or capture is
  // lost.
  if (FPressed == 0 || !MouseCapture()) {
    FRepeatTimer->SetEnabled(false);
    return;
  }
  ScrollTo(FPressed);
}

void TKvUpDown::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TCustomControl::MouseUp(Button, Shift, X, Y);
  FPressed = 0;
  if (FRepeatTimer) FRepeatTimer->SetEnabled(false);
  Invalidate();
}

// ---- TKvSpinEdit ----

TKvSpinEdit::TKvSpinEdit(TComponent* AOwner) : TCustomEdit(AOwner) {
  // The text starts as "0" so that Value can parse it in every value type.
  FText = "0";
  RecreateButton();
}

TKvSpinEdit::~TKvSpinEdit() {
  // FHoldChange silences Change while the child controls are deleted.
  FHoldChange = true;  // no change notifications while the parts go
  delete FButton;
  delete FBtnWindow;
  delete FUpDown;
}

// Without new-style controls the diagonal button is always used. FButtonKind still keeps the
// stored choice.
TSpinButtonKind TKvSpinEdit::ButtonKind() const { return NewStyleControls() ? FButtonKind : bkDiagonal; }

void TKvSpinEdit::SetButtonKind(TSpinButtonKind Value) {
  // Only a change in the effective kind rebuilds the button, so storing a kind that
  // NewStyleControls overrides changes nothing on screen.
  const TSpinButtonKind old = ButtonKind();
  FButtonKind = Value;
  if (ButtonKind() != old) RecreateButton();
}

void TKvSpinEdit::RecreateButton() {
  // All parts are deleted and nulled first, so ResizeButton and the destructor see only the parts
  // built below.
  delete FButton;
  delete FBtnWindow;
  delete FUpDown;
  FButton = nullptr;
  FBtnWindow = nullptr;
  FUpDown = nullptr;
  if (ButtonKind() == bkDiagonal) {
    // The diagonal button fills its own child window, so ResizeButton positions that window rather
    // than the button.
    FBtnWindow = new TWinControl(this);
    FBtnWindow->SetParent(this);
    FButton = new TKvSpinButton(this);
    FButton->SetParent(FBtnWindow);
    FButton->SetAlign(alClient);
    FButton->SetFocusControl(this);
    FButton->SetEnabled(Enabled());
    FButton->OnTopClick = [this](TObject* S) { UpClick(S); };
    FButton->OnBottomClick = [this](TObject* S) { DownClick(S); };
  } else {
    FUpDown = new TKvUpDown(this);
    FUpDown->SetParent(this);
    FUpDown->SetEnabled(Enabled());
    // The up-down has no focus link, so its handler focuses the edit itself and then maps btNext
    // to up and btPrev to down.
    FUpDown->OnClick = [this](TObject*, TUDBtnType B) {
      if (TabStop() && CanFocus() && !Focused()) SetFocus();
      if (B == btNext) UpClick(this);
      else DownClick(this);
    };
  }
  ResizeButton();
}

void TKvSpinEdit::ResizeButton() {
  // Placed in client coordinates; the edit's children sit in its window's coordinates.
  const int32_t fw = FrameWidth() - FBorderWidth;
  const int32_t cw = ClientWidth(), ch = ClientHeight();
  int32_t bw = 0;
  if (FBtnWindow) {
    // A sunken edge: one pixel out at the top and right, three less than the edit's height.
    const bool sunken = FBorderStyle == bsSingle && FCtl3D;
    // With FHeight 21 and a sunken edge, size is 18. With cw 100 and fw 2, the window lands at x =
    // 2 + 101 - 18 = 85, y = 1. Without the sunken edge the button is a square of the client
    // height.
    const int32_t size = std::max(0, sunken ? FHeight - 3 : ch);
    FBtnWindow->SetBounds(fw + (sunken ? cw + 1 : cw) - size, fw + (sunken ? -1 : 0), size, size);
    bw = size;
  } else if (FUpDown) {
    // The up-down keeps its own width, spans the full client height and sits flush with the
    // client's right edge.
    FUpDown->SetBounds(fw + cw - FUpDown->Width(), fw, FUpDown->Width(), ch);
    bw = FUpDown->Width();
  }
  // Typed text stops 2 pixels before the button: with cw 100 and bw 18, the edit rectangle is 80
  // wide.
  SetEditRect(Rect(0, 0, std::max(0, cw - bw - 2), ch + 1));
}

int32_t TKvSpinEdit::MinHeight() {
  TBitmap b(1, 1);
  b.Canvas().Font().Assign(Font());
  // The minimum is the font's height of "0" plus 5 pixels; a 13-pixel font gives 18.
  return b.Canvas().TextHeight("0") + 4 * 1 + 1;
}

void TKvSpinEdit::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  // The minimum is enforced only when the height changes, so a move or a width-only change keeps
  // the current height.
  if (AHeight != FHeight) AHeight = std::max(AHeight, MinHeight());
  TCustomEdit::SetBounds(ALeft, ATop, AWidth, AHeight);
  ResizeButton();
}

void TKvSpinEdit::CreateWnd() {
  TCustomEdit::CreateWnd();
  // Once the window exists, the button and edit rectangle are laid out again from its frame and
  // client sizes.
  ResizeButton();
}

double TKvSpinEdit::CheckValue(double NewValue) const {
  // Equal bounds, as with both at their default of 0, mean no range. Otherwise, with a range of 0
  // to 10, 12 becomes 10 and -3 becomes 0.
  if (FMaxValue != FMinValue) {
    if (NewValue < FMinValue) return FMinValue;
    if (NewValue > FMaxValue) return FMaxValue;
  }
  return NewValue;
}

bool TKvSpinEdit::ReadText(double& Out) const {
  const std::string t = Trim(FText);
  switch (FValueType) {
    case vtFloat:
      return TryStrToFloat(t, Out);
    case vtHex: {
      // Signs and a leading $ are refused before the $ prefix is added, so "1F" reads as 31 and
      // "-1F" fails.
      if (t.empty() || t[0] == '$' || t[0] == '-' || t[0] == '+') return false;
      int64_t v = 0;
      if (!TryStrToInt64("$" + t, v)) return false;
      Out = static_cast<double>(v);
      return true;
    }
    default: {
      int64_t v = 0;
      // In integer mode any $, x or X makes the text unreadable, so hex spellings are not read as
      // numbers there.
      if (t.find_first_of("$xX") != std::string::npos || !TryStrToInt64(t, v)) return false;
      Out = static_cast<double>(v);
      return true;
    }
  }
}

double TKvSpinEdit::Value() const {
  double v = 0;
  // What was typed counts only within the range: a caller never sees a value outside it.
  if (ReadText(v)) return CheckValue(v);
  // Unreadable text gives the minimum, truncated outside float mode: with a minimum of 2.7 in
  // integer mode, "abc" reads as 2.
  return FValueType == vtFloat ? FMinValue : static_cast<double>(Trunc(FMinValue));
}

// Trunc32 cuts toward zero, so 3.9 becomes 3 and -3.9 becomes -3.
int32_t TKvSpinEdit::AsInteger() const { return Trunc32(Value()); }

void TKvSpinEdit::SetValue(double NewValue) {
  // The value is clamped before it is formatted. Float mode uses FDecimal fixed decimals, so
  // 3.14159 with 2 decimals becomes "3.14". Hex 255 becomes "FF". Integer mode rounds.
  const double v = CheckValue(NewValue);
  switch (FValueType) {
    case vtFloat:
      SetText(FloatToStrF(v, ffFixed, 15, FDecimal));
      break;
    case vtHex:
      SetText(IntToHex(Round(v), 1));
      break;
    default:
      SetText(IntToStr(Round(v)));
      break;
  }
}

void TKvSpinEdit::SetValueType(TValueType NewType) {
  if (NewType == FValueType) return;
  // The value is read under the old type before switching, so the number is kept and only
  // rewritten: integer 26 becomes hex "1A".
  const double v = Value();
  FValueType = NewType;
  SetValue(v);
  if (NewType == vtInteger || NewType == vtHex) {
    // Integer and hex modes need a whole step: an Increment of 0.4 rounds to 0 and is then set to
    // 1.
    FIncrement = static_cast<double>(Round(FIncrement));
    if (FIncrement == 0) FIncrement = 1;
  }
}

void TKvSpinEdit::SetDecimal(uint8_t NewValue) {
  if (NewValue == FDecimal) return;
  // The value is reread and rewritten so the text shows the new number of decimals.
  const double v = Value();
  FDecimal = NewValue;
  SetValue(v);
}

void TKvSpinEdit::Change() {
  if (!FHoldChange) TCustomEdit::Change();
}

// Shared by both step directions. FHoldChange silences the Change that SetText would raise, so
// exactly one Change follows, and only if the text really changed. The click event fires either
// way, even when clamping leaves the text unchanged, for example stepping up at the maximum.
void TKvSpinEdit::Step(double Delta, const TNotifyEvent& Event) {
  if (ReadOnly()) {
    MessageBeep(0);
    return;
  }
  const std::string old = FText;
  FHoldChange = true;
  try {
    SetValue(Value() + Delta);
  } catch (...) {
    // The flag is cleared before rethrowing; otherwise every later Change would stay suppressed.
    FHoldChange = false;
    throw;
  }
  FHoldChange = false;
  // SameText ignores case, so "ff" becoming "FF" counts as no change and does not set FModified.
  if (!SameText(old, FText)) {
    FModified = true;
    TCustomEdit::Change();
  }
  if (Event) Event(this);
}

void TKvSpinEdit::UpClick(TObject*) { Step(FIncrement, OnTopClick); }

void TKvSpinEdit::DownClick(TObject*) { Step(-FIncrement, OnBottomClick); }

bool TKvSpinEdit::IsValidChar(char32_t Key) {
  // Characters below 32 pass so that Backspace and other control keys keep working.
  bool ok = Key == '+' || Key == '-' || (Key >= '0' && Key <= '9') || Key < 32;
  if (FValueType == vtFloat) {
    // The decimal separator and E each pass only if the text does not yet contain one; their
    // position is not checked.
    if (Key == static_cast<char32_t>(static_cast<unsigned char>(DecimalSeparator)) &&
        FText.find(DecimalSeparator) == std::string::npos)
      ok = true;
    if ((Key == 'E' || Key == 'e') && UpperCase(FText).find('E') == std::string::npos) ok = true;
  } else if (FValueType == vtHex) {
    if ((Key >= 'A' && Key <= 'F') || (Key >= 'a' && Key <= 'f')) ok = true;
  }
  // With the editor disabled, every printable key and Backspace are refused, and only the other
  // control characters still pass.
  if (!FEditorEnabled && (Key >= 32 || Key == VK_BACK)) ok = false;
  return ok;
}

void TKvSpinEdit::KeyDown(uint16_t& Key, TShiftState Shift) {
  TCustomEdit::KeyDown(Key, Shift);
  if (FArrowKeys && (Key == VK_UP || Key == VK_DOWN)) {
    if (Key == VK_UP) UpClick(this);
    else DownClick(this);
    // Zeroing Key keeps the edit from moving the caret as well as stepping.
    Key = 0;
  } else if (Key == VK_DELETE && !FEditorEnabled) {
    // The text can only be stepped: Delete would type as much as Backspace.
    Key = 0;
    MessageBeep(0);
  }
}

void TKvSpinEdit::KeyPress(char32_t& Key) {
  if (!IsValidChar(Key)) {
    Key = 0;
    MessageBeep(0);
  }
  // A refused key has already been zeroed, so the base class never sees it.
  if (Key != 0) TCustomEdit::KeyPress(Key);
  // Enter reached the form as a dialog key already; the edit has no use for it.
  if (Key == '\r') Key = 0;
}

void TKvSpinEdit::DoExit() {
  double v = 0;
  // Leaving the edit pulls a typed number back into range: with a range of 0 to 10, "15" becomes
  // "10". Unreadable text is left as it is.
  if (ReadText(v) && CheckValue(v) != v) SetValue(v);
  TCustomEdit::DoExit();
}

void TKvSpinEdit::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_CUT:
    case WM_PASTE:
      // Returning without calling the base class drops the message, so cut and paste do nothing.
      if (!FEditorEnabled || ReadOnly()) return;
      TCustomEdit::Dispatch(Message);
      return;
    case CM_ENABLEDCHANGED:
      TCustomEdit::Dispatch(Message);
      if (FButton) FButton->SetEnabled(Enabled());
      if (FUpDown) FUpDown->SetEnabled(Enabled());
      return;
    case CM_FONTCHANGED:
      TCustomEdit::Dispatch(Message);
      // The height grows only when the new font needs more room; a smaller font does not shrink
      // the edit.
      if (FHeight < MinHeight()) SetHeight(MinHeight());
      return;
    default:
      TCustomEdit::Dispatch(Message);
  }
}

const TPropertyTable& TKvSpinEdit::PropertyTable() const {
  // The table is built once and adds the spin properties and both click events to the edit's
  // published properties.
  static const auto& table = TPropertyTable::Make<TKvSpinEdit>(TCustomEdit::PropertyTable(), [](auto& p) {
    p.Enum("Alignment", &TKvSpinEdit::Alignment, &TKvSpinEdit::SetAlignment,
           {"taLeftJustify", "taRightJustify", "taCenter"});
    p.Bool("ArrowKeys", &TKvSpinEdit::ArrowKeys, &TKvSpinEdit::SetArrowKeys);
    p.Enum("ButtonKind", &TKvSpinEdit::ButtonKind, &TKvSpinEdit::SetButtonKind, {"bkStandard", "bkDiagonal"});
    p.Integer("Decimal", &TKvSpinEdit::Decimal, &TKvSpinEdit::SetDecimal);
    p.Bool("EditorEnabled", &TKvSpinEdit::EditorEnabled, &TKvSpinEdit::SetEditorEnabled);
    p.Float("Increment", &TKvSpinEdit::Increment, &TKvSpinEdit::SetIncrement, ftExtended).Default(1.0);
    p.Float("MaxValue", &TKvSpinEdit::MaxValue, &TKvSpinEdit::SetMaxValue, ftExtended).Default(0.0);
    p.Float("MinValue", &TKvSpinEdit::MinValue, &TKvSpinEdit::SetMinValue, ftExtended).Default(0.0);
    p.Enum("ValueType", &TKvSpinEdit::ValueType, &TKvSpinEdit::SetValueType, {"vtInteger", "vtFloat", "vtHex"});
    p.Float("Value", &TKvSpinEdit::Value, &TKvSpinEdit::SetValue, ftExtended).Default(0.0);
    p.Method("OnTopClick");
    p.Method("OnBottomClick");
  });
  return table;
}

// ---- TmyKvSpinEdit ----

void TmyKvSpinEdit::UpClick(TObject*) {
  // This override only raises the event: the text is not stepped, ReadOnly is not checked and no
  // Change is sent.
  if (OnTopClick) OnTopClick(this);
}

void TmyKvSpinEdit::DownClick(TObject*) {
  if (OnBottomClick) OnBottomClick(this);
}

}  // namespace kv
