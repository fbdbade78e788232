// The speed bar: sections and items, button settings, grid, orientation, painting.
#include "components/speedbar/speed_bar.h"

#include <algorithm>
#include <utility>

#include "components/draw_utils.h"
#include "components/speedbar/setup_window.h"
#include "platform/rtl/pascal_math.h"
#include "platform/rtl/strings.h"
#include "platform/ui/find_control.h"
#include "platform/ui/forms.h"

namespace kv {

// Offsets start at the border size and the height fits one row, so a 24-pixel button with offset 2
// gives 28. Image list changes invalidate every button's glyph and repaint it.
TSpeedBar::TSpeedBar(TComponent* AOwner) : TCustomPanel(AOwner) {
  FShowHint = true;
  FParentShowHint = false;
  FOffset = TPoint{BorderSize(), BorderSize()};
  FAlign = alTop;
  ApplyMenuFont();
  UpdateGridSize();
  FHeight = 2 * FOffset.Y + FButtonSize.Y;
  FIniLink.OnSave = [this](TObject*) { StoreLayout(); };
  FIniLink.OnLoad = [this](TObject*) { LoadLayout(); };
  FImageChangeLink.OnChange = [this](TObject*) {
    ForEachButton([](TSpeedItem* I) {
      I->Button()->GlyphEngine().Invalidate();
      I->Button()->Invalidate();
    });
  };
}

TSpeedBar::~TSpeedBar() {
  // Event handlers and links are cleared so teardown raises none of them. The edit window is told
  // SBR_DESTROYED while the bar still exists, so it drops the bar instead of calling SetEditing on
  // it.
  Destroying();
  OnApplyAlign = nullptr;
  OnCustomize = nullptr;
  OnPosChanged = nullptr;
  OnVisibleChanged = nullptr;
  FIniLink.OnSave = nullptr;
  FIniLink.OnLoad = nullptr;
  FIniLink.SetStorage(nullptr);
  if (FImages) FImages->UnRegisterChanges(&FImageChangeLink);
  NotifyEditWindow(SBR_DESTROYED, this);
  FEditWin = nullptr;
  // In FreeSection, deleting a section frees its items and leaves the list. Here each section is
  // popped and its list emptied first, so its deletion finds neither.
  while (!FSections.empty()) {
    TSpeedbarSection* s = FSections.back();
    FSections.pop_back();
    s->FSpeedBar = nullptr;
    // Items first, while the bar still exists for their buttons to leave it.
    for (TSpeedItem* it : s->FList) {
      it->FSpeedBar = nullptr;
      it->FSection = -1;
      delete it;
    }
    s->FList.clear();
    delete s;
  }
}

int32_t TSpeedBar::BorderSize() const {
  // For example, raised buttons (2) with border width 0 and one bevel 1 pixel wide give 3. This
  // value is the lowest allowed button offset.
  int32_t r = FOptions.Contains(sbFlatBtns) ? 0 : 2;
  r += BorderWidth();
  if (FBevelOuter != bvNone) r += FBevelWidth;
  if (FBevelInner != bvNone) r += FBevelWidth;
  return r;
}

void TSpeedBar::ApplyMenuFont() {
  TFont f;
  f.Assign(Font());
  // When Screen supplies the desktop menu font, that font is used with charset 1.
  if (Screen && Screen->MenuFont(f)) {
    f.SetCharset(1);  // DEFAULT_CHARSET
    Font().Assign(f);
    return;
  }
  // Without a desktop to ask: the classic menu font.
  f.SetName("MS Sans Serif");
  f.SetSize(8);
  f.SetStyle(TFontStyles{});
  f.SetColor(clBtnText);
  Font().Assign(f);
}

// ---- sections and items ----

int32_t TSpeedBar::AddSectionNamed(const std::string& Caption) {
  // The section is owned by the bar's owner, or by the bar when it has none. AttachSection may
  // still change the caption.
  auto* s = new TSpeedbarSection(Owner() ? Owner() : this);
  s->FCaption = Caption;
  return AttachSection(s);
}

// A duplicate caption gets a numbered suffix built from the fixed base, so "File" becomes "File
// (1)", or "File (2)" if that is taken too. Items already in the section take the new index and
// the bar's settings, keeping their bounds.
int32_t TSpeedBar::AttachSection(TSpeedbarSection* Section) {
  const std::string base = Section->FCaption;
  for (int32_t n = 1; SectionIndexOf(Section->FCaption) >= 0; ++n) Section->FCaption = Format("%s (%d)", base, n);
  Section->FSpeedBar = this;
  FSections.push_back(Section);
  const int32_t index = static_cast<int32_t>(FSections.size()) - 1;
  for (TSpeedItem* it : Section->FList) {
    it->FSection = index;
    ApplyButtonSettings(it, false);
  }
  return index;
}

// An invalid section returns null and creates nothing. Only a named item has its button hidden and
// parented to the bar here.
TSpeedItem* TSpeedBar::NewItem(TComponent* AOwner, int32_t Section, const std::string& AName) {
  if (Section < 0 || Section >= SectionCount()) return nullptr;
  auto* item = new TSpeedItem(AOwner);
  FSections[size_t(Section)]->FList.push_back(item);
  item->FSection = Section;
  ApplyButtonSettings(item, true);
  if (!AName.empty()) {
    item->SetName(AName);
    item->SetCaption(AName);
    item->Button()->Hide();
    item->Button()->SetParent(this);
  }
  return item;
}

TSpeedItem* TSpeedBar::ItemAt(int32_t Section, int32_t Index) const {
  if (Section < 0 || Section >= SectionCount()) return nullptr;
  const auto& l = FSections[size_t(Section)]->FList;
  if (Index < 0 || Index >= static_cast<int32_t>(l.size())) return nullptr;
  return l[size_t(Index)];
}

int32_t TSpeedBar::ItemCountOf(int32_t Section) const {
  if (Section < 0 || Section >= SectionCount()) return 0;
  return FSections[size_t(Section)]->Count();
}

TSpeedbarSection* TSpeedBar::Sections(int32_t Index) const {
  if (Index < 0 || Index >= SectionCount()) return nullptr;
  return FSections[size_t(Index)];
}

// The search is case-insensitive in section order and returns the first match.
TSpeedItem* TSpeedBar::FindItemByName(const std::string& Name) const {
  for (TSpeedbarSection* s : FSections)
    for (TSpeedItem* it : s->FList)
      if (SameText(it->Name(), Name)) return it;
  return nullptr;
}

// The caption comparison is exact and case-sensitive, unlike FindItemByName.
int32_t TSpeedBar::SectionIndexOf(const std::string& Caption) const {
  for (size_t i = 0; i < FSections.size(); ++i)
    if (FSections[i]->FCaption == Caption) return static_cast<int32_t>(i);
  return -1;
}

// An item already on this bar only moves between sections, with a negative section ignored and too
// large a section clamped to the last, and its button is left alone. Any other item is added,
// creating an unnamed first section if none exists; its bounds are reset only when not loading.
// For example, PlaceItem(5, I) with 3 sections uses section 2.
void TSpeedBar::PlaceItem(int32_t Section, TSpeedItem* Item) {
  if (!Item) return;
  if (Item->FSpeedBar == this && Item->FSection >= 0) {
    if (Section < 0) return;
    Section = std::min(Section, SectionCount() - 1);
    if (Section == Item->FSection) return;
    auto& from = FSections[size_t(Item->FSection)]->FList;
    from.erase(std::remove(from.begin(), from.end(), Item), from.end());
    FSections[size_t(Section)]->FList.push_back(Item);
    Item->FSection = Section;
    return;
  }
  if (Section < 0) return;
  if (FSections.empty()) AddSectionNamed("");
  Section = std::min(Section, SectionCount() - 1);
  FSections[size_t(Section)]->FList.push_back(Item);
  Item->FSection = Section;
  ApplyButtonSettings(Item, !ComponentState().Contains(csLoading));
  Item->Button()->Hide();
  Item->Button()->SetParent(this);
}

void TSpeedBar::DetachItem(TSpeedItem* Item) {
  if (!Item || Item->FSpeedBar != this) return;
  // The item is removed from every section list; items of another bar are ignored.
  for (TSpeedbarSection* s : FSections) s->FList.erase(std::remove(s->FList.begin(), s->FList.end(), Item), s->FList.end());
  Item->Button()->SetParent(nullptr);
  Item->FSpeedBar = nullptr;
  Item->FSection = -1;
}

void TSpeedBar::FreeSection(int32_t Index) {
  if (Index < 0 || Index >= SectionCount()) return;
  delete FSections[size_t(Index)];  // frees its items and leaves the list
  // Sections after Index moved down one place, so their items' indices are rewritten; for example,
  // freeing section 1 of 4 makes old section 3 become section 2.
  for (int32_t s = Index; s < SectionCount(); ++s)
    for (TSpeedItem* it : FSections[size_t(s)]->FList) it->FSection = s;
}

// Unlike FreeSection, nothing is deleted: the section and its items remain allocated but unlinked,
// and the buttons are unparented.
void TSpeedBar::DetachSection(int32_t Index) {
  if (Index < 0 || Index >= SectionCount()) return;
  TSpeedbarSection* s = FSections[size_t(Index)];
  for (TSpeedItem* it : s->FList) {
    it->Button()->SetParent(nullptr);
    it->FSpeedBar = nullptr;
    it->FSection = -1;
  }
  s->FList.clear();
  FSections.erase(FSections.begin() + Index);
  s->FSpeedBar = nullptr;
  for (int32_t i = Index; i < SectionCount(); ++i)
    for (TSpeedItem* it : FSections[size_t(i)]->FList) it->FSection = i;
}

void TSpeedBar::VisitItems(const TItemProc& Proc, void* Data) {
  // The section count is read again on each pass, so sections a visitor adds are visited too. Data
  // is passed through unchanged.
  for (size_t s = 0; s < FSections.size(); ++s) {
    const std::vector<TSpeedItem*> items = FSections[s]->FList;  // a visitor may rearrange
    for (TSpeedItem* it : items) Proc(it, Data);
  }
}

// The live lists are iterated directly, so Fn must not add or remove items.
void TSpeedBar::ForEachButton(const std::function<void(TSpeedItem*)>& Fn) const {
  for (TSpeedbarSection* s : FSections)
    for (TSpeedItem* it : s->FList) Fn(it);
}

void TSpeedBar::ApplyButtonSettings(TSpeedItem* Item, bool WithBounds) {
  Item->FSpeedBar = this;
  TSpeedbarButton* b = Item->Button();
  if (WithBounds) b->SetBounds(0, 0, FButtonSize.X, FButtonSize.Y);
  b->SetStyle(bsNew);
  // Flat is first decided from the item's previous editing state. It is then forced off once
  // FEditing shows that an edit window is attached, so buttons are never flat while being
  // customised.
  b->SetFlat(FOptions.Contains(sbFlatBtns) && !Item->Editing());
  b->SetTransparent(FOptions.Contains(sbTransparentBtns));
  b->SetGrayedInactive(FOptions.Contains(sbGrayedBtns));
  Item->FEditing = FEditWin != nullptr;
  Item->UpdateButtonEnabled();
  if (Item->FEditing) b->SetFlat(false);
}

// ---- settings ----

void TSpeedBar::SetBoundLines(TBoundLines Value) {
  // Bound lines shrink the client rectangle in AdjustClientRect, so the controls are realigned.
  if (Value == FBoundLines) return;
  FBoundLines = Value;
  Realign();
  Invalidate();
}

void TSpeedBar::SetPosition(TBarPosition Value) {
  if (Value == FPosition) return;
  // bpAuto takes its orientation from alNone or alClient never, so it is refused with those
  // alignments. Switching to bpAuto reapplies the orientation derived from the alignment, which
  // rotates the buttons if it differs from the stored one.
  if (Value == bpAuto && (FAlign == alNone || FAlign == alClient))
    throw ESpeedbarError("Cannot set this property value while Position is bpAuto");
  FPosition = Value;
  if (Value == bpAuto) SetOrientation(Orientation());
}

void TSpeedBar::SetAlign(TAlign Value) {
  if (Value == FAlign) return;
  const bool reading = ComponentState().Contains(csLoading);
  // While reading, alNone under bpAuto sets FLegacyNone for Loaded before throwing. The size is
  // captured and restored during loading so alignment does not change the stored size.
  if (FPosition == bpAuto && (Value == alNone || Value == alClient)) {
    if (Value == alNone && reading) FLegacyNone = true;
    throw ESpeedbarError("Cannot set this property value while Position is bpAuto");
  }
  const int32_t w = Width(), h = Height();
  TControl::SetAlign(Value);
  if (reading) SetBounds(Left(), Top(), w, h);
  if (FPosition == bpAuto) {
    if (Value == alTop || Value == alBottom) SetOrientation(boHorizontal);
    else if (Value == alLeft || Value == alRight) SetOrientation(boVertical);
  }
}

// A change of border size (2 pixels when flat buttons are toggled) moves any margin that sat
// exactly on the old border.
void TSpeedBar::SetOptions(TSpeedbarOptions Value) {
  if (Value == FOptions) return;
  const int32_t oldBorder = BorderSize();
  FOptions = Value;
  ForEachButton([this](TSpeedItem* I) { ApplyButtonSettings(I, false); });
  if (BorderSize() != oldBorder && !ComponentState().Contains(csLoading)) {
    // The margins follow the border when they were at it.
    if (FOffset.X == oldBorder) SetBtnOffsetHorz(BorderSize());
    if (FOffset.Y == oldBorder) SetBtnOffsetVert(BorderSize());
  }
  Invalidate();
}

// The base TKvSpeedButton::SetBounds is called explicitly instead of the button's own override.
void TSpeedBar::OffsetButtons(int32_t Dx, int32_t Dy) {
  if (Dx == 0 && Dy == 0) return;
  ForEachButton([Dx, Dy](TSpeedItem* I) {
    TSpeedbarButton* b = I->Button();
    b->TKvSpeedButton::SetBounds(b->Left() + Dx, b->Top() + Dy, b->Width(), b->Height());
  });
}

// Offsets never go below the border size, and buttons shift by the difference; for example, offset
// 2 set to 6 moves every button 4 to the right. Bit 1 of FExplicit marks the horizontal offset as
// set, which ChangeScale checks while loading.
void TSpeedBar::SetBtnOffsetHorz(int32_t Value) {
  Value = std::max(Value, BorderSize());
  const int32_t d = Value - FOffset.X;
  FOffset.X = Value;
  FExplicit |= 1;
  OffsetButtons(d, 0);
}

void TSpeedBar::SetBtnOffsetVert(int32_t Value) {
  Value = std::max(Value, BorderSize());
  const int32_t d = Value - FOffset.Y;
  FOffset.Y = Value;
  FExplicit |= 2;
  OffsetButtons(0, d);
}

// Whichever size changed, the bar stays thick enough for one row of buttons.
void TSpeedBar::HoldOneRow() {
  if (Orientation() == boHorizontal) SetClientHeight(std::max(ClientHeight(), 2 * FOffset.Y + FButtonSize.Y));
  else SetClientWidth(std::max(ClientWidth(), 2 * FOffset.X + FButtonSize.X));
}

// The width is at least 1, and bit 4 marks it as set. While loading only the grid changes;
// otherwise the bar keeps room for one row and every button is resized at its item's position.
void TSpeedBar::SetBtnWidth(int32_t Value) {
  Value = std::max(Value, 1);
  FButtonSize.X = Value;
  FExplicit |= 4;
  UpdateGridSize();
  if (!ComponentState().Contains(csLoading)) {
    HoldOneRow();
    ForEachButton([this](TSpeedItem* I) { I->Button()->SetBounds(I->Left(), I->Top(), FButtonSize.X, FButtonSize.Y); });
  }
  NotifyEditWindow(SBR_BTNSIZECHANGED, this);
}

// The height is at least 1 and bit 8 marks it as set; the rest works as in SetBtnWidth.
void TSpeedBar::SetBtnHeight(int32_t Value) {
  Value = std::max(Value, 1);
  FButtonSize.Y = Value;
  FExplicit |= 8;
  UpdateGridSize();
  if (!ComponentState().Contains(csLoading)) {
    HoldOneRow();
    ForEachButton([this](TSpeedItem* I) { I->Button()->SetBounds(I->Left(), I->Top(), FButtonSize.X, FButtonSize.Y); });
  }
  NotifyEditWindow(SBR_BTNSIZECHANGED, this);
}

void TSpeedBar::SetIniStorage(TFormPlacement* Value) { FIniLink.SetStorage(Value); }

// The old list's change link and free notification are removed before the new list is registered.
// Change then refreshes the glyphs even when the list is cleared.
void TSpeedBar::SetImages(TCustomImageList* Value) {
  if (Value == FImages) return;
  if (FImages) {
    FImages->UnRegisterChanges(&FImageChangeLink);
    FImages->RemoveFreeNotification(this);
  }
  FImages = Value;
  if (Value) {
    Value->RegisterChanges(&FImageChangeLink);
    Value->FreeNotification(this);
  }
  FImageChangeLink.Change();
}

void TSpeedBar::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomPanel::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  // When the image list is freed, the pointer and the link's sender are cleared; a freed edit
  // window is no longer sent notices.
  if (AComponent == FImages) {
    FImages = nullptr;
    FImageChangeLink.SetSender(nullptr);
  }
  if (AComponent == FEditWin) FEditWin = nullptr;
}

