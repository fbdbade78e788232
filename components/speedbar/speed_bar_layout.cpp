// The speed bar moved to another edge, resized in customise mode, and its
// layout saved to and restored from the form's store.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "components/draw_utils.h"
#include "components/speedbar/speed_bar.h"
#include "components/str_utils.h"
#include "platform/rtl/strings.h"

namespace kv {

namespace {
// Forms are designed at 96 pixels per inch: a layout stored without its
// resolution is taken as made for the designed form.
constexpr int32_t kFormDesignPixelsPerInch = 96;
}  // namespace

// ---- dragging to an edge ----

TAlign TSpeedBar::TargetEdge(TPoint P) const {
  // Returns the edge whose triangle holds P, which is in the parent's client coordinates. Both
  // sizes are at least 1, and the tests compare cross-multiplied 64-bit products, so no division
  // is needed and no product overflows. Example: parent 200 by 100, P (10, 50). 50*200 > 10*100
  // puts P below the first diagonal, and 50*200 < 190*100 keeps it above the second, so the result
  // is alLeft.
  const int64_t w = std::max(Parent()->ClientWidth(), 1), h = std::max(Parent()->ClientHeight(), 1);
  // The two diagonals cut the parent into four triangles.
  const bool belowFirst = int64_t(P.Y) * w > int64_t(P.X) * h;         // top-left to bottom-right
  const bool belowSecond = int64_t(P.Y) * w > (w - int64_t(P.X)) * h;  // bottom-left to top-right
  // Left triangle: below the falling diagonal but above the rising one. The other three
  // combinations give bottom, top and right.
  if (belowFirst && !belowSecond) return alLeft;
  if (belowFirst && belowSecond) return alBottom;
  if (!belowFirst && !belowSecond) return alTop;
  return alRight;
}

// Returns, in screen coordinates, the rectangle the bar would fill if docked at Edge; MouseMove
// draws it as the drag frame. The bar keeps its current thickness: its height when horizontal, its
// width otherwise.
TRect TSpeedBar::FrameFor(TAlign Edge) const {
  TWinControl* p = Parent();
  TRect r = Rect(0, 0, p->ClientWidth(), p->ClientHeight());
  const int32_t thick = Orientation() == boHorizontal ? Height() : Width();
  // What visible aligned siblings before this bar already take.
  for (int32_t i = 0; i < p->ControlCount(); ++i) {
    TControl* c = p->Controls(i);
    // Only controls ahead of this bar in the parent's list are counted.
    if (c == this) break;
    if (!c->Visible()) continue;
    const TAlign a = c->Align();
    // Top and bottom siblings span the full width, so they shrink the room for a top, left or
    // right dock. Left and right siblings shrink only their own side.
    if (a == alTop && (Edge == alTop || Edge == alLeft || Edge == alRight)) r.Top += c->Height();
    else if (a == alBottom && (Edge == alBottom || Edge == alLeft || Edge == alRight)) r.Bottom -= c->Height();
    else if (a == alLeft && Edge == alLeft) r.Left += c->Width();
    else if (a == alRight && Edge == alRight) r.Right -= c->Width();
  }
  // Any edge other than top, bottom or left is treated as right.
  switch (Edge) {
    case alTop: r.Bottom = r.Top + thick; break;
    case alBottom: r.Top = r.Bottom - thick; break;
    case alLeft: r.Right = r.Left + thick; break;
    default: r.Left = r.Right - thick; break;
  }
  // The frame is drawn on the screen, so the rectangle is moved by the parent's client origin.
  const TPoint o = p->ClientOrigin();
  return Rect(r.Left + o.X, r.Top + o.Y, r.Right + o.X, r.Bottom + o.Y);
}

// The grab band straddles the bar's side that faces the parent's free area, from 3 pixels inside
// to 4 outside. For a top bar 30 high that is Y from 27 to 34. Bars not docked to an edge have no
// zone.
bool TSpeedBar::InResizeZone(int32_t X, int32_t Y) const {
  const int32_t w = ClientWidth(), h = ClientHeight();
  switch (FAlign) {
    case alTop: return Y >= h - 3 && Y <= h + 4 && X >= 0 && X < w;
    case alBottom: return Y >= -3 && Y <= 4 && X >= 0 && X < w;
    case alLeft: return X >= w - 3 && X <= w + 4 && Y >= 0 && Y < h;
    case alRight: return X >= -3 && X <= 4 && Y >= 0 && Y < h;
    default: return false;
  }
}

void TSpeedBar::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TCustomPanel::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  // Resizing wins over dragging. It needs the customise window open, the option set and the press
  // inside the grab band.
  if (FEditWin && FOptions.Contains(sbAllowResize) && InResizeZone(X, Y)) {
    FResizing = true;
    return;
  }
  // A press only arms the drag; MouseMove starts it once the pointer has moved far enough.
  if (FOptions.Contains(sbAllowDrag) && Parent() &&
      (FAlign == alTop || FAlign == alBottom || FAlign == alLeft || FAlign == alRight)) {
    FPressed = true;
    FStartDrag = TPoint{X, Y};
  }
}

