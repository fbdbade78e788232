// Sections, items, their buttons, the drag image and the list cell painter.
#include <algorithm>

#include "components/draw_utils.h"
#include "components/speedbar/speed_bar.h"
#include "platform/ui/actions.h"
#include "platform/rtl/pascal_math.h"

namespace kv {

namespace {
// The part of a hint before (short) or after (long) its "|".
std::string ShortHint(const std::string& H) {
  // Everything before the first "|" is the short hint, and everything after it is the long one.
  // "Open|Opens a file" gives "Open" and "Opens a file"; "Open" gives "Open" and an empty long
  // hint.
  const size_t p = H.find('|');
  return p == std::string::npos ? H : H.substr(0, p);
}
std::string LongHint(const std::string& H) {
  const size_t p = H.find('|');
  return p == std::string::npos ? std::string() : H.substr(p + 1);
}
}  // namespace

// ---- TSpeedbarButton ----

TSpeedbarButton::TSpeedbarButton(TComponent* AOwner) : TKvSpeedButton(AOwner) {
  // The button starts hidden. It shows only when UpdateButtonVisible finds the item visible and on
  // a visible bar. With parent font and parent hint, it takes the bar's font and hint setting once
  // it is parented there.
  FVisible = false;
  SetStyle(bsNew);
  SetParentFont(true);
  SetParentShowHint(true);
}

// Frees a drag image that is still open, for a button destroyed during a drag.
TSpeedbarButton::~TSpeedbarButton() { FDrag.reset(); }

void TSpeedbarButton::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  if (FItem && FItem->SpeedBar()) {
    TSpeedBar* bar = FItem->SpeedBar();
    // Only a button on a bar is clamped. On a horizontal bar, the top never goes above the
    // vertical offset (ATop 0 with offset 2 becomes 2). On a vertical bar, the same holds for the
    // left edge and the horizontal offset.
    if (bar->Orientation() == boHorizontal) ATop = std::max(ATop, bar->BtnOffsetVert());
    else ALeft = std::max(ALeft, bar->BtnOffsetHorz());
  }
  TKvSpeedButton::SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TSpeedbarButton::DrawGlyphAndCaption(TCanvas& Canvas, const TRect& R, bool DrawMark, SpeedButtonState State) {
  TSpeedBar* bar = FItem ? FItem->SpeedBar() : nullptr;
  // With an image list on the bar and an index of 0 or more, the face is drawn from that list and
  // the button's own Glyph is ignored. Otherwise the inherited drawing uses Glyph.
  if (bar && bar->Images() && FItem->ImageIndex() >= 0) {
    GlyphEngine().Draw(Canvas, R, TPoint{0, 0}, Caption(), Layout(), Margin(), Spacing(), DrawMark, State, 0,
                       bar->Images(), FItem->ImageIndex());
    return;
  }
  TKvSpeedButton::DrawGlyphAndCaption(Canvas, R, DrawMark, State);
}

int32_t TSpeedbarButton::OwnTextFitWidth() {
  TSpeedBar* bar = FItem ? FItem->SpeedBar() : nullptr;
  if (bar && bar->Images() && FItem->ImageIndex() >= 0) return 0;
  return TKvSpeedButton::OwnTextFitWidth();
}

void TSpeedbarButton::Paint() {
  // Opaque only while shown; a hidden button paints nothing.
  if (Visible()) FControlStyle.Include(csOpaque);
  else {
    // Without csOpaque, a hidden button no longer claims to cover its rectangle.
    FControlStyle.Exclude(csOpaque);
    return;
  }
  TKvSpeedButton::Paint();
}

void TSpeedbarButton::WndProc(TMessage& Message) {
  // In customise mode every mouse message except the wheels goes to EditMouse and never reaches
  // the inherited handling, so clicks there run no command.
  if (FItem && FItem->Editing() && FItem->SpeedBar() && Message.Msg >= WM_MOUSEFIRST &&
      Message.Msg <= WM_MOUSELAST && Message.Msg != WM_MOUSEWHEEL && Message.Msg != WM_MOUSEHWHEEL) {
    EditMouse(Message);
    return;
  }
  TKvSpeedButton::WndProc(Message);
}

// Customise mode: the button is dragged about the bar, or off it.
void TSpeedbarButton::EditMouse(TMessage& Message) {
  TSpeedBar* bar = FItem->SpeedBar();
  TWMMouse m(Message);
  switch (Message.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // A hidden item cannot be picked up, and with no drag image the later moves and release are
      // ignored.
      if (!FItem->Visible()) return;
      // Capture keeps moves and the release coming here even when the pointer is outside the
      // button.
      SetMouseCapture(true);
      FPressedAt = m.Pos();
      // The pointer jumps to the button's bottom-right corner and from then on stands for that
      // corner. A 24x23 button at screen (100,50) puts the pointer at (124,73).
      const TPoint corner = ClientToScreen(TPoint{Width(), Height()});
      SetCursorPos(corner.X, corner.Y);
      FDrag = std::make_unique<TBtnControl>(nullptr);
      FDrag->AssignSpeedItem(FItem);
      return;
    }
    case WM_MOUSEMOVE: {
      if (!FDrag) return;
      const TPoint screen = ClientToScreen(m.Pos());
      const TPoint inBar = bar->ScreenToClient(screen);
      // At the first move the button hides, so only the drag image follows the pointer.
      if (Visible()) Hide();
      const TRect cr = bar->ClientRect();
      // The image's rectangle ends at the pointer, so it sits exactly where the button would land.
      // It shows only while the pointer is within the bar's client area.
      if (inBar.X >= cr.Left && inBar.X < cr.Right && inBar.Y >= cr.Top && inBar.Y < cr.Bottom)
        FDrag->Activate(Bounds(screen.X - Width(), screen.Y - Height(), Width(), Height()));
      else
        FDrag->Hide();
      return;
    }
    case WM_LBUTTONUP: {
      // Capture and the drag image go before any change, so the bar's handling below runs without
      // them.
      if (!FDrag) return;
      SetMouseCapture(false);
      FDrag.reset();
      if (m.Pos() == FPressedAt) {
        // Let go where it was pressed (the pointer never got to the corner): it stays as it was.
        if (!Visible()) Show();
        bar->NotifyEditWindow(SBR_BTNSELECT, FItem);
        return;
      }
      const TPoint screen = ClientToScreen(m.Pos());
      // The pointer holds the button's corner (see the press): the button's own size, not the bar's.
      const TPoint size{Width(), Height()};
      // The drop point is the button's top-left corner: the pointer minus the button's size. A
      // release at screen (200,80) with a 24x23 button drops at screen (176,57), converted to bar
      // coordinates. Only that corner must lie inside the client area.
      const TPoint drop = bar->ScreenToClient(TPoint{screen.X - size.X, screen.Y - size.Y});
      const TRect cr = bar->ClientRect();
      const bool inside = drop.X >= cr.Left && drop.X < cr.Right && drop.Y >= cr.Top && drop.Y < cr.Bottom;
      bool shown = false;
      if (inside) {
        shown = bar->DropItemAt(FItem, drop.X, drop.Y);
      } else {
        // Dropped off the bar, the item keeps its section but is sent behind the others and
        // hidden.
        FItem->SendToBack();
        FItem->SetVisible(false);
      }
      // A visible drop reports the item as selected. Anything else reports a plain change with the
      // bar as sender.
      bar->NotifyEditWindow(shown ? SBR_BTNSELECT : SBR_CHANGED, shown ? static_cast<TObject*>(FItem) : bar);
      return;
    }
    default:
      return;
  }
}