// ---- grid and orientation ----

void TSpeedBar::UpdateGridSize() {
  // The step along the bar starts at a/3, capped at 8, and rises to the first divisor of a. If
  // that divisor is a itself, the step falls to the largest smaller divisor. Traces: 24 gives 8;
  // 25 climbs to 25 and falls to 5; 23 ends at 1; 2 gives 1. Across the bar, the grid is one
  // button thick.
  const bool horz = Orientation() == boHorizontal;
  const int32_t a = horz ? FButtonSize.X : FButtonSize.Y;
  int32_t step = std::max(1, std::min(8, a / 3));
  while (a % step != 0) ++step;
  if (step == a && a > 1) {
    --step;
    while (step > 1 && a % step != 0) --step;
  }
  if (horz) FGridSize = TPoint{step, FButtonSize.Y};
  else FGridSize = TPoint{FButtonSize.X, step};
}

TBarOrientation TSpeedBar::Orientation() const {
  // bpCustom uses the stored orientation. Automatic placement derives it from the alignment and
  // falls back to the stored value for the other alignments.
  if (FPosition == bpCustom) return FOrientation;
  switch (FAlign) {
    case alTop:
    case alBottom: return boHorizontal;
    case alLeft:
    case alRight: return boVertical;
    default: return FOrientation;
  }
}

