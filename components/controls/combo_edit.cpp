// The combo edit, its button and the pop-up window base.
#include "components/controls/combo_edit.h"

#include <algorithm>

namespace kv {

// ---- TPopupWindow ----

TPopupWindow::TPopupWindow(TCustomComboEdit* AEditor) : TCustomForm(AEditor), FEditor(AEditor) {
  // Borderless, never activated, topmost, and hidden until ShowPopup places and shows it.
  SetBorderStyle(bsNone);
  SetNoActivate(true);
  SetFormStyle(fsStayOnTop);
  SetVisible(false);
}

TPopupWindow::~TPopupWindow() = default;

void TPopupWindow::CreateParams(TCreateParams& Params) {
  TCustomForm::CreateParams(Params);
  // WS_POPUP makes it a top-level window placed in screen coordinates, as PopupDropDown computes
  // them. CS_SAVEBITS lets the system restore the pixels beneath it.
  Params.Style |= WS_POPUP | WS_BORDER;
  Params.ExStyle |= WS_EX_TOOLWINDOW;
  Params.WindowClass.style |= CS_SAVEBITS;
}

void TPopupWindow::CloseUp(bool Accept) {
  // Only raises the callback; hiding is left to the handler, such as the editor's PopupCloseUp.
  if (OnCloseUp) OnCloseUp(this, Accept);
}

void TPopupWindow::Dispatch(TMessage& Message) {
  // A pop-up is never activated by a click.
  if (Message.Msg == WM_ACTIVATE) return;
  TCustomForm::Dispatch(Message);
}

// ---- glyphs ----

void MakeDropDownGlyph(TBitmap& Glyph) {
  // A 7x4 picture: row i is drawn from x = i to 6 - i, giving 7, 5, 3 and 1 black pixels, a
  // downward triangle. White is then made transparent.
  Glyph.SetSize(7, 4);
  TCanvas& c = Glyph.Canvas();
  c.Brush().SetStyle(bsSolid);
  c.Brush().SetColor(clWhite);
  c.FillRect(Rect(0, 0, 7, 4));
  c.Pen().SetColor(clBlack);
  for (int32_t i = 0; i < 4; ++i) {
    c.MoveTo(i, i);
    c.LineTo(7 - i, i);
  }
  Glyph.SetTransparentColor(clWhite);
}

void MakeEllipsisGlyph(TBitmap& Glyph, int32_t ButtonWidth) {
  // A 21-px button gives a 15-px-wide picture.
  const int32_t w = std::max(1, ButtonWidth - 6);
  Glyph.SetSize(w, 4);
  TCanvas& c = Glyph.Canvas();
  c.Brush().SetStyle(bsSolid);
  c.Brush().SetColor(clWhite);
  c.FillRect(Rect(0, 0, w, 4));
  // For w = 15: gap = clamp(4, 1, 3) = 3 and left = (15 - 12) / 2 = 1, so the 2x2 dots sit at x =
  // 1, 6 and 11 on rows 1 to 2.
  const int32_t gap = std::clamp((w - 6) / 2, 1, 3);
  const int32_t left = (w - (3 * 2 + 2 * gap)) / 2;
  c.Brush().SetColor(clBlack);
  for (int32_t i = 0; i < 3; ++i) {
    const int32_t x = left + i * (2 + gap);
    c.FillRect(Rect(x, 1, x + 2, 3));
  }
  Glyph.SetTransparentColor(clWhite);
}

// ---- TEditButton ----

TEditButton::TEditButton(TComponent* AOwner) : TKvSpeedButton(AOwner) { SetStyle(bsNew); }

void TEditButton::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  // Reset on every press, so a flag left over from an earlier press cannot swallow a later click.
  FNoAction = false;
  if (Button == mbLeft)
    if (auto* edit = dynamic_cast<TCustomComboEdit*>(Owner()); edit && edit->PopupVisible()) {
      // The press closes the pop-up accepting; the click that follows does nothing.
      FNoAction = true;
      // Closes before the base MouseDown. The flag makes the click that follows a no-op, so it
      // cannot reopen the pop-up.
      edit->PopupCloseUp(edit->Popup(), true);
    }
  TKvSpeedButton::MouseDown(Button, Shift, X, Y);
}

