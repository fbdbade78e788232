// The speed button: painting through its off-screen picture, pressing,
// groups, drop-down menus and auto-repeat.
#include "components/controls/kv_speed_button.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "components/controls/control_input.h"
#include "components/draw_utils.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/ticks.h"
#include "platform/ui/forms.h"
#include "platform/ui/panel.h"

namespace kv {

// Starts as a 25 x 25 button that takes its parent's font but shows its own hint. It sends every
// change of the glyph engine to GlyphChanged, which holds back the repaint while a pending glyph
// is being drawn.
TKvSpeedButton::TKvSpeedButton(TComponent* AOwner)
    : TGraphicControl(AOwner), FGlyph(std::make_unique<TKvButtonGlyph>()) {
  FControlStyle = TControlStyle{csCaptureMouse, csOpaque, csDoubleClicks, csReplicatable};
  FWidth = 25;
  FHeight = 25;
  FParentFont = true;
  FParentShowHint = false;
  FShowHint = true;
  FGlyph->OnChange = [this](TObject*) { GlyphChanged(); };
}

// Unregisters from the action so that it no longer calls ActionChanged on this button. It stops
// the repeat timer before the unique_ptr destroys it, and clears the glyph's callback, which
// captures this.
TKvSpeedButton::~TKvSpeedButton() {
  if (FAction) FAction->UnRegisterClient(this);
  if (FRepeatTimer) FRepeatTimer->SetEnabled(false);
  FGlyph->OnChange = nullptr;
}

// Once the streamed properties are in, builds the glyph images for the current state, or for the
// disabled state if the button is disabled.
void TKvSpeedButton::Loaded() {
  TGraphicControl::Loaded();
  FGlyph->CreateButtonGlyph(Enabled() ? FState : sbsDisabled);
}

// Drawn at the first need, the glyph changes nothing already shown: no repaint is asked for.
void TKvSpeedButton::GlyphChanged() {
  if (!FDrawingPendingGlyph) Invalidate();
}

void TKvSpeedButton::DrawPendingGlyph() {
  if (!FGlyphSource) return;
  // The source is taken out before it is called. Its own SetGlyph, and any call to Glyph() or
  // NumGlyphs() inside it, then find nothing pending and do not run it again.
  const std::function<void(TKvSpeedButton&)> source = std::exchange(FGlyphSource, nullptr);
  // The guard sets the flag for the length of the call and clears it on exit, even when the source
  // throws, so GlyphChanged skips Invalidate only while the source runs.
  const struct TDrawing {
    bool& Flag;
    explicit TDrawing(bool& F) : Flag(F) { Flag = true; }
    ~TDrawing() { Flag = false; }
  } drawing(FDrawingPendingGlyph);
  source(*this);
}

// ---- properties ----

void TKvSpeedButton::SetAlignment(TAlignment Value) {
  // The alignment lives in the glyph engine, not in a field of the button.
  if (Value == FGlyph->Alignment()) return;
  FGlyph->SetAlignment(Value);
  Invalidate();
}

void TKvSpeedButton::SetAllowAllUp(bool Value) {
  if (Value == FAllowAllUp) return;
  FAllowAllUp = Value;
  // The broadcast makes the other buttons of the group copy this AllowAllUp.
  UpdateExclusive();
}

void TKvSpeedButton::SetAllowTimer(bool Value) {
  FAllowTimer = Value;
  // Turning the timer off stops a repeat that is running; turning it on takes effect at the next
  // press.
  if (!Value && FRepeatTimer) FRepeatTimer->SetEnabled(false);
}

void TKvSpeedButton::SetGroupIndex(int32_t Value) {
  if (Value == FGroupIndex) return;
  FGroupIndex = Value;
  UpdateExclusive();
}

void TKvSpeedButton::SetDown(bool Value) {
  // A button outside any group (index 0) cannot stay down, so SetDown(true) is dropped there.
  if (FGroupIndex == 0) Value = false;
  if (Value == FDown) return;
  // Without AllowAllUp a down button is not raised directly; it goes up only when another button
  // of its group goes down. Example: in group 1 with AllowAllUp false, SetDown(false) on a down
  // button returns at once and the button stays down.
  if (FDown && !FAllowAllUp) return;
  FDown = Value;
  if (Value) {
    if (FState == sbsUp) Invalidate();
    FState = sbsLatched;
  } else {
    FState = sbsUp;
  }
  Repaint();
  // Broadcast only on going down, so the other down button of the group rises.
  if (Value) UpdateExclusive();
  Invalidate();
}

void TKvSpeedButton::UpdateExclusive() {
  if (!FParent) return;
  // The group index rides in WParam and the sender in LParam. Each sibling speed button, this one
  // included, gets the message; the handler skips the sender and other groups.
  TMessage m{CM_SPEEDBUTTONPRESSED, static_cast<WPARAM>(FGroupIndex), reinterpret_cast<LPARAM>(this), 0};
  for (int32_t i = 0; i < FParent->ControlCount(); ++i) {
    TControl* c = FParent->Controls(i);
    if (dynamic_cast<TKvSpeedButton*>(c)) c->Perform(m.Msg, m.WParam, m.LParam);
  }
}

void TKvSpeedButton::SetDropDownMenu(TPopupMenu* Value) {
  if (Value == FDropDownMenu) return;
  // The free notification makes Notification clear the pointer when the menu is destroyed.
  if (FDropDownMenu) FDropDownMenu->RemoveFreeNotification(this);
  FDropDownMenu = Value;
  if (Value) Value->FreeNotification(this);
  // The menu shows on the face only as the drop-down mark.
  if (FMarkDropDown) Invalidate();
}

void TKvSpeedButton::SetFlat(bool Value) {
  if (Value == FFlat) return;
  FFlat = Value;
  Invalidate();
}

void TKvSpeedButton::SetGrayedInactive(bool Value) {
  if (Value == FGrayedInactive) return;
  FGrayedInactive = Value;
  Invalidate();
}

void TKvSpeedButton::SetLayout(TButtonLayout Value) {
  if (Value == FLayout) return;
  FLayout = Value;
  Invalidate();
}

void TKvSpeedButton::SetMargin(int32_t Value) {
  // -1 is the lowest margin taken; anything below it is ignored without notice.
  if (Value == FMargin || Value < -1) return;
  FMargin = Value;
  Invalidate();
}

void TKvSpeedButton::SetMarkDropDown(bool Value) {
  if (Value == FMarkDropDown) return;
  FMarkDropDown = Value;
  Invalidate();
}

void TKvSpeedButton::SetNumGlyphs(int32_t Value) {
  // Clamped to 0..5, so 7 becomes 5 and -2 becomes 0.
  FGlyph->SetNumGlyphs(std::clamp(Value, 0, 5));
}

void TKvSpeedButton::SetSpacing(int32_t Value) {
  if (Value == FSpacing) return;
  FSpacing = Value;
  Invalidate();
}

void TKvSpeedButton::SetStyle(TButtonStyle Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  Invalidate();
}

void TKvSpeedButton::SetTransparent(bool Value) {
  if (Value == FTransparent) return;
  FTransparent = Value;
  // Without csOpaque the framework lets the parent show through, matching the
  // PaintParentBackground step in Paint.
  if (Value) FControlStyle.Exclude(csOpaque);
  else FControlStyle.Include(csOpaque);
  Invalidate();
}

void TKvSpeedButton::SetWordWrap(bool Value) {
  if (Value == FGlyph->WordWrap()) return;
  FGlyph->SetWordWrap(Value);
  Invalidate();
}

void TKvSpeedButton::Notification(TComponent* AComponent, TOperation Operation) {
  TGraphicControl::Notification(AComponent, Operation);
  // Clears the menu and action pointers once those components are freed, so nothing here points at
  // them.
  if (Operation == opRemove && AComponent == FDropDownMenu) FDropDownMenu = nullptr;
  if (Operation == opRemove && AComponent == FAction) FAction = nullptr;
}

void TKvSpeedButton::SetAction(TBasicAction* Value) {
  if (Value == FAction) return;
  if (FAction) {
    FAction->UnRegisterClient(this);
    FAction->RemoveFreeNotification(this);
  }
  FAction = Value;
  // Reset, so the new action's first ActionChange does not take the button's caption or hint as
  // its own.
  FActionApplied = false;
  if (!Value) return;
  Value->RegisterClient(this);
  Value->FreeNotification(this);
  // While loading, CheckDefaults is true, and only values still at their defaults take the
  // action's.
  ActionChange(Value, ComponentState().Contains(csLoading));
}

void TKvSpeedButton::ActionChange(TBasicAction* Sender, bool CheckDefaults) {
  auto* a = dynamic_cast<TCustomAction*>(Sender);
  if (!a) return;
  // After the first link, a caption or hint set on the button itself (a
  // picture button without its caption, a hint of its own) outlives the
  // action's later changes of its state.
  const bool own = FActionApplied && Sender == FAction;
  // With CheckDefaults, the caption is copied only when it is empty. Otherwise it is copied for
  // another action, before the first link, or while the caption still equals what the action last
  // gave. Example: action "Open", button "Open"; the action is renamed "Load", the caption still
  // equals "Open", so it becomes "Load". A button set to "" stays "".
  if (CheckDefaults ? Caption().empty() : !own || Caption() == FActionCaption) SetCaption(a->Caption());
  // When checking defaults, only a button that is still enabled takes the action's Enabled.
  if (!CheckDefaults || Enabled()) SetEnabled(a->Enabled());
  if (CheckDefaults ? Hint().empty() : !own || Hint() == FActionHint) SetHint(a->Hint());
  if (Sender == FAction) {
    FActionCaption = a->Caption();
    FActionHint = a->Hint();
    FActionApplied = true;
  }
  if (ShowsAsActionSays() && (!CheckDefaults || Visible())) SetVisible(a->Visible());
  // Checked maps to Down only for grouped buttons. While loading, a button that is already down
  // stays down.
  if (FGroupIndex != 0 && (!CheckDefaults || !FDown)) SetDown(a->Checked());
  const TCustomImageList* images = a->ActionList() ? a->ActionList()->Images() : nullptr;
  // An image is taken only when the button has no glyph, counting a pending source, and the index
  // lies inside the list.
  if (!HasGlyph() && images && images->Count() > 0 && a->ImageIndex() >= 0 && a->ImageIndex() < images->Count()) {
    TBitmap g(images->Width(), images->Height(), pf24bit);
    // The background fill is then made the transparent colour, so pixels the image does not cover
    // drop out of the glyph.
    g.Canvas().Brush().SetColor(static_cast<TColor>(0xFF00FF));
    g.Canvas().FillRect(Rect(0, 0, g.Width(), g.Height()));
    images->Draw(g.Canvas(), 0, 0, a->ImageIndex());
    g.SetTransparentColor(static_cast<TColor>(0xFF00FF));
    SetGlyph(&g);
  }
}

// ---- painting ----

void TKvSpeedButton::DrawGlyphAndCaption(TCanvas& Canvas, const TRect& R, bool DrawMark, SpeedButtonState State) {
  FGlyph->Draw(Canvas, R, TPoint{0, 0}, Caption(), FLayout, FMargin, FSpacing, DrawMark, State, 0);
}

// The form's shown font where the button takes its form's: the size its
// neighbours' texts show at, not the design font's.
void TKvSpeedButton::AssignCaptionFont(TFont& Out) const { AssignShownFont(*this, Out); }

// Returns 0, meaning no width of its own, when there is no caption or the caption wraps. The
// off-screen canvas is used only to measure, in the font Paint uses.
int32_t TKvSpeedButton::OwnTextFitWidth() {
  if (Caption().empty() || WordWrap()) return 0;
  TCanvas& c = FOffscreen.Canvas();
  AssignCaptionFont(c.Font());
  TStringList lines;
  lines.SetText(Caption());
  int32_t text = 0;
  // A multi-line caption is as wide as its widest line.
  for (int32_t i = 0; i < lines.Count(); ++i) text = std::max(text, c.TextWidth(lines.Strings(i)));
  if (text == 0) return 0;
  // The frame takes up to three pixels a side, and a pressed button shifts its face by one.
  constexpr int32_t kFrame = 7;
  int32_t need = text + kFrame;
  const bool mark = FMarkDropDown && FDropDownMenu != nullptr;
  const TBitmap& strip = Glyph();
  // Dividing by at least 1 keeps a NumGlyphs of 0 from dividing by zero. A strip 64 wide holding 4
  // glyphs gives 16.
  const int32_t glyph = strip.Empty() ? 0 : strip.Width() / std::max<int32_t>(1, NumGlyphs());
  // Example: caption 30 px, glyph on the left 16 px wide, margin -1 counted as 0, spacing 1, mark
  // shown: 30 + 7 + 16 + 0 + 1 + 9 = 63. With the glyph above or below, the glyph adds nothing and
  // the mark adds 9 only when there is no glyph.
  if (FLayout == blGlyphLeft || FLayout == blGlyphRight) {
    need += glyph + std::max(FMargin, 0) + (glyph > 0 ? std::max(FSpacing, 0) : 0) + (mark ? 9 : 0);
  } else if (mark && glyph == 0) {
    need += 9;
  }
  return need;
}

void TKvSpeedButton::Paint() {
  // A pending glyph is drawn first, so it appears in this paint.
  DrawPendingGlyph();
  // Keeps FState in step with Enabled. On enabling again, a down grouped button comes back latched
  // and any other comes back up.
  if (!Enabled()) {
    FState = sbsDisabled;
    FDragging = false;
  } else if (FState == sbsDisabled) {
    FState = FDown && FGroupIndex != 0 ? sbsLatched : sbsUp;
  }
  SpeedButtonState paintState = FState;
  // A flat button that is not hovered paints as inactive, except at design time.
  if (FFlat && !FMouseInControl && !ComponentState().Contains(csDesigning)) paintState = sbsInactive;
  // Everything is drawn into the off-screen picture and copied to the screen in one Draw at the
  // end.
  FOffscreen.SetSize(ClientWidth(), ClientHeight());
  TCanvas& c = FOffscreen.Canvas();
  AssignCaptionFont(c.Font());
  c.Brush().SetStyle(bsSolid);
  c.Brush().SetColor(clBtnFace);
  c.FillRect(Rect(0, 0, FOffscreen.Width(), FOffscreen.Height()));
  if (FTransparent) PaintParentBackground(this, c);
  TRect r = Rect(0, 0, FOffscreen.Width(), FOffscreen.Height());
  // A flat, unhovered button that is not latched gets no frame, only a 2-pixel inset. Otherwise
  // DrawButtonFrame draws the frame, sunken when the button is pressed or latched, and returns the
  // inner rectangle.
  if (paintState == sbsInactive && FState != sbsLatched)
    r = Rect(r.Left + 2, r.Top + 2, r.Right - 2, r.Bottom - 2);
  else
    r = DrawButtonFrame(c, r, FState == sbsPressed || FState == sbsLatched, FStyle, FFlat);
  if (FState == sbsLatched && !FTransparent && (!FFlat || paintState == sbsInactive)) {
    // An 8 x 8 dither of face and highlight, anchored at the picture's origin.
    const TColor face = static_cast<TColor>(ColorToRGB(clBtnFace));
    const TColor hl = static_cast<TColor>(ColorToRGB(clBtnHighlight));
    // The dithered area is the inner rectangle grown by one pixel and clipped to the picture.
    const TRect d = Rect(std::max(r.Left - 1, 0), std::max(r.Top - 1, 0), std::min(r.Right + 1, FOffscreen.Width()),
                         std::min(r.Bottom + 1, FOffscreen.Height()));
    for (int32_t y = d.Top; y < d.Bottom; ++y)
      for (int32_t x = d.Left; x < d.Right; ++x) FOffscreen.SetPixelColor(x, y, ((x + y) & 1) ? hl : face);
  }
  // The face is moved, not shrunk, one pixel right and down.
  if (FState == sbsPressed || FState == sbsLatched) r = Rect(r.Left + 1, r.Top + 1, r.Right + 1, r.Bottom + 1);
  SpeedButtonState glyphState = FState;
  // With GrayedInactive the glyph follows the paint state, so a flat button that is not hovered
  // shows its inactive glyph. A disabled button always keeps the disabled glyph.
  if (FState != sbsDisabled && FGrayedInactive) glyphState = paintState;
  DrawGlyphAndCaption(c, r, FMarkDropDown && FDropDownMenu != nullptr, glyphState);
  Canvas().Draw(0, 0, FOffscreen);
}

// ---- mouse ----

void TKvSpeedButton::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  // Mouse downs are ignored while this button's menu is up.
  if (FMenuOpen) return;
  TGraphicControl::MouseDown(Button, Shift, X, Y);
  if (Enabled() && !FMouseInControl) {
    FMouseInControl = true;
    Repaint();
  }
  if (Button != mbLeft || !Enabled()) return;
  if (!FDown) {
    FState = sbsPressed;
    Repaint();
  }
  // While FMenuTracking is set, MouseUp raises no Click and double clicks are swallowed.
  FDragging = true;
  FMenuTracking = true;
  if (FDropDownMenu && FDropDownMenu->AutoPopup()) {
    TPoint p;
    const int32_t w = Width(), h = Height();
    const TPopupAlignment a = FDropDownMenu->Alignment();
    // Example: a 25 x 25 button with a centred menu below opens at client point (12, 25).
    if (FMenuPosition == dmpBottom) {
      p = TPoint{a == paLeft ? -1 : a == paRight ? w + 1 : w / 2, h};
    } else {
      p = a == paLeft ? TPoint{w, -1} : a == paRight ? TPoint{-1, -1} : TPoint{w / 2, h};
    }
    p = ClientToScreen(p);
    // Cancelling the form's mode ends any other mouse mode before the menu runs its own loop.
    if (TCustomForm* f = GetParentForm(this)) f->Perform(WM_CANCELMODE);
    FDropDownMenu->SetPopupComponent(this);
    FMenuOpen = true;
    try {
      // Popup returns only when the menu closes. If it throws, both flags are reset before the
      // exception is rethrown.
      FDropDownMenu->Popup(p.X, p.Y);
    } catch (...) {
      FMenuOpen = false;
      FMenuTracking = false;
      throw;
    }
    FMenuOpen = false;
    // The real button-up went to the menu, so a made-up one lifts the pressed look; FMenuTracking
    // is still set, so no Click follows.
    MouseUp(mbLeft, Shift, X, Y);
    if (TWinControl* w = Parent(); w && w->HandleAllocated()) {
      // Removes the mouse-down messages queued on the parent, so the click that closed the menu
      // does not press the button again.
      DropPendingMessage(w->Handle(), WM_LBUTTONDOWN);
      DropPendingMessage(w->Handle(), WM_LBUTTONDBLCLK);
    }
  }
  FMenuTracking = false;
  // The timer is created on the first repeat press and belongs to the button. It first fires after
  // InitPause, and TimerExpired then switches it to RepeatInterval.
  if (FAllowTimer) {
    if (!FRepeatTimer) {
      FRepeatTimer = std::make_unique<TTimer>(nullptr);
      FRepeatTimer->SetEnabled(false);
      FRepeatTimer->SetOnTimer([this](TObject* S) { TimerExpired(S); });
    }
    FRepeatTimer->SetInterval(FInitPause);
    FRepeatTimer->SetEnabled(true);
  }
}