void TSpeedBar::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  TCustomPanel::MouseMove(Shift, X, Y);
  if (FResizing) {
    // Row depth is the button height for a horizontal bar and the button width otherwise; the
    // offset counts once on each side.
    const int32_t size = Orientation() == boHorizontal ? FButtonSize.Y : FButtonSize.X;
    const int32_t off = Orientation() == boHorizontal ? FOffset.Y : FOffset.X;
    int32_t dist = 0;
    switch (FAlign) {
      case alTop: dist = Y; break;
      case alBottom: dist = ClientHeight() - Y; break;
      case alLeft: dist = X; break;
      default: dist = ClientWidth() - X; break;
    }
    // Snaps to whole rows, never fewer than one. Example: size 24, offset 2, pointer 60 pixels
    // from the docked side. |60 - 4| / 24 = 2 rows, so the bar becomes 52 deep, capped by the
    // parent's client size.
    const int32_t rows = std::max(1, std::abs(dist - 2 * off) / std::max(size, 1));
    if (FAlign == alTop || FAlign == alBottom)
      SetHeight(std::min(rows * size + 2 * off, Parent() ? Parent()->ClientHeight() : rows * size + 2 * off));
    else
      SetWidth(std::min(rows * size + 2 * off, Parent() ? Parent()->ClientWidth() : rows * size + 2 * off));
    return;
  }
  // Cursor feedback over the grab band is given only while no drag is under way.
  if (FEditWin && FOptions.Contains(sbAllowResize) && !FDragging) {
    const bool zone = InResizeZone(X, Y);
    const TCursor want = !zone ? crDefault : (FAlign == alTop || FAlign == alBottom) ? crSizeNS : crSizeWE;
    if (Cursor() != want) SetCursor(want);
  }
  if (!FPressed) return;
  if (!FDragging) {
    // A move under 5 pixels on both axes still counts as a click.
    if (std::abs(X - FStartDrag.X) < 5 && std::abs(Y - FStartDrag.Y) < 5) return;
    FDragging = true;
    // The starting edge is kept so that a vetoed drop can return to it.
    FPrevAlign = FAlign;
    FTargetAlign = FAlign;
    const TPoint o = ClientToScreen(TPoint{0, 0});
    FDragRect = Bounds(o.X, o.Y, Width(), Height());
    // The frame is XOR-drawn, so drawing it again erases it; FFrameShown tracks whether one is on
    // screen.
    DrawXorFrame(FDragRect, 3);
    FFrameShown = true;
    FSavedCursor = Screen->Cursor();
    Screen->SetCursor(crDragHand);
  }
  // The pointer is mapped through screen coordinates into the parent's client space that
  // TargetEdge expects.
  const TPoint inParent = Parent()->ScreenToClient(ClientToScreen(TPoint{X, Y}));
  TAlign edge = TargetEdge(inParent);
  bool apply = true;
  // The handler may clear apply to refuse the edge; the frame then stays on the bar's current
  // place.
  if (OnApplyAlign) OnApplyAlign(this, edge, apply);
  TRect frame;
  if (apply) {
    FTargetAlign = edge;
    FVetoed = false;
    frame = FrameFor(edge);
  } else {
    FVetoed = true;
    const TPoint o = ClientToScreen(TPoint{0, 0});
    frame = Bounds(o.X, o.Y, Width(), Height());
  }
  // The frame is redrawn only when it moves, and the old one is erased first.
  if (!(frame == FDragRect)) {
    if (FFrameShown) DrawXorFrame(FDragRect, 3);
    FDragRect = frame;
    DrawXorFrame(FDragRect, 3);
    FFrameShown = true;
  }
}