void TSpeedBar::SetOrientation(TBarOrientation Value) {
  if (Value == FOrientation) return;
  FOrientation = Value;
  // While loading, only the value is stored. Otherwise sizes, grid and offsets swap, and each
  // button's left and top are transposed, so (30,2) becomes (2,30).
  if (ComponentState().Contains(csLoading)) return;
  FInOrientation = true;  // no painting halfway through
  std::swap(FButtonSize.X, FButtonSize.Y);
  std::swap(FGridSize.X, FGridSize.Y);
  std::swap(FOffset.X, FOffset.Y);
  // A row of buttons becomes a column: each button's place turns with the bar.
  ForEachButton([this](TSpeedItem* I) {
    TSpeedbarButton* b = I->Button();
    b->TKvSpeedButton::SetBounds(b->Top(), b->Left(), FButtonSize.X, FButtonSize.Y);
  });
  FInOrientation = false;
  Invalidate();
  NotifyEditWindow(SBR_BTNSIZECHANGED, this);
}

// The position along the bar rounds to the nearest grid step, while the position across it
// truncates. For example, horizontal with offset 2 and grid 8: left 13 gives round(11/8)*8+2 = 10,
// and top 20 with grid 24 gives 2.
void TSpeedBar::SnapItem(TSpeedItem* Item) {
  TSpeedbarButton* b = Item->Button();
  int32_t l = b->Left(), t = b->Top();
  if (Orientation() == boHorizontal) {
    l = static_cast<int32_t>(Round(double(l - FOffset.X) / FGridSize.X)) * FGridSize.X + FOffset.X;
    t = (t - FOffset.Y) / FGridSize.Y * FGridSize.Y + FOffset.Y;
  } else {
    t = static_cast<int32_t>(Round(double(t - FOffset.Y) / FGridSize.Y)) * FGridSize.Y + FOffset.Y;
    l = (l - FOffset.X) / FGridSize.X * FGridSize.X + FOffset.X;
  }
  b->SetBounds(l, t, b->Width(), b->Height());
}