// ---- TSpeedbarSection ----

TSpeedbarSection::TSpeedbarSection(TComponent* AOwner) : TComponent(AOwner) {}

// Items go from the back. Each is taken off the list, and its bar and section links are cleared
// before its deletion, so its destructor does not walk the bar's sections for it. Then the section
// leaves the bar's list.
TSpeedbarSection::~TSpeedbarSection() {
  Destroying();
  while (!FList.empty()) {
    TSpeedItem* it = FList.back();
    FList.pop_back();
    it->FSpeedBar = nullptr;
    it->FSection = -1;
    delete it;
  }
  if (FSpeedBar) {
    auto& l = FSpeedBar->FSections;
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
    FSpeedBar = nullptr;
  }
}

void TSpeedbarSection::SetCaption(const std::string& Value) {
  // An unchanged caption returns before the duplicate check, which would otherwise find this very
  // section. While loading, no duplicate check is made.
  if (Value == FCaption) return;
  if (FSpeedBar && !ComponentState().Contains(csLoading) && FSpeedBar->SectionIndexOf(Value) >= 0)
    throw ESpeedbarError("In der Stringliste sind Duplikate nicht erlaubt");
  FCaption = Value;
}

int32_t TSpeedbarSection::Index() const {
  if (!FSpeedBar) return -1;
  const auto& l = FSpeedBar->FSections;
  return static_cast<int32_t>(std::find(l.begin(), l.end(), this) - l.begin());
}