void TKvSpeedButton::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  TGraphicControl::MouseMove(Shift, X, Y);
  if (!FDragging) return;
  // During a press the look follows the pointer in and out; a down button stays latched either
  // way.
  SpeedButtonState s = Inside(X, Y) ? (FDown ? sbsLatched : sbsPressed) : (FDown ? sbsLatched : sbsUp);
  if (s != FState) {
    FState = s;
    Repaint();
  }
}

void TKvSpeedButton::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TGraphicControl::MouseUp(Button, Shift, X, Y);
  if (Button == mbLeft && FDragging) {
    FDragging = false;
    const bool inside = Inside(X, Y);
    // An ungrouped button pops up and loses its hover. It repaints at once when released inside
    // and is invalidated otherwise.
    if (FGroupIndex == 0) {
      FState = sbsUp;
      FMouseInControl = false;
      if (inside) Repaint();
      else Invalidate();
    } else if (inside) {
      // Releasing inside toggles Down, under SetDown's group rules.
      SetDown(!FDown);
      if (FDown) Repaint();
    } else if (FDown) {
      FState = sbsLatched;
      Repaint();
    }
    // Click comes only from a release inside, never from the synthetic MouseUp of the menu path.
    if (inside && !FMenuTracking) Click();
    // Hover is checked again because CM_MOUSELEAVE is ignored during a press.
    UpdateTracking();
  }
  // Any button's release stops the repeat.
  if (FRepeatTimer) FRepeatTimer->SetEnabled(false);
}