void TSpeedBar::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TCustomPanel::MouseUp(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  // Cleared on every left release, whether or not a drag began.
  FPressed = false;
  if (FResizing) {
    FResizing = false;
    // The customise window is told once, at the end of the resize, not on every move.
    NotifyEditWindow(SBR_CHANGED, this);
    return;
  }
  if (!FDragging) return;
  FDragging = false;
  if (FFrameShown) DrawXorFrame(FDragRect, 3);
  FFrameShown = false;
  Screen->SetCursor(FSavedCursor);
  // If the last edge was vetoed, the drop keeps the edge the drag started from.
  const TAlign target = FVetoed ? FPrevAlign : FTargetAlign;
  FVetoed = false;
  if (target != FAlign) {
    TWinControl* p = Parent();
    // Alignment is suspended so that the move to the edge and the Align change are laid out
    // together. The catch turns it back on before rethrowing, so every path re-enables it.
    p->DisableAlign();
    try {
      // Docked behind what is already at that edge.
      if (target == alTop) SetTop(0);
      else if (target == alLeft) SetLeft(0);
      else if (target == alBottom) SetTop(p->ClientHeight());
      else if (target == alRight) SetLeft(p->ClientWidth());
      SetAlign(target);
    } catch (...) {
      p->EnableAlign();
      throw;
    }
    p->EnableAlign();
  }
  // Called after every drag, even when the edge did not change.
  AlignmentChanged();
}

// ---- persistence ----

std::string TSpeedBar::LayoutSection() const {
  // The section is the link's base section, then the parent form's class name, then the bar's
  // name. Without a parent form the middle part is empty.
  std::string def;
  if (TCustomForm* f = GetParentForm(this)) def = f->ClassName();
  return FIniLink.BaseSection() + def + Name();
}

// Builds the ordered name and value list that StoreLayout writes and compares with the last stored
// one.
std::vector<std::pair<std::string, std::string>> TSpeedBar::LayoutValues() const {
  std::vector<std::pair<std::string, std::string>> v;
  v.emplace_back("Position", IntToStr(static_cast<int32_t>(FAlign)));
  // "Width" holds the bar's depth: its height when docked top or bottom, its width when docked
  // left or right. Other alignments write no depth.
  if (FAlign == alTop || FAlign == alBottom) v.emplace_back("Width", IntToStr(Height()));
  else if (FAlign == alLeft || FAlign == alRight) v.emplace_back("Width", IntToStr(Width()));
  v.emplace_back("Version", IntToStr(FVersion));
  v.emplace_back("PixelsPerInch", IntToStr(Screen->PixelsPerInch()));
  v.emplace_back(kFontScaleIdent, IntToStr(FontScalePercent(GetParentForm(this))));
  v.emplace_back("BtnWidth", IntToStr(FButtonSize.X));
  v.emplace_back("BtnHeight", IntToStr(FButtonSize.Y));
  // Buttons are numbered from 1 across all sections in order, counting only visible, stored items,
  // each written as name, left and top. Count follows the last one.
  int32_t n = 0;
  for (TSpeedbarSection* s : FSections)
    for (TSpeedItem* it : s->FList)
      if (it->Visible() && it->Stored())
        v.emplace_back("Button" + IntToStr(++n), Format("%s,%d,%d", it->Name(), it->Left(), it->Top()));
  v.emplace_back("Count", IntToStr(n));
  return v;
}

void TSpeedBar::StoreLayout() {
  TCustomIniFile* ini = FIniLink.StorageObject();
  // Nothing is written for an unnamed bar or when there is no storage object.
  if (Name().empty() || !ini) return;
  auto values = LayoutValues();
  // A layout unchanged since the last load or store is not rewritten.
  if (values == FStoredLayout) return;
  const std::string sect = LayoutSection();
  // The section is erased first so that button entries beyond the new count do not remain.
  ini->EraseSection(sect);
  for (const auto& [name, value] : values) ini->WriteString(sect, name, value);
  FStoredLayout = std::move(values);
}