// An item from elsewhere first goes into section 0. A button that already has a size keeps it.
// After snapping, the item is shown and raised only if its top-left lies in the client rectangle;
// otherwise it is hidden, and false tells the caller it was not placed.
bool TSpeedBar::DropItemAt(TSpeedItem* Item, int32_t X, int32_t Y) {
  if (!Item) return false;
  if (Item->FSpeedBar != this) PlaceItem(0, Item);
  // A button of its own size (a text button, a larger tool) keeps it where it goes.
  TSpeedbarButton* b = Item->Button();
  const bool sized = b->Width() > 0 && b->Height() > 0;
  b->TKvSpeedButton::SetBounds(X, Y, sized ? b->Width() : FButtonSize.X, sized ? b->Height() : FButtonSize.Y);
  SnapItem(Item);
  const TRect cr = ClientRect();
  const bool inside = Item->Left() >= cr.Left && Item->Left() < cr.Right && Item->Top() >= cr.Top && Item->Top() < cr.Bottom;
  if (inside) {
    Item->SetVisible(true);
    Item->BringToFront();
  } else {
    Item->SendToBack();
    Item->SetVisible(false);
  }
  return inside;
}

// Equal M and D, or D of 0, change nothing. While loading, only values whose setters ran
// (FExplicit bits 4, 8, 1, 2) are scaled; otherwise all are, except sizes fixed by csFixedWidth or
// csFixedHeight. For example, 24 at 96 to 120 DPI gives 30. FExplicit is reset afterwards.
void TSpeedBar::ChangeScale(int32_t M, int32_t D) {
  if (M == D || D == 0) return;
  const bool reading = ComponentState().Contains(csLoading);
  auto scale = [M, D](int32_t V) { return static_cast<int32_t>(int64_t(V) * M / D); };
  if (!FControlStyle.Contains(csFixedWidth) && (!reading || (FExplicit & 4))) FButtonSize.X = scale(FButtonSize.X);
  if (!FControlStyle.Contains(csFixedHeight) && (!reading || (FExplicit & 8))) FButtonSize.Y = scale(FButtonSize.Y);
  if (!reading || (FExplicit & 1)) FOffset.X = scale(FOffset.X);
  if (!reading || (FExplicit & 2)) FOffset.Y = scale(FOffset.Y);
  UpdateGridSize();
  SetBounds(scale(Left()), scale(Top()), scale(Width()), scale(Height()));
  ForEachButton([this, &scale](TSpeedItem* I) {
    TSpeedbarButton* b = I->Button();
    // A button of its own size (a text button, a larger tool) keeps its proportion.
    b->TKvSpeedButton::SetBounds(scale(b->Left()), scale(b->Top()), scale(b->Width()), scale(b->Height()));
    if (I->Visible()) SnapItem(I);
  });
  FExplicit = 0;
}