void TEditButton::Click() {
  if (FNoAction) {
    // The flag is used once.
    FNoAction = false;
    return;
  }
  TKvSpeedButton::Click();
}

// ---- TCustomComboEdit ----

TCustomComboEdit::TCustomComboEdit(TComponent* AOwner) : TCustomMaskEdit(AOwner) {
  FHeight = 21;
  // The button fills its own child window, which UpdateControls places at the edit's right edge.
  FBtnControl = new TWinControl(this);
  FBtnControl->SetParent(this);
  FButton = new TEditButton(this);
  FButton->SetParent(FBtnControl);
  FButton->SetAlign(alClient);
  // The click goes through DoClick, so ReadOnly and AlwaysEnable are honoured.
  FButton->OnClick = [this](TObject*) { DoClick(); };
  UpdateControls();
}

TCustomComboEdit::~TCustomComboEdit() {
  // The watch is stopped before the pop-up is deleted, so its callback cannot reach a deleted
  // window.
  FWatch.Stop();
  delete FPopup;
  FPopup = nullptr;
  delete FButton;
  delete FBtnControl;
}

const std::string& TCustomComboEdit::ButtonHint() const { return FButton->Hint(); }

void TCustomComboEdit::SetButtonHint(const std::string& Value) { FButton->SetHint(Value); }

void TCustomComboEdit::SetButtonWidth(int32_t Value) {
  if (FGlyphKind == gkDropDown) return;  // fixed to the scroll bar's width
  if (Value == FButtonWidth) return;
  FButtonWidth = Value;
  // The ellipsis picture is sized from the button width, so it is redrawn.
  if (FGlyphKind == gkEllipsis) RecreateGlyph();
  UpdateControls();
}

// Matches the width RecreateGlyph gives each kind. StoredIf compares against it to decide whether
// ButtonWidth is written. For gkDefault, a 64-px strip of 4 glyphs gives 16 + 6 = 22, and the
// result is never below 21.
int32_t TCustomComboEdit::DefaultButtonWidth() const {
  switch (FGlyphKind) {
    case gkDropDown: return SystemScrollBarWidth();
    case gkDefault: {
      TBitmap g(0, 0, pf24bit);
      // DefaultGlyph is a non-const virtual, hence the cast.
      const_cast<TCustomComboEdit*>(this)->DefaultGlyph(g);
      return std::max(21, g.Width() / std::max(1, DefaultNumGlyphs()) + 6);
    }
    default: return 21;
  }
}

void TCustomComboEdit::SetDirectInput(bool Value) {
  // WindowReadOnly combines ReadOnly, DirectInput and whether an open pop-up disabled the edit;
  // both setters reapply it.
  FDirectInput = Value;
  UpdateWindowReadOnly();
}

void TCustomComboEdit::SetReadOnly(bool Value) {
  FReadOnly = Value;
  UpdateWindowReadOnly();
}

void TCustomComboEdit::SetGlyph(const TBitmap* Value) {
  // Null clears the picture.
  if (Value) FGlyph.Assign(Value);
  else FGlyph.SetSize(0, 0);
  FGlyphKind = gkCustom;
  RecreateGlyph();
}

void TCustomComboEdit::SetGlyphKind(TGlyphKind Value) {
  if (Value == FGlyphKind) return;
  FGlyphKind = Value;
  // Switching to custom drops the previous picture until SetGlyph supplies one.
  if (FGlyphKind == gkCustom) FGlyph.SetSize(0, 0);
  RecreateGlyph();
}

void TCustomComboEdit::SetNumGlyphs(int32_t Value) {
  // Kinds that draw their own picture force the glyph count; the result is kept within 1 to 4.
  if (FGlyphKind == gkDropDown || FGlyphKind == gkEllipsis) Value = 1;
  else if (FGlyphKind == gkDefault) Value = DefaultNumGlyphs();
  FNumGlyphs = std::clamp(Value, 1, 4);
  FButton->SetNumGlyphs(FNumGlyphs);
}

void TCustomComboEdit::DefaultGlyph(TBitmap& Glyph) { Glyph.SetSize(0, 0); }