void TSpeedbarSection::SetIndex(int32_t Value) {
  if (!FSpeedBar) return;
  auto& l = FSpeedBar->FSections;
  const int32_t cur = Index();
  // The index is clamped, then the section is erased and inserted again. With A, B, C,
  // B.SetIndex(5) clamps to 2, the erase leaves A, C, and the insert at 2 gives A, C, B.
  Value = std::clamp(Value, 0, static_cast<int32_t>(l.size()) - 1);
  if (Value == cur) return;
  l.erase(l.begin() + cur);
  l.insert(l.begin() + Value, this);
  // The items follow their section's place.
  for (int32_t s = 0; s < static_cast<int32_t>(l.size()); ++s)
    for (TSpeedItem* it : l[size_t(s)]->FList) it->FSection = s;
}

// When stored, a section's parent is its bar, or nullptr when it is on none.
TComponent* TSpeedbarSection::GetParentComponent() const { return FSpeedBar; }

const TPropertyTable& TSpeedbarSection::PropertyTable() const {
  // The table is built once on first use and shared by every section. Caption is read through
  // SetCaption, so its rules apply to stored data too.
  static const auto& table = TPropertyTable::Make<TSpeedbarSection>(TComponent::PropertyTable(), [](auto& p) {
    p.String("Caption", &TSpeedbarSection::Caption, &TSpeedbarSection::SetCaption);
  });
  return table;
}

// ---- TSpeedItem ----

TSpeedItem::TSpeedItem(TComponent* AOwner) : TComponent(AOwner), FButton(new TSpeedbarButton(nullptr)) {
  // The button has no owner. The item alone deletes it, in its destructor, and the back link lets
  // the button find its item and bar.
  FButton->FItem = this;
  FButton->SetSpacing(4);
  // The button always has this handler, so it would never run its action by
  // itself: the item's own handler wins, else the linked action runs.
  FButton->OnClick = [this](TObject* S) {
    if (OnClick) OnClick(S);
    else if (TBasicAction* a = FButton->Action()) a->Execute();
  };
  // Each remaining forwarder calls the item's handler only when one is set, passing the button's
  // arguments through unchanged.
  FButton->OnDblClick = [this](TObject* S) {
    if (OnDblClick) OnDblClick(S);
  };
  FButton->OnMouseDown = [this](TObject* S, TMouseButton B, TShiftState Sh, int32_t X, int32_t Y) {
    if (OnMouseDown) OnMouseDown(S, B, Sh, X, Y);
  };
  FButton->OnMouseMove = [this](TObject* S, TShiftState Sh, int32_t X, int32_t Y) {
    if (OnMouseMove) OnMouseMove(S, Sh, X, Y);
  };
  FButton->OnMouseUp = [this](TObject* S, TMouseButton B, TShiftState Sh, int32_t X, int32_t Y) {
    if (OnMouseUp) OnMouseUp(S, B, Sh, X, Y);
  };
  FButton->OnMouseEnter = [this](TObject* S) {
    if (OnMouseEnter) OnMouseEnter(S);
  };
  FButton->OnMouseLeave = [this](TObject* S) {
    if (OnMouseLeave) OnMouseLeave(S);
  };
}

TSpeedItem::~TSpeedItem() {
  Destroying();
  if (FSpeedBar) {
    // The item is erased from every section's list, not just the one FSection names.
    for (TSpeedbarSection* s : FSpeedBar->FSections) s->FList.erase(std::remove(s->FList.begin(), s->FList.end(), this), s->FList.end());
    FSpeedBar = nullptr;
  }
  // The link is cut before the delete, so button code run during its destruction sees no item.
  FButton->FItem = nullptr;
  delete FButton;
}