// ---- customise mode ----

void TSpeedBar::Customize(int32_t HelpContext) { TSpeedbarSetupWindow::OpenSetupFor(this, HelpContext); }

// The free notification moves to the new window, and each button's editing flag follows it.
// OnCustomize fires only when a window is removed outside the designer.
void TSpeedBar::SetEditing(TWinControl* Window) {
  const bool was = FEditWin != nullptr;
  if (FEditWin) FEditWin->RemoveFreeNotification(this);
  FEditWin = Window;
  if (Window) Window->FreeNotification(this);
  ForEachButton([this](TSpeedItem* I) { I->SetEditing(FEditWin != nullptr); });
  if (was && !Window && !ComponentState().Contains(csDesigning)) CustomizeEnd();
}

void TSpeedBar::CustomizeEnd() {
  if (OnCustomize) OnCustomize(this);
}

void TSpeedBar::NotifyEditWindow(int32_t Code, TObject* Sender) {
  // Perform delivers the notice at once to the setup window's Dispatch.
  if (FEditWin) FEditWin->Perform(CM_SPEEDBARCHANGED, static_cast<WPARAM>(Code), reinterpret_cast<LPARAM>(Sender));
}

void TSpeedBar::AlignmentChanged() {
  if (OnPosChanged) OnPosChanged(this);
}