void TCustomComboEdit::RecreateGlyph() {
  // Builds the picture for the current kind and hands it to the button. It then lays out again,
  // since the width may have changed.
  TBitmap g(0, 0, pf24bit);
  switch (FGlyphKind) {
    case gkDefault:
      DefaultGlyph(g);
      FNumGlyphs = DefaultNumGlyphs();
      // Only ever widens: a 64-px strip of 4 gives 22, which replaces 21.
      if (g.Width() > 0) FButtonWidth = std::max(FButtonWidth, g.Width() / FNumGlyphs + 6);
      break;
    case gkDropDown:
      MakeDropDownGlyph(g);
      FNumGlyphs = 1;
      FButtonWidth = SystemScrollBarWidth();
      break;
    case gkEllipsis:
      MakeEllipsisGlyph(g, FButtonWidth);
      FNumGlyphs = 1;
      break;
    default:
      g.Assign(&FGlyph);
      break;
  }
  // An empty picture is passed as null, so the button shows none.
  FButton->SetGlyph(g.Width() > 0 ? &g : nullptr);
  FButton->SetNumGlyphs(FNumGlyphs);
  UpdateControls();
}

void TCustomComboEdit::UpdateControls() {
  // A width of 0 or 1 hides the button, and the edit rectangle then spans the full width.
  const bool shown = FButtonWidth > 1;
  const int32_t bw = shown ? FButtonWidth : 0;
  FBtnControl->SetVisible(shown);
  // In client coordinates by the border kind; the edit's children sit in its window's
  // coordinates, so the frame is added.
  const int32_t fw = FrameWidth() - FBorderWidth;
  TRect r;
  // Three layouts by border. A 3D single border gives, for width 100 and button 21, left 75 and
  // height FHeight - 4. A flat single border is inset by 2 px. No border uses the full height.
  if (FBorderStyle == bsSingle && FCtl3D) r = Bounds(FWidth - bw - 4, 0, bw, FHeight - 4);
  else if (FBorderStyle == bsSingle) r = Bounds(FWidth - bw - 2, 2, bw, FHeight - 4);
  else r = Bounds(FWidth - bw, 0, bw, FHeight);
  FBtnControl->SetBounds(r.Left + fw, r.Top + fw, r.Width(), std::max(0, r.Height()));
  // The typing area stops 2 px short of the button.
  SetEditRect(Rect(0, 0, std::max(0, ClientWidth() - bw - 2), ClientHeight() + 1));
}

int32_t TCustomComboEdit::MinHeight() const {
  TBitmap b(1, 1);
  const int32_t system = b.Canvas().TextHeight("0");  // a fresh canvas has the system font
  b.Canvas().Font().Assign(Font());
  // For example, a system height of 16 and a font height of 13 give 13 + 5 = 18.
  return std::min(system, b.Canvas().TextHeight("0")) + 4 * 1 + 1;
}

void TCustomComboEdit::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  // Only a changed height is raised to MinHeight; a pure move or width change keeps the current
  // height.
  if (AHeight != FHeight) AHeight = std::max(AHeight, MinHeight());
  TCustomMaskEdit::SetBounds(ALeft, ATop, AWidth, AHeight);
  // FBtnControl stays null until the constructor creates it.
  if (FBtnControl) UpdateControls();
}

void TCustomComboEdit::CreateWnd() {
  TCustomMaskEdit::CreateWnd();
  UpdateControls();
}

void TCustomComboEdit::DoClick() {
  // A read-only edit ignores the button unless AlwaysEnable is set.
  if (FReadOnly && !FAlwaysEnable) return;
  ButtonClick();
}

void TCustomComboEdit::ButtonClick() {
  // The event fires first, even without a pop-up; then the pop-up is toggled.
  if (OnButtonClick) OnButtonClick(this);
  if (!FPopup) return;
  if (FPopupVisible) PopupCloseUp(FPopup, true);
  else PopupDropDown(true);
}