void TSpeedItem::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
}

void TSpeedItem::SetEditing(bool Value) {
  FEditing = Value;
  // While customising, buttons are always raised. Afterwards they follow the bar's sbFlatBtns, and
  // without a bar they keep their current look. Enabling is then worked out again.
  if (Value) FButton->SetFlat(false);
  else if (FSpeedBar) FButton->SetFlat(FSpeedBar->Options().Contains(sbFlatBtns));
  UpdateButtonEnabled();
}

void TSpeedItem::UpdateButtonEnabled() {
  // Outside customising, a button bound to an action follows the action too:
  // the end of customising must not enable a command that cannot run now.
  const auto* action = dynamic_cast<const TCustomAction*>(FButton->Action());
  // Editing always enables. Otherwise the item, its bar (when it has one) and a linked
  // TCustomAction must all be enabled. For example, with item and bar enabled but the action
  // disabled, the button is disabled. Actions of other kinds do not count.
  FButton->SetEnabled(FEditing ||
                      (FEnabled && (!FSpeedBar || FSpeedBar->Enabled()) && (!action || action->Enabled())));
}

void TSpeedItem::UpdateButtonVisible() {
  // The button is parented to the bar only when it is to show. A hidden button keeps whatever
  // parent it had.
  const bool show = FVisible && FSpeedBar && FSpeedBar->Visible();
  if (show && FButton->Parent() != FSpeedBar) FButton->SetParent(FSpeedBar);
  FButton->SetVisible(show);
}

void TSpeedItem::SetVisible(bool Value) {
  // A repeat of true still passes when the button is hidden. An item made visible while its bar
  // was hidden therefore shows on a later SetVisible(true).
  if (Value == FVisible && (!Value || FButton->Visible())) return;
  FVisible = Value;
  UpdateButtonVisible();
}

void TSpeedItem::SetEnabled(bool Value) {
  FEnabled = Value;
  UpdateButtonEnabled();
}

void TSpeedItem::SetTag(intptr_t Value) {
  TComponent::SetTag(Value);
  // The tag is mirrored on the button, which is the control that actually receives the clicks.
  FButton->SetTag(Value);
}

void TSpeedItem::SetImageIndex(int32_t Value) {
  if (Value == FImageIndex) return;
  FImageIndex = Value;
  // The glyph engine's cached face is dropped, so the next paint draws with the new index.
  FButton->GlyphEngine().Invalidate();
  FButton->Invalidate();
}

void TSpeedItem::SetSection(int32_t Value) {
  // On a bar, PlaceItem does the move. Off one, the value is kept until SetParentComponent places
  // the item.
  if (FSpeedBar) FSpeedBar->PlaceItem(Value, this);
  else FSection = Value;
}

void TSpeedItem::SetParentComponent(TComponent* Value) {
  auto* bar = dynamic_cast<TSpeedBar*>(Value);
  if (!bar) return;
  // With no stored index and no name, the item goes to section 0. A SectionName that no section
  // has also ends at 0 through the max. FSection is cleared before PlaceItem, so the item reaches
  // it in no section.
  int32_t index = std::max(FSection, 0);
  if (!FSectionName.empty()) index = std::max(bar->SectionIndexOf(FSectionName), 0);
  FSection = -1;
  bar->PlaceItem(index, this);
}

void TSpeedItem::SetCaption(const std::string& Value) {
  const std::string old = FCaption;
  FCaption = Value;
  auto* ownerControl = dynamic_cast<TControl*>(Owner());
  const std::string hint = Hint();
  // An item no control owns always keeps its hint in step; one a control
  // owns only outside loading and while the hint still names the caption.
  if (ownerControl && (ownerControl->ComponentState().Contains(csLoading) || old != ShortHint(hint))) return;
  // The hint follows the caption.
  const size_t bar = Value.find('|');
  // Examples with the old hint "Old|Long": caption "Open|Opens" becomes the whole hint; "Open|"
  // gives "Open|Long"; "Open" gives "Open|Long". With a hint that has no "|", "Open" gives
  // "Open|".
  if (bar != std::string::npos) {
    if (!LongHint(Value).empty()) SetHint(Value);
    else SetHint(ShortHint(Value) + "|" + LongHint(hint));
  } else if (hint.find('|') != std::string::npos) {
    SetHint(Value + "|" + LongHint(hint));
  } else {
    SetHint(Value + "|");
  }
}