// ---- painting and alignment ----

TRect TSpeedBar::AdjustClientRect() const {
  TRect r = TCustomPanel::AdjustClientRect();
  // Each bound line takes 2 pixels from its side, matching the two 1-pixel lines that Paint draws
  // there.
  if (FBoundLines.Contains(blTop)) r.Top += 2;
  if (FBoundLines.Contains(blBottom)) r.Bottom -= 2;
  if (FBoundLines.Contains(blLeft)) r.Left += 2;
  if (FBoundLines.Contains(blRight)) r.Right -= 2;
  return r;
}

void TSpeedBar::AlignControls(TControl* AControl, TRect& Rect) {
  TCustomPanel::AlignControls(AControl, Rect);
  if (ComponentState().Contains(csLoading)) return;
  const int32_t b = BorderSize();
  // std::exchange returns the old offset, so the buttons shift by border minus old offset; for
  // example, offset 2 under a border of 4 moves them 2.
  if (FOffset.X < b) OffsetButtons(b - std::exchange(FOffset.X, b), 0);
  if (FOffset.Y < b) OffsetButtons(0, b - std::exchange(FOffset.Y, b));
}

void TSpeedBar::SetWallpaper(const TPicture* Value) {
  FWallpaper.Assign(Value);
  Invalidate();
}