void TKvSpeedButton::TimerExpired(TObject*) {
  // The first expiry moves the interval from InitPause to RepeatInterval. A pointer dragged
  // outside sets the state to up, which skips clicks but leaves the timer running.
  FRepeatTimer->SetInterval(FRepeatInterval);
  if (FState == sbsPressed && MouseCapture()) {
    try {
      Click();
    } catch (...) {
      // A click that throws stops the repeat.
      FRepeatTimer->SetEnabled(false);
      throw;
    }
  }
}

void TKvSpeedButton::SetHovered(bool Value) {
  if (Value == FMouseInControl) return;
  FMouseInControl = Value;
  if (Value) {
    // Only a flat button's look depends on hover, so only a flat button redraws here. The events
    // fire on every change.
    if (FFlat) Repaint();
    if (OnMouseEnter) OnMouseEnter(this);
  } else {
    if (FFlat) Invalidate();
    if (OnMouseLeave) OnMouseLeave(this);
  }
}

void TKvSpeedButton::UpdateTracking() { SetHovered(Enabled() && OwnsActiveWindow() && CursorOverControl(this)); }

void TKvSpeedButton::Click() {
  // Every click sets the parent form's ModalResult to the button's, mrNone included.
  if (TCustomForm* f = GetParentForm(this)) f->SetModalResult(FModalResult);
  // A linked action runs unless the button has a click handler of its own.
  if (FAction && !OnClick) FAction->Execute();
  else TGraphicControl::Click();
}