void TSpeedItem::SetName(const std::string& Value) {
  const std::string old = Name();
  TComponent::SetName(Value);
  // The caption follows the name only while it still equals the old name. Renaming "SpeedItem1" to
  // "OpenItem" renames a caption "SpeedItem1", but not a caption "Open".
  if (FCaption == old) SetCaption(Value);
}

const TPropertyTable& TSpeedItem::PropertyTable() const {
  static const auto& table = TPropertyTable::Make<TSpeedItem>(TComponent::PropertyTable(), [](auto& p) {
    // Most properties read and write the button directly. Section and SectionName only record
    // values, which SetParentComponent uses to place the item.
    p.Object("Action", &TSpeedItem::Action, &TSpeedItem::SetAction);
    p.Bool("AllowAllUp", &TSpeedItem::AllowAllUp, &TSpeedItem::SetAllowAllUp);
    p.Bool("AllowTimer", &TSpeedItem::AllowTimer, &TSpeedItem::SetAllowTimer);
    p.String("BtnCaption", &TSpeedItem::BtnCaption, &TSpeedItem::SetBtnCaption);
    p.String("Caption", &TSpeedItem::Caption, &TSpeedItem::SetCaption);
    p.Integer("GroupIndex", &TSpeedItem::GroupIndex, &TSpeedItem::SetGroupIndex);
    p.Bool("Down", &TSpeedItem::Down, &TSpeedItem::SetDown);
    p.Object("DropDownMenu", &TSpeedItem::DropDownMenu, &TSpeedItem::SetDropDownMenu);
    p.Bool("Enabled", &TSpeedItem::Enabled, &TSpeedItem::SetEnabled);
    p.Object("Font", &TSpeedItem::Font, &TSpeedItem::SetFont);
    p.Integer("Cursor", &TSpeedItem::Cursor, &TSpeedItem::SetCursor);
    p.Object("Glyph", &TSpeedItem::Glyph, &TSpeedItem::SetGlyph);
    p.String("Hint", &TSpeedItem::Hint, &TSpeedItem::SetHint);
    p.Integer("ImageIndex", &TSpeedItem::ImageIndex, &TSpeedItem::SetImageIndex);
    p.Enum("Layout", &TSpeedItem::Layout, &TSpeedItem::SetLayout,
           {"blGlyphLeft", "blGlyphRight", "blGlyphTop", "blGlyphBottom"});
    p.Integer("Margin", &TSpeedItem::Margin, &TSpeedItem::SetMargin);
    p.Bool("MarkDropDown", &TSpeedItem::MarkDropDown, &TSpeedItem::SetMarkDropDown);
    p.Integer("NumGlyphs", &TSpeedItem::NumGlyphs, &TSpeedItem::SetNumGlyphs);
    p.Bool("ParentShowHint", &TSpeedItem::ParentShowHint, &TSpeedItem::SetParentShowHint);
    p.Bool("ParentFont", &TSpeedItem::ParentFont, &TSpeedItem::SetParentFont);
    p.Bool("ShowHint", &TSpeedItem::ShowHint, &TSpeedItem::SetShowHint);
    p.Integer("Spacing", &TSpeedItem::Spacing, &TSpeedItem::SetSpacing);
    p.Bool("Stored", &TSpeedItem::Stored, &TSpeedItem::SetStored);
    p.Integer("Tag", &TSpeedItem::Tag, &TSpeedItem::SetTag);
    p.Integer("Left", &TSpeedItem::Left, &TSpeedItem::SetLeft);
    p.Integer("Top", &TSpeedItem::Top, &TSpeedItem::SetTop);
    p.Bool("Visible", &TSpeedItem::Visible, &TSpeedItem::SetVisible);
    p.Bool("WordWrap", &TSpeedItem::WordWrap, &TSpeedItem::SetWordWrap);
    p.Integer("Section", &TSpeedItem::Section, &TSpeedItem::SetSection);
    p.String("SectionName", &TSpeedItem::SectionName, &TSpeedItem::SetSectionName);
    p.Method("OnClick").Method("OnDblClick").Method("OnMouseDown").Method("OnMouseMove").Method("OnMouseUp");
    p.Method("OnMouseEnter").Method("OnMouseLeave");
  });
  return table;
}