void TSpeedBar::Paint() {
  // Nothing is painted while SetOrientation is swapping sizes. The wallpaper area is inset by the
  // border less the 2 pixels for raised buttons, and is tiled from its top-left or stretched,
  // under a clip that is restored afterwards.
  if (FInOrientation) return;
  TCustomPanel::Paint();
  TCanvas& c = Canvas();
  const int32_t bs = BorderSize() - (FOptions.Contains(sbFlatBtns) ? 0 : 2);
  const TRect inner = Rect(bs, bs, ClientWidth() - bs, ClientHeight() - bs);
  if (TGraphic* g = FWallpaper.Graphic(); g && !g->Empty() && inner.Width() > 0 && inner.Height() > 0) {
    const TBitmap& pic = FWallpaper.Bitmap();
    const TRect oldClip = c.ClipRect();
    c.SetClipRect(inner);
    if (FOptions.Contains(sbStretchBitmap)) {
      c.StretchDraw(inner, pic);
    } else {
      for (int32_t y = inner.Top; y < inner.Bottom; y += pic.Height())
        for (int32_t x = inner.Left; x < inner.Right; x += pic.Width()) c.Draw(x, y, pic);
    }
    c.SetClipRect(oldClip);
  }
  const int32_t w = ClientWidth(), h = ClientHeight();
  auto line = [&c](int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, TColor Color) {
    c.Pen().SetColor(Color);
    c.Pen().SetWidth(1);
    c.MoveTo(X1, Y1);
    c.LineTo(X2, Y2);
  };
  // Each bound line is a shadow line on the outer pixel and a highlight line inside it.
  if (FBoundLines.Contains(blTop)) {
    line(0, 0, w, 0, clBtnShadow);
    line(0, 1, w, 1, clBtnHighlight);
  }
  if (FBoundLines.Contains(blBottom)) {
    line(0, h - 2, w, h - 2, clBtnShadow);
    line(0, h - 1, w, h - 1, clBtnHighlight);
  }
  if (FBoundLines.Contains(blLeft)) {
    line(0, 0, 0, h, clBtnShadow);
    line(1, 0, 1, h, clBtnHighlight);
  }
  if (FBoundLines.Contains(blRight)) {
    line(w - 2, 0, w - 2, h, clBtnShadow);
    line(w - 1, 0, w - 1, h, clBtnHighlight);
  }
}

void TSpeedBar::SetEnabled(bool Value) {
  TCustomPanel::SetEnabled(Value);
  // Each button recomputes its enabled state once the bar's state has changed.
  ForEachButton([](TSpeedItem* I) { I->UpdateButtonEnabled(); });
}

void TSpeedBar::Dispatch(TMessage& Message) {
  if (Message.Msg == CM_VISIBLECHANGED) {
    TCustomPanel::Dispatch(Message);
    // Button visibility is updated after the base class has processed the change, and then
    // OnVisibleChanged fires.
    ForEachButton([](TSpeedItem* I) { I->UpdateButtonVisible(); });
    if (OnVisibleChanged) OnVisibleChanged(this);
    return;
  }
  TCustomPanel::Dispatch(Message);
}

void TSpeedBar::Loaded() {
  TCustomPanel::Loaded();
  // Stored before the bar knew better: no alignment while placed automatically.
  if (FInternalVer == 0 && FLegacyNone && FPosition == bpAuto) SetAlign(alTop);
  // The flag is cleared after every load.
  FLegacyNone = false;
  // The grid and every button are sized here because the setters skip that work while loading.
  UpdateGridSize();
  ForEachButton([this](TSpeedItem* I) {
    I->Button()->SetBounds(I->Left(), I->Top(), FButtonSize.X, FButtonSize.Y);
    I->UpdateButtonVisible();
  });
}