void TSpeedBar::LoadLayout() {
  TCustomIniFile* ini = FIniLink.StorageObject();
  if (Name().empty() || !ini) return;
  // Stored places are screen pixels: the form is scaled to the desktop font
  // first, so that they are not scaled again.
  if (TCustomForm* f = GetParentForm(this)) f->ScaleToDesktopFont();
  const std::string sect = LayoutSection();
  const TAlign before = FAlign;
  FStoredLayout.clear();  // a layout not applied is written over at the next save
  // A missing version reads as the current one. A stored version older than FVersion leaves the
  // whole layout as built.
  if (ini->ReadInteger(sect, "Version", FVersion) < FVersion) return;
  if (FOptions.Contains(sbAllowDrag)) {
    // The edge is restored only when dragging is allowed. A value outside the TAlign range, or any
    // exception from SetAlign, docks the bar at the top instead.
    const int32_t pos = ini->ReadInteger(sect, "Position", static_cast<int32_t>(FAlign));
    try {
      if (pos < alNone || pos > alCustom) throw ESpeedbarError("Cannot set this property value while Position is bpAuto");
      SetAlign(static_cast<TAlign>(pos));
    } catch (const Exception&) {
      SetAlign(alTop);
    }
  }
  const TCustomForm* ownerForm = dynamic_cast<const TCustomForm*>(Owner());
  // A missing resolution defaults to the design resolution for a form owner and to 0 otherwise. A
  // missing font scale defaults to 100 percent.
  const int32_t ppi = ini->ReadInteger(sect, "PixelsPerInch", ownerForm ? kFormDesignPixelsPerInch : 0);
  const int32_t scale = ini->ReadInteger(sect, kFontScaleIdent, 100);
  // Sizes and button places are applied only when both values match the current screen. The edge
  // set above stays either way.
  if (ppi != Screen->PixelsPerInch() || scale != FontScalePercent(GetParentForm(this))) {
    // Another resolution or desktop font: the arrangement stays as built.
    if (FAlign != before) AlignmentChanged();
    return;
  }
  // Stored sizes and places stay on the screen: a bar or button no screen can
  // show would only be lost, and far-off numbers would overflow its geometry.
  const int32_t screenW = std::max(Screen->Width(), 2 * FOffset.X + FButtonSize.X);
  const int32_t screenH = std::max(Screen->Height(), 2 * FOffset.Y + FButtonSize.Y);
  if (FOptions.Contains(sbAllowResize)) {
    // A stored size below one row would leave a bar nobody can see or grab.
    if (FAlign == alTop || FAlign == alBottom)
      SetHeight(std::clamp(ini->ReadInteger(sect, "Width", Height()), 2 * FOffset.Y + FButtonSize.Y, screenH));
    else if (FAlign == alLeft || FAlign == alRight)
      SetWidth(std::clamp(ini->ReadInteger(sect, "Width", Width()), 2 * FOffset.X + FButtonSize.X, screenW));
  }
  if (FAlign != before) AlignmentChanged();
  int32_t count = ini->ReadInteger(sect, "Count", 0);
  if (count > 0) {
    // No more buttons can be listed than the section holds values: a damaged
    // count must not walk through billions of missing entries.
    std::vector<std::string> names;
    ini->ReadSection(sect, names);
    count = std::min<int32_t>(count, static_cast<int32_t>(names.size()));
    // Every button is hidden first and only those found in the stored list are shown again.
    // Unknown names and empty entries leave their buttons hidden.
    ForEachButton([](TSpeedItem* I) { I->SetVisible(false); });
    for (int32_t i = 1; i <= count; ++i) {
      const std::string v = ini->ReadString(sect, "Button" + IntToStr(i), "");
      if (v.empty()) continue;
      // The entry is split with WordDelims into name, left and top. A missing or unparsable
      // coordinate keeps the button's current value.
      TSpeedItem* it = FindItemByName(GetWord(1, v, WordDelims));
      if (!it) continue;
      // Places are held between the bar's offset and the screen size.
      const int32_t l = std::clamp(StrToIntDef(GetWord(2, v, WordDelims), it->Left()), FOffset.X, screenW);
      const int32_t t = std::clamp(StrToIntDef(GetWord(3, v, WordDelims), it->Top()), FOffset.Y, screenH);
      // The place only: a button keeps its own size.
      it->SetBounds(l, t, it->Button()->Width(), it->Button()->Height());
      it->SetVisible(true);
    }
  }
  // The applied layout becomes the stored one, so an immediate StoreLayout writes nothing.
  FStoredLayout = LayoutValues();
  Invalidate();
}

}  // namespace kv