// ---- drag image and list cells ----

TBtnControl::TBtnControl(TComponent* AOwner) : TCustomForm(AOwner) {
  SetBorderStyle(bsNone);
  SetFormStyle(fsStayOnTop);
  SetCursor(crDragHand);
  // Showing this window does not take activation from the form under drag.
  SetNoActivate(true);
  // It lies under the pointer while the button's own handling follows the
  // drag: the pointer's moves and release must reach the button, not it.
  SetTransparentForInput(true);
  // Its size is a button's, never a designed form's: no desktop-font scaling.
  ScaleToDesktopFont();
  // It stays hidden until the first Activate.
  FVisible = false;
}

void TBtnControl::AssignSpeedItem(TSpeedItem* Item) {
  TSpeedBar* bar = Item->SpeedBar();
  // The face at the size of the window that shows it: the button's own.
  SetBounds(Left(), Top(), Item->Button()->Width(), Item->Button()->Height());
  FImage.SetImageSize(TPoint{Width(), Height()});
  FImage.SetCaption(Item->BtnCaption());
  FImage.SetGlyph(Item->Glyph());
  FImage.SetNumGlyphs(Item->NumGlyphs());
  // The image list and index are taken when the drag starts, and the font comes from the bar, the
  // button's parent font.
  FImages = bar ? bar->Images() : nullptr;
  FImageIndex = Item->ImageIndex();
  FLayout = Item->Layout();
  FSpacing = Item->Spacing();
  FMargin = Item->Margin();
  FImage.SetWordWrap(Item->WordWrap());
  if (bar) Font().Assign(bar->Font());
}

void TBtnControl::Activate(const TRect& R) {
  SetBounds(R.Left, R.Top, R.Width(), R.Height());
  // The face is resized and repainted only when the size changes, so a plain move does not
  // repaint.
  if (FImage.ImageSize() != TPoint{Width(), Height()}) {
    FImage.SetImageSize(TPoint{Width(), Height()});
    Invalidate();
  }
  if (!Visible()) Show();
}

void TBtnControl::Paint() {
  // The face fills the window from its origin, with the values that AssignSpeedItem captured.
  FImage.DrawButtonImage(Canvas(), 0, 0, 0, FImageIndex, FImages, &Font(), FLayout, FSpacing, FMargin);
}

void PaintItemCell(TCanvas& Canvas, const TRect& Cell, TSpeedItem* Item, int32_t /*Row*/, TButtonImage& Painter) {
  if (!Item) return;
  TSpeedBar* bar = Item->SpeedBar();
  // Off a bar, the cell uses 24x23, the same as the bar's default button size.
  const int32_t bw = bar ? bar->BtnWidth() : 24, bh = bar ? bar->BtnHeight() : 23;
  Painter.SetImageSize(TPoint{bw, bh});
  Painter.SetCaption(Item->BtnCaption());
  Painter.SetWordWrap(Item->WordWrap());
  // The image list is used only for an item on a bar with an index of 0 or more. Otherwise the
  // item's glyph is set on the painter.
  const TCustomImageList* images = bar && Item->ImageIndex() >= 0 ? bar->Images() : nullptr;
  if (!images) {
    Painter.SetGlyph(Item->Glyph());
    Painter.SetNumGlyphs(Item->NumGlyphs());
  }
  TFont* font = bar ? &bar->Font() : nullptr;
  Painter.DrawButtonImage(Canvas, Cell.Left + 1, Cell.Top + 1, 0, Item->ImageIndex(), images, font, Item->Layout(),
                          Item->Spacing(), Item->Margin());
  TRect text = Cell;
  // The face sits 1 pixel inside the cell, and the caption starts 3 pixels past the button width.
  // A cell at Left 10 with width 24 puts the caption at 37.
  text.Left += bw + 3;
  PaintCellText(Canvas, text, Item->Caption(), taLeftJustify, tlCenter);
}

}  // namespace kv