// ---- the form-resource view ----

std::string TSpeedBar::SectionsText() const {
  // One caption per line, each ending in a newline; with no sections the text is empty.
  std::string t;
  for (TSpeedbarSection* s : FSections) t += s->FCaption + "\n";
  return t;
}

// A trailing carriage return is removed from each line, and captions already present are skipped.
// An empty line in the middle yields a section with an empty caption, while a trailing newline
// adds none. For example, "A\r\nB\n" gives "A" and "B".
void TSpeedBar::SetSectionsText(const std::string& Value) {
  size_t from = 0;
  while (from < Value.size()) {
    size_t nl = Value.find('\n', from);
    if (nl == std::string::npos) nl = Value.size();
    std::string cap = Value.substr(from, nl - from);
    if (!cap.empty() && cap.back() == '\r') cap.pop_back();
    if (SectionIndexOf(cap) < 0) AddSectionNamed(cap);
    from = nl + 1;
  }
}

const TPropertyTable& TSpeedBar::PropertyTable() const {
  // The table is built once on the first call. NewStyle always reads true and ignores writes,
  // InternalVer reads only 0 or 1, and AllowDrag maps to the sbAllowDrag option.
  static const auto& table = TPropertyTable::Make<TSpeedBar>(TCustomPanel::PropertyTable(), [](auto& p) {
    p.Set("BoundLines", &TSpeedBar::BoundLines, &TSpeedBar::SetBoundLines, {"blTop", "blBottom", "blLeft", "blRight"});
    p.Enum("Position", &TSpeedBar::Position, &TSpeedBar::SetPosition, {"bpAuto", "bpCustom"});
    p.Enum("Align", &TSpeedBar::Align, &TSpeedBar::SetAlign,
           {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient", "alCustom"});
    p.Set("Options", &TSpeedBar::Options, &TSpeedBar::SetOptions,
          {"sbAllowDrag", "sbAllowResize", "sbFlatBtns", "sbGrayedBtns", "sbTransparentBtns", "sbStretchBitmap"});
    p.Integer("BtnOffsetHorz", &TSpeedBar::BtnOffsetHorz, &TSpeedBar::SetBtnOffsetHorz);
    p.Integer("BtnOffsetVert", &TSpeedBar::BtnOffsetVert, &TSpeedBar::SetBtnOffsetVert);
    p.Integer("BtnWidth", &TSpeedBar::BtnWidth, &TSpeedBar::SetBtnWidth);
    p.Integer("BtnHeight", &TSpeedBar::BtnHeight, &TSpeedBar::SetBtnHeight);
    p.Object("IniStorage", &TSpeedBar::IniStorage, &TSpeedBar::SetIniStorage);
    p.Integer("Version", &TSpeedBar::Version, &TSpeedBar::SetVersion);
    p.Object("Images", &TSpeedBar::Images, &TSpeedBar::SetImages);
    p.Object("Wallpaper", [](const TSpeedBar& B) { return const_cast<TPicture*>(&B.FWallpaper); },
             &TSpeedBar::SetWallpaper);
    p.String("Sections", &TSpeedBar::SectionsText, &TSpeedBar::SetSectionsText);
    p.Bool("NewStyle", [](const TSpeedBar&) { return true; }, [](TSpeedBar&, bool) {});
    p.Integer("InternalVer", [](const TSpeedBar& B) { return B.FInternalVer == 0 ? 0 : 1; },
              [](TSpeedBar& B, int32_t V) { B.FInternalVer = V; });
    p.Bool("AllowDrag", [](const TSpeedBar& B) { return B.FOptions.Contains(sbAllowDrag); },
           [](TSpeedBar& B, bool V) {
             TSpeedbarOptions o = B.FOptions;
             if (V) o.Include(sbAllowDrag);
             else o.Exclude(sbAllowDrag);
             B.SetOptions(o);
           });
    p.Method("OnApplyAlign").Method("OnCustomize").Method("OnPosChanged").Method("OnVisibleChanged");
  });
  return table;
}

TSpeedBar* SpeedBarAtPoint(TPoint ScreenPoint) {
  // This returns null when the control at that point is not a speed bar.
  return dynamic_cast<TSpeedBar*>(FindWinControlAtScreen(ScreenPoint));
}

}  // namespace kv