void TCustomComboEdit::PopupDropDown(bool DisableEdit) {
  // Does nothing with no pop-up, with a read-only edit, or while the pop-up is already showing.
  if (!FPopup || FReadOnly || FPopupVisible) return;
  const TPoint p = Parent() ? Parent()->ClientToScreen(TPoint{FLeft, FTop}) : TPoint{FLeft, FTop};
  const int32_t pw = FPopup->Width(), ph = FPopup->Height();
  const int32_t sw = Screen->Width(), sh = Screen->Height();
  int32_t y = p.Y + FHeight;
  // For example, an edit at y 700 that is 21 high and a 200-high pop-up on a 768-high screen: 721
  // + 200 > 768, so y = 500.
  if (y + ph > sh) y = p.Y - ph;  // no room below: above the edit
  int32_t x;
  if (FPopupAlign == epaRight) {
    // Right alignment lines up the pop-up's right edge with the edit's. If that runs off the
    // screen on the left, the pop-up falls back to the edit's left edge.
    x = p.X + FWidth - pw;
    if (x < 0) x = p.X;
  } else {
    x = p.X;
    if (x + pw > sw) x = p.X + FWidth - pw;
  }
  // Keeps the pop-up on screen horizontally; a pop-up wider than the screen gets x = 0.
  x = std::clamp(x, 0, std::max(0, sw - pw));
  // Empty text is passed as null.
  SetPopupValue(FText.empty() ? TPopupValue() : TPopupValue(FText));
  if (CanFocus() && !Focused()) SetFocus();
  ShowPopup(TPoint{x, y});
  FPopupVisible = true;
  if (DisableEdit) {
    FPopupDisabledEdit = true;
    UpdateWindowReadOnly();
    SetCaretVisible(false);
  }
  // A click outside the pop-up and the button area closes it without accepting. Presses on the
  // button are handled by TEditButton::MouseDown instead.
  FWatch.Start({FPopup, FBtnControl}, [this] { PopupCloseUp(FPopup, false); });
}

void TCustomComboEdit::ShowPopup(TPoint Origin) {
  FPopup->SetBounds(Origin.X, Origin.Y, FPopup->Width(), FPopup->Height());
  FPopup->Show();
}

void TCustomComboEdit::HidePopup() { FPopup->Hide(); }

// The base accepts every value; descendants may refuse or adjust it.
bool TCustomComboEdit::AcceptPopup(TPopupValue&) { return true; }

void TCustomComboEdit::AcceptValue(const TPopupValue& Value) {
  // Null becomes empty text. Equal text leaves FModified and the text as they are.
  const std::string t = Value.value_or("");
  if (t == FText) return;
  FModified = true;
  SetText(t);
}

void TCustomComboEdit::SetPopupValue(const TPopupValue& Value) {
  if (FPopup) FPopup->SetValue(Value);
}

TPopupValue TCustomComboEdit::GetPopupValue() { return FPopup ? FPopup->GetValue() : TPopupValue(); }

void TCustomComboEdit::PopupCloseUp(TObject*, bool Accept) {
  // Makes repeated close-ups harmless, as when Escape is followed by DoExit.
  if (!FPopup || !FPopupVisible) return;
  try {
    // Capture held by the pop-up or one of its children is released, so mouse input returns to
    // normal.
    if (TControl* cap = GetCaptureControl(); cap && (cap == FPopup || FPopup->ContainsControl(cap))) ReleaseCapture();
    // The value is read before the pop-up is hidden.
    TPopupValue v = GetPopupValue();
    HidePopup();
    FWatch.Stop();
    try {
      if (CanFocus()) SetFocus();
    } catch (...) {
      // a failed focus is no reason to lose the value
    }
    SetCaretVisible(true);
    FPopupDisabledEdit = false;
    UpdateWindowReadOnly();
    Invalidate();
    // The value is applied only if accepting was asked for, AcceptPopup agrees and the edit may be
    // modified.
    if (Accept && AcceptPopup(v) && EditCanModify()) {
      AcceptValue(v);
      if (Focused()) SelectAll();
    }
  } catch (...) {
    // The flag is cleared on the failing path too, before the exception is passed on.
    FPopupVisible = false;
    throw;
  }
  FPopupVisible = false;
}

void TCustomComboEdit::KeyDown(uint16_t& Key, TShiftState Shift) {
  // With the default Alt+Down, the key runs the button. Zeroing Key keeps the base from seeing it.
  if (Key != 0 && FButtonWidth > 0 && ShortCut(Key, Shift) == FClickKey) {
    DoClick();
    Key = 0;
    return;
  }
  TCustomMaskEdit::KeyDown(Key, Shift);
}