void TKvSpeedButton::PerformButtonClick() {
  // Does nothing while the menu is open, when the button is disabled, or when an auto-popup menu
  // is linked.
  if (FMenuOpen || !Enabled() || (FDropDownMenu && FDropDownMenu->AutoPopup())) return;
  if (FState == sbsUp) {
    FState = sbsPressed;
    Repaint();
  }
  // The pressed look stays a moment, as a click by mouse would show it.
  const uint32_t start = GetTickCount();
  for (;;) {
    const uint32_t now = GetTickCount();
    // The now < start test ends the wait if the tick count wraps around.
    if (now < start || now - start >= 20) break;
  }
  // An ungrouped button clicks before it rises. A grouped one toggles Down first and then clicks.
  // If Click throws, finish still runs.
  auto finish = [this] {
    FState = sbsUp;
    if (FGroupIndex == 0) {
      Repaint();
    } else {
      SetDown(!FDown);
      Click();
    }
  };
  try {
    if (FGroupIndex == 0) Click();
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

void TKvSpeedButton::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_LBUTTONDBLCLK:
      if (FMenuTracking) return;
      TGraphicControl::Dispatch(Message);
      // This button calls OnDblClick here only while it is down.
      if (FDown && OnDblClick) OnDblClick(this);
      return;
    case CM_MOUSEENTER:
      TGraphicControl::Dispatch(Message);
      // Hover is taken only when the button's window is active.
      if (Enabled() && OwnsActiveWindow()) SetHovered(true);
      return;
    case CM_MOUSELEAVE:
      TGraphicControl::Dispatch(Message);
      // Leaving during a press keeps the hover until MouseUp calls UpdateTracking.
      if (Enabled() && !FDragging) SetHovered(false);
      return;
    case CM_ENABLEDCHANGED: {
      TGraphicControl::Dispatch(Message);
      // Glyph images are rebuilt for the new enabled state.
      FGlyph->CreateButtonGlyph(!Enabled() ? sbsDisabled : FFlat ? sbsInactive : sbsUp);
      UpdateTracking();
      // Painted with the next turn of the loop: actions switch many buttons
      // at once, and a paint each would be a round trip to the display each.
      Invalidate();
      return;
    }
    case CM_VISIBLECHANGED:
      TGraphicControl::Dispatch(Message);
      if (Visible()) UpdateTracking();
      return;
    case CM_SYSCOLORCHANGE:
      // Drops the glyph's built images so they are rebuilt in the new system colours.
      FGlyph->Invalidate();
      Invalidate();
      return;
    case CM_SPEEDBUTTONPRESSED: {
      auto* sender = reinterpret_cast<TKvSpeedButton*>(Message.LParam);
      // Acts only on messages from another button of the same group. If both are down, this one
      // rises, and every member copies the sender's AllowAllUp.
      if (sender && sender != this && static_cast<int32_t>(Message.WParam) == FGroupIndex && FParent) {
        if (sender->Down() && FDown) {
          FDown = false;
          FState = sbsUp;
          Repaint();
        }
        FAllowAllUp = sender->AllowAllUp();
      }
      return;
    }
    case CM_DIALOGCHAR:
      // A caption accelerator clicks an enabled, visible button; Result 1 marks the key as
      // handled.
      if (IsAccelKey(static_cast<uint32_t>(Message.WParam), Caption()) && Enabled() && Visible()) {
        Click();
        Message.Result = 1;
        return;
      }
      TGraphicControl::Dispatch(Message);
      return;
    default:
      TGraphicControl::Dispatch(Message);
  }
}