void TCustomComboEdit::KeyPress(char32_t& Key) {
  // Enter closes accepting and Escape (0x1b) closes without accepting; the key is consumed either
  // way.
  if (FPopupVisible && (Key == '\r' || Key == 0x1b)) {
    PopupCloseUp(FPopup, Key == '\r');
    Key = 0;
    return;
  }
  TCustomMaskEdit::KeyPress(Key);
  // Enter went to the form as a dialog key; the edit itself has no use for it.
  if (Key == '\r') Key = 0;
}

void TCustomComboEdit::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  if (Button == mbLeft && FPopupVisible) {
    if (CanFocus()) SetFocus();
    PopupCloseUp(FPopup, false);
  }
  TCustomMaskEdit::MouseDown(Button, Shift, X, Y);
}

void TCustomComboEdit::DoEnter() {
  // The mask edit's enter handling runs only when typing is allowed; otherwise TWinControl's runs.
  if (FDirectInput) TCustomMaskEdit::DoEnter();
  else TWinControl::DoEnter();
}

void TCustomComboEdit::DoExit() {
  // Losing focus closes the pop-up without accepting.
  if (FPopupVisible) PopupCloseUp(FPopup, false);
  TCustomMaskEdit::DoExit();
}

void TCustomComboEdit::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_WANTSPECIALKEY:
      // Enter and Escape close a showing pop-up before the form sees them.
      if (FPopupVisible && (Message.WParam == VK_RETURN || Message.WParam == VK_ESCAPE)) {
        // Claiming the key lets it reach KeyPress, which closes the pop-up.
        Message.Result = 1;
        return;
      }
      TCustomMaskEdit::Dispatch(Message);
      return;
    case WM_CUT:
    case WM_PASTE:
      // Cut and paste are dropped when typing is off or the edit is read-only.
      if (!FDirectInput || FReadOnly) return;
      TCustomMaskEdit::Dispatch(Message);
      return;
    case CM_ENABLEDCHANGED:
      TCustomMaskEdit::Dispatch(Message);
      // The button's enabled state follows the edit's.
      FButton->SetEnabled(Enabled());
      return;
    case WM_SIZE:
      TCustomMaskEdit::Dispatch(Message);
      UpdateControls();
      return;
    default:
      TCustomMaskEdit::Dispatch(Message);
  }
}

const TPropertyTable& TCustomComboEdit::PropertyTable() const {
  static const auto& table = TPropertyTable::Make<TCustomComboEdit>(TCustomMaskEdit::PropertyTable(), [](auto& p) {
    // ButtonWidth is written only when it differs from the kind's default, and Glyph only for the
    // custom kind.
    p.Integer("ButtonWidth", &TCustomComboEdit::ButtonWidth, &TCustomComboEdit::SetButtonWidth)
        .StoredIf([](const TCustomComboEdit& E) { return E.ButtonWidth() != E.DefaultButtonWidth(); });
    p.Bool("ReadOnly", &TCustomComboEdit::ReadOnly, &TCustomComboEdit::SetReadOnly).Default(false);
    p.Object("Glyph", [](const TCustomComboEdit& E) { return const_cast<TBitmap*>(&E.Glyph()); },
             [](TCustomComboEdit& E, TBitmap* B) { E.SetGlyph(B); })
        .StoredIf([](const TCustomComboEdit& E) { return E.GlyphKind() == gkCustom; });
    p.String("ButtonHint", &TCustomComboEdit::ButtonHint, &TCustomComboEdit::SetButtonHint);
    p.Integer("ClickKey", &TCustomComboEdit::ClickKey, &TCustomComboEdit::SetClickKey);
    p.Bool("DirectInput", &TCustomComboEdit::DirectInput, &TCustomComboEdit::SetDirectInput);
    p.Enum("GlyphKind", &TCustomComboEdit::GlyphKind, &TCustomComboEdit::SetGlyphKind,
           {"gkCustom", "gkDefault", "gkDropDown", "gkEllipsis"});
    p.Integer("NumGlyphs", &TCustomComboEdit::NumGlyphs, &TCustomComboEdit::SetNumGlyphs);
    p.Enum("PopupAlign", &TCustomComboEdit::PopupAlign, &TCustomComboEdit::SetPopupAlign, {"epaRight", "epaLeft"});
    p.Method("OnButtonClick");
  });
  return table;
}

}  // namespace kv