const TPropertyTable& TKvSpeedButton::PropertyTable() const {
  // The table is built once, on top of TControl's, and names the properties that are streamed.
  static const auto& table = TPropertyTable::Make<TKvSpeedButton>(TControl::PropertyTable(), [](auto& p) {
    p.Object("Action", &TKvSpeedButton::Action, &TKvSpeedButton::SetAction);
    p.Enum("Alignment", &TKvSpeedButton::Alignment, &TKvSpeedButton::SetAlignment,
           {"taLeftJustify", "taRightJustify", "taCenter"});
    p.Bool("AllowAllUp", &TKvSpeedButton::AllowAllUp, &TKvSpeedButton::SetAllowAllUp);
    p.Bool("AllowTimer", &TKvSpeedButton::AllowTimer, &TKvSpeedButton::SetAllowTimer);
    p.Integer("GroupIndex", &TKvSpeedButton::GroupIndex, &TKvSpeedButton::SetGroupIndex);
    p.Bool("Down", &TKvSpeedButton::Down, &TKvSpeedButton::SetDown);
    p.Object("DropDownMenu", &TKvSpeedButton::DropDownMenu, &TKvSpeedButton::SetDropDownMenu);
    p.Enum("MenuPosition", &TKvSpeedButton::MenuPosition, &TKvSpeedButton::SetMenuPosition,
           {"dmpBottom", "dmpRight"});
    p.Bool("Flat", &TKvSpeedButton::Flat, &TKvSpeedButton::SetFlat);
    p.Bool("GrayedInactive", &TKvSpeedButton::GrayedInactive, &TKvSpeedButton::SetGrayedInactive);
    p.Integer("InitPause", &TKvSpeedButton::InitPause, &TKvSpeedButton::SetInitPause);
    p.Integer("RepeatInterval", &TKvSpeedButton::RepeatInterval, &TKvSpeedButton::SetRepeatInterval);
    p.Enum("Layout", &TKvSpeedButton::Layout, &TKvSpeedButton::SetLayout,
           {"blGlyphLeft", "blGlyphRight", "blGlyphTop", "blGlyphBottom"});
    p.Integer("Margin", &TKvSpeedButton::Margin, &TKvSpeedButton::SetMargin);
    p.Bool("MarkDropDown", &TKvSpeedButton::MarkDropDown, &TKvSpeedButton::SetMarkDropDown);
    p.Integer("ModalResult", &TKvSpeedButton::ModalResult, &TKvSpeedButton::SetModalResult);
    p.Integer("NumGlyphs", &TKvSpeedButton::NumGlyphs, &TKvSpeedButton::SetNumGlyphs);
    p.Integer("Spacing", &TKvSpeedButton::Spacing, &TKvSpeedButton::SetSpacing);
    p.Enum("Style", &TKvSpeedButton::Style, &TKvSpeedButton::SetStyle, {"bsAutoDetect", "bsWin31", "bsNew"});
    p.Bool("Transparent", &TKvSpeedButton::Transparent, &TKvSpeedButton::SetTransparent);
    p.Bool("WordWrap", &TKvSpeedButton::WordWrap, &TKvSpeedButton::SetWordWrap);
    p.Method("OnMouseEnter").Method("OnMouseLeave");
  });
  return table;
}

}  // namespace kv
