// The program's draw grid, its in-place editor and the editor's pick list.
#include "components/controls/kv_draw_grid.h"

#include <algorithm>

#include "platform/rtl/strings.h"
#include "platform/rtl/ticks.h"
#include "platform/rtl/utf8.h"
#include "platform/system/ini_file.h"
#include "platform/ui/forms.h"
#include "platform/ui/panel.h"

namespace kv {

namespace {

// Pause in milliseconds after which the type-ahead search starts over.
constexpr uint32_t kSearchPauseMs = 4000;
// Limit in code points for the search text. Keys beyond it are dropped, but the search still runs
// with the text kept so far.
constexpr size_t kSearchMax = 32;
// Most rows the pick list shows; also the step for Page Up and Page Down.
constexpr int32_t kPickListRows = 8;
constexpr int32_t kEditButtonWidth = 16;

// Lower-cases code point by code point with the utf8 helpers, so letters outside ASCII also
// compare without regard to case.
std::string Lower(const std::string& S) {
  std::string out;
  for (size_t i = 0; i < S.size();) utf8::Append(out, utf8::ToLower(utf8::Next(S, i)));
  return out;
}

// Counts code points, not bytes: utf8::Next moves i past one whole character each time.
size_t CharCount(const std::string& S) {
  size_t n = 0;
  for (size_t i = 0; i < S.size(); ++n) utf8::Next(S, i);
  return n;
}

}  // namespace

// ---- TPopupListbox ----

TPopupListbox::TPopupListbox(TComponent* AOwner) : TCustomListBox(AOwner) {
  // SearchChar reads the clock only through this member; by default it is GetTickCount.
  TickCount = [] { return GetTickCount(); };
  // The list starts hidden and out of the tab order; DropDown shows it.
  FVisible = false;
  FTabStop = false;
}

void TPopupListbox::CreateParams(TCreateParams& Params) {
  TCustomListBox::CreateParams(Params);
  // The child style is swapped for a popup with a border, so the list is not clipped by the grid.
  // WS_EX_TOOLWINDOW keeps it off the taskbar, and WS_EX_TOPMOST keeps it above other windows.
  Params.Style = (Params.Style & ~WS_CHILD) | WS_POPUP | WS_BORDER;
  Params.ExStyle |= WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
}

void TPopupListbox::SearchChar(char32_t Key) {
  const uint32_t now = TickCount();
  // Unsigned subtraction stays right when the tick counter wraps. With the last key at 500 and now
  // at 5000, 4500 > 4000, so the search starts fresh.
  if (now - FSearchTickCount > kSearchPauseMs) FSearchText.clear();
  FSearchTickCount = now;
  if (CharCount(FSearchText) < kSearchMax) utf8::Append(FSearchText, Key);
  const std::string wanted = Lower(FSearchText);
  // The first item whose lower-cased start matches is selected; with no match the selection stays.
  // An item shorter than the search text never matches, since compare then sees the whole shorter
  // string.
  for (int32_t i = 0; i < Items().Count(); ++i)
    if (Lower(Items().Strings(i)).compare(0, wanted.size(), wanted) == 0) {
      SetItemIndex(i);
      return;
    }
}

void TPopupListbox::KeyPress(char32_t& Key) {
  // Backspace and Escape reset the search and then go on to the base handling.
  if (Key == 8 || Key == 27) {
    FSearchText.clear();
  } else if (Key >= 32) {
    // Printable keys are used up here: Key becomes 0 and the base never sees them.
    SearchChar(Key);
    Key = 0;
    return;
  }
  TCustomListBox::KeyPress(Key);
}

void TPopupListbox::KeyDown(uint16_t& Key, TShiftState Shift) {
  // Navigation is worked out here so the index is clamped. At item 2 of 20, Page Down gives 10; at
  // item 2 of 5 it gives 4. With no items the index may reach -1, but count > 0 keeps it from
  // being set.
  const int32_t count = Items().Count();
  int32_t i = ItemIndex();
  switch (Key) {
    case VK_UP: i = std::max(i - 1, 0); break;
    case VK_DOWN: i = std::min(i + 1, count - 1); break;
    case VK_PRIOR: i = std::max(i - kPickListRows, 0); break;
    case VK_NEXT: i = std::min(i + kPickListRows, count - 1); break;
    case VK_HOME: i = 0; break;
    case VK_END: i = count - 1; break;
    default: TCustomListBox::KeyDown(Key, Shift); return;
  }
  if (count > 0) SetItemIndex(i);
  Key = 0;
}

void TPopupListbox::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TCustomListBox::MouseUp(Button, Shift, X, Y);
  auto* edit = dynamic_cast<TKvInplaceEdit*>(Owner());
  // Owner is the editor that created the list. Only a left release inside the client area closes
  // it, and only a release over an item accepts.
  if (Button == mbLeft && edit && X >= 0 && Y >= 0 && X < ClientWidth() && Y < ClientHeight())
    edit->CloseUp(ItemAtPos(TPoint{X, Y}) >= 0);
}

// ---- TKvEditButton ----

TKvEditButton::TKvEditButton(TKvInplaceEdit* AEdit) : TCustomControl(AEdit), FEdit(AEdit) {
  // csCaptureMouse keeps MouseUp coming to the button even when it is released outside.
  FControlStyle = TControlStyle{csCaptureMouse, csOpaque};
  FColor = clBtnFace;
  FWidth = kEditButtonWidth;
}

void TKvEditButton::Paint() {
  TCanvas& c = Canvas();
  TRect r = ClientRect();
  c.Brush().SetStyle(bsSolid);
  c.Brush().SetColor(clBtnFace);
  c.FillRect(r);
  // Pressed swaps the bevel colours, and d shifts the glyph one pixel right and down.
  if (FPressed) Frame3D(c, r, clBtnShadow, clBtnHighlight, 1);
  else Frame3D(c, r, clBtnHighlight, clBtnShadow, 1);
  const int32_t d = FPressed ? 1 : 0;
  const int32_t cx = r.Left + r.Width() / 2 + d, cy = r.Top + r.Height() / 2 + d;
  c.Brush().SetColor(clBtnText);
  c.Pen().SetColor(clBtnText);
  // Styles other than esEllipsis get the arrow; esSimple hides the button. The arrow has four rows
  // of 7, 5, 3 and 1 pixels: row 0 runs from cx - 3 to cx + 4 at cy - 2, and row 3 from cx to cx +
  // 1 at cy + 1.
  if (FEdit->EditStyle() == esEllipsis) {
    // Three dots of two by two pixels.
    for (const int32_t dx : {-4, 0, 4}) c.FillRect(TRect{cx + dx - 1, cy, cx + dx + 1, cy + 2});
  } else {
    // A small arrow pointing down.
    for (int32_t i = 0; i < 4; ++i) c.FillRect(TRect{cx - 3 + i, cy - 2 + i, cx + 4 - i, cy - 1 + i});
  }
}

void TKvEditButton::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  if (Button == mbLeft) {
    // Only a left press starts tracking, which MouseMove and MouseUp follow.
    FTracking = true;
    FPressed = true;
    Invalidate();
  }
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TKvEditButton::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  if (FTracking) {
    // While the button is held, the pressed look follows the pointer in and out.
    const bool over = X >= 0 && Y >= 0 && X < ClientWidth() && Y < ClientHeight();
    if (over != FPressed) {
      FPressed = over;
      Invalidate();
    }
  }
  TCustomControl::MouseMove(Shift, X, Y);
}

void TKvEditButton::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  const bool over = X >= 0 && Y >= 0 && X < ClientWidth() && Y < ClientHeight();
  // The click is decided before tracking is reset: it needs a left release, inside the button, of
  // a press that was tracked.
  const bool click = FTracking && over && Button == mbLeft;
  if (Button == mbLeft) {
    FTracking = false;
    FPressed = false;
    Invalidate();
  }
  TCustomControl::MouseUp(Button, Shift, X, Y);
  // ButtonClick runs last, after the button's state is reset and a repaint requested, so the
  // dialog or list opens over a released button.
  if (click) FEdit->ButtonClick();
}

// ---- TKvInplaceEdit ----

TKvInplaceEdit::TKvInplaceEdit(TComponent* AOwner) : TInplaceEdit(AOwner) {
  // The button is a hidden child until SetEditStyle shows it.
  FButton = new TKvEditButton(this);
  FButton->SetVisible(false);
  FButton->SetParent(this);
  // The editor owns the pick list, which is what TPopupListbox::MouseUp finds through Owner().
  FPickList = new TPopupListbox(this);
}

TKvInplaceEdit::~TKvInplaceEdit() {
  // The watch is stopped first, so its callback cannot call CloseUp while the editor is being
  // destroyed.
  FWatch.Stop();
  Destroying();
}

// Null when the editor sits in a grid of another type; every caller checks for that.
TKvDrawGrid* TKvInplaceEdit::KvGrid() const { return dynamic_cast<TKvDrawGrid*>(FGrid); }

void TKvInplaceEdit::SetEditStyle(TEditStyle Value) {
  // Leaving the pick-list style closes an open list without accepting.
  if (Value != esPickList) CloseUp(false);
  FEditStyle = Value;
  // esSimple reserves no button width, so the text gets the full width.
  SetButtonWidth(Value == esSimple ? 0 : kEditButtonWidth);
  FButton->SetVisible(Value != esSimple);
  PlaceButton();
  FButton->Invalidate();
}

void TKvInplaceEdit::PlaceButton() {
  // In an editor narrower than 16 pixels the button takes the whole width; otherwise it sits at
  // the right edge.
  const int32_t w = std::min(kEditButtonWidth, Width());
  FButton->SetBounds(ClientWidth() - w, 0, w, ClientHeight());
}

void TKvInplaceEdit::Resize() {
  TInplaceEdit::Resize();
  PlaceButton();
}

void TKvInplaceEdit::UpdateContents() {
  TInplaceEdit::UpdateContents();
  if (TKvDrawGrid* g = KvGrid()) {
    // Style and alignment are asked of the grid for the current cell each time the contents
    // update, so moving to another cell can change the button or close the list.
    SetEditStyle(g->EditStyleOf(g->Col(), g->Row()));
    SetAlignment(g->EditAlignOf(g->Col(), g->Row()));
  }
}

void TKvInplaceEdit::Hide() {
  // The list is closed before hiding, so the popup is not left standing on its own.
  CloseUp(false);
  TInplaceEdit::Hide();
}

void TKvInplaceEdit::ButtonClick() {
  if (FEditStyle == esEllipsis) {
    // The ellipsis goes to the grid's OnEditButtonClick; a pick list toggles open and shut.
    if (TKvDrawGrid* g = KvGrid()) g->EditButtonClick();
  } else if (FEditStyle == esPickList) {
    if (FListVisible) CloseUp(false);
    else DropDown();
  }
}

void TKvInplaceEdit::DropDown() {
  // Returns when the list is already open or the style is not a pick list.
  if (FListVisible || FEditStyle != esPickList) return;
  TKvDrawGrid* g = KvGrid();
  TStringList entries;
  if (g) g->GetPicklist(g->Col(), g->Row(), entries);
  FPickList->Items().Assign(&entries);
  // IndexOf preselects the entry equal to the current text, or -1 when none is.
  FPickList->SetItemIndex(FPickList->Items().IndexOf(Text()));
  FPickList->ClearSearch();
  // At least as wide as the editor and as wide as the longest entry; at most 8 rows.
  TCanvas& measure = FPickList->MeasureCanvas();
  int32_t wide = Width();
  // Each entry gets an 8-pixel margin. With a 100-pixel editor and a 120-pixel longest entry, the
  // width is 128; with 10 entries, the scroll bar adds 16 for 144.
  for (int32_t i = 0; i < entries.Count(); ++i) wide = std::max(wide, measure.TextWidth(entries.Strings(i)) + 8);
  // An empty list is still one row high.
  const int32_t rows = std::clamp(entries.Count(), 1, kPickListRows);
  if (entries.Count() > kPickListRows) wide += 16;  // room for the scroll bar
  // ItemHeight counts at least 1, and 2 pixels are added for the border.
  const int32_t high = rows * std::max(FPickList->ItemHeight(), 1) + 2;
  const TPoint below = ClientToScreen(TPoint{0, Height()});
  int32_t top = below.Y;
  // On a 768-pixel screen, a list 146 high below a point at y 700 would run off the bottom, so it
  // opens 146 pixels above the editor's top instead.
  if (Screen && top + high > Screen->Height()) top = ClientToScreen(TPoint{0, 0}).Y - high;
  FPickList->SetBounds(below.X, top, wide, high);
  FPickList->HandleNeeded();
  FPickList->SetVisible(true);
  FListVisible = true;
  // The focus stays in the editor, so leaving it cannot be what closes the list.
  FWatch.Start({FPickList, FButton}, [this] { CloseUp(false); });
}

void TKvInplaceEdit::CloseUp(bool Accept) {
  // Returns when no list is open, so Hide, DoExit and SetEditStyle can call it at any time.
  if (!FListVisible) return;
  FListVisible = false;
  FWatch.Stop();
  FPickList->SetVisible(false);
  FPickList->ClearSearch();
  // The index is read after the list is hidden. Only Accept copies the entry into the text;
  // Escape, leaving the editor and a style change keep the text.
  const int32_t i = FPickList->ItemIndex();
  if (Accept && i >= 0 && i < FPickList->Items().Count()) SetText(FPickList->Items().Strings(i));
}

bool TKvInplaceEdit::AcceptChar(char32_t Key) {
  if (FListVisible) {
    // Only printable characters search; control characters go nowhere.
    if (Key >= 32 && Key != 127) FPickList->SearchChar(Key);
    return false;  // typed into the list, not the editor
  }
  return TInplaceEdit::AcceptChar(Key);
}

bool TKvInplaceEdit::TakeKey(uint16_t Key, TShiftState) {
  // Keys are taken from the editor only while the list is open; otherwise false lets KeyDown go
  // on.
  if (!FListVisible) return false;
  switch (Key) {
    case VK_RETURN: CloseUp(true); return true;
    case VK_ESCAPE: CloseUp(false); return true;
    // Backspace only resets the search; the editor's text is untouched.
    case VK_BACK: FPickList->ClearSearch(); return true;
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_HOME:
    case VK_END:
      // Navigation keys are sent to the list's own KeyDown, which clamps the index.
      FPickList->Perform(WM_KEYDOWN, Key, 0);
      return true;
    default: return false;
  }
}

void TKvInplaceEdit::KeyDown(uint16_t& Key, TShiftState Shift) {
  if (TakeKey(Key, Shift)) {
    Key = 0;
    return;
  }
  // Ctrl+Enter runs the ellipsis action from the keyboard.
  if (Key == VK_RETURN && Shift.Contains(ssCtrl) && FEditStyle == esEllipsis) {
    ButtonClick();
    Key = 0;
    return;
  }
  // Alt+Down opens the pick list.
  if (Key == VK_DOWN && Shift.Contains(ssAlt) && FEditStyle == esPickList) {
    DropDown();
    Key = 0;
    return;
  }
  TInplaceEdit::KeyDown(Key, Shift);
}

void TKvInplaceEdit::DoExit() {
  // Losing focus closes the list without accepting.
  CloseUp(false);
  TInplaceEdit::DoExit();
}

// ---- TKvDrawGrid ----

TKvDrawGrid::TKvDrawGrid(TComponent* AOwner) : TDrawGrid(AOwner) {
  // Every existing row gets the 18-pixel default height.
  FDefaultRowHeight = 18;
  std::fill(FRowHeights.begin(), FRowHeights.end(), FDefaultRowHeight);
  FOptions = TGridOptions{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goDrawFocusSelected, goColSizing};
  // The ini link calls these to save and restore the column widths; the destructor clears them
  // again.
  FIniLink.OnSave = [this](TObject*) { SaveLayout(); };
  FIniLink.OnLoad = [this](TObject*) { RestoreLayout(); };
}

TKvDrawGrid::~TKvDrawGrid() {
  // The callbacks are cleared before the storage is let go, so the link no longer reaches this
  // grid.
  Destroying();
  FIniLink.OnSave = nullptr;
  FIniLink.OnLoad = nullptr;
  FIniLink.SetStorage(nullptr);
}

void TKvDrawGrid::Notification(TComponent* AComponent, TOperation Operation) {
  TDrawGrid::Notification(AComponent, Operation);
  // Forgets a storage component that is being removed, so the link keeps no pointer to it.
  if (Operation == opRemove && AComponent == FIniLink.Storage()) FIniLink.SetStorage(nullptr);
}

void TKvDrawGrid::SetFixedButtons(bool Value) {
  FFixedButtons = Value;
  Invalidate();
}

// The section is the base section followed by the component name: "Layout." and "Grid1" give
// "Layout.Grid1".
std::string TKvDrawGrid::LayoutSection() const { return FIniLink.BaseSection() + Name(); }

void TKvDrawGrid::SaveLayout() {
  TCustomIniFile* ini = FIniLink.StorageObject();
  // An unnamed grid writes nothing, since every unnamed grid would share the base section. Keys
  // run Item0, Item1 and so on.
  if (Name().empty() || !ini) return;
  const std::string sect = LayoutSection();
  for (int32_t i = 0; i < ColCount(); ++i) ini->WriteInteger(sect, "Item" + IntToStr(i), ColWidths(i));
}

void TKvDrawGrid::RestoreLayout() {
  TCustomIniFile* ini = FIniLink.StorageObject();
  if (Name().empty() || !ini) return;
  const std::string sect = LayoutSection();
  // A stored width is held to what a screen can show, so the columns' sums cannot overflow.
  const int32_t widest = std::max(Screen ? Screen->Width() : 0, ClientWidth());
  for (int32_t i = 0; i < ColCount(); ++i)
    SetColWidths(i, std::clamp(ini->ReadInteger(sect, "Item" + IntToStr(i), ColWidths(i)), 0, widest));
}

bool TKvDrawGrid::IsFixedCell(TGridCoord Cell) const {
  // Cells outside the grid, such as the -1 coordinates off its area, are never fixed.
  return Cell.X >= 0 && Cell.Y >= 0 && Cell.X < ColCount() && Cell.Y < RowCount() &&
         (Cell.X < FFixedCols || Cell.Y < FFixedRows);
}

bool TKvDrawGrid::CheckButton(int32_t ACol, int32_t ARow) {
  bool enabled = true;
  // Buttons are enabled unless OnCheckButton clears the flag.
  if (OnCheckButton) OnCheckButton(this, ACol, ARow, enabled);
  return enabled;
}

bool TKvDrawGrid::CellPressed(int32_t ACol, int32_t ARow) const {
  // A cell is drawn pressed only while a press is tracked and the pointer is still over that cell.
  return FPressing && FPressed && FPressedCell.X == ACol && FPressedCell.Y == ARow;
}

void TKvDrawGrid::CancelPress() {
  // Returns when no press is tracked, so the scroll and resize handlers can call it freely.
  if (!FPressing) return;
  FPressing = FPressed = false;
  FPressedCell = TGridCoord{-1, -1};
  if (GetCaptureControl() == this) ReleaseCapture();
  Invalidate();
}

void TKvDrawGrid::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  const TGridCoord cell = MouseCoord(X, Y);
  const bool designing = ComponentState().Contains(csDesigning);
  int32_t index = 0, pos = 0, ofs = 0;
  // A press on a column or row sizing border goes to the grid, so sizing still works. At design
  // time the button feature is off.
  if (FFixedButtons && !designing && Button == mbLeft && IsFixedCell(cell) &&
      HitState(X, Y, index, pos, ofs) != gsColSizing && HitState(X, Y, index, pos, ofs) != gsRowSizing) {
    // A double click here is one more press, not a double click.
    if (!Focused() && CanFocus()) SetFocus();
    if (CheckButton(cell.X, cell.Y)) {
      SetMouseCapture(true);
      FPressedCell = cell;
      FPressing = FPressed = true;
      InvalidateCell(cell.X, cell.Y);
    } else {
      // A disabled button only beeps and starts no press.
      MessageBeep(0);
    }
    // The press goes to TCustomControl, skipping TDrawGrid's own handling of it.
    TCustomControl::MouseDown(Button, Shift, X, Y);
    return;
  }
  // Right-button moving works only with row or column moving on and outside design time.
  if (Button == mbRight && (FOptions.Contains(goRowMoving) || FOptions.Contains(goColMoving)) && !designing) {
    // The right button moves rows and columns as the left one would.
    FRightMoving = true;
    // The shift state is changed from right to left, so the grid sees a left drag.
    SetMouseCapture(true);
    TShiftState s = Shift;
    s.Exclude(ssRight);
    s.Include(ssLeft);
    TDrawGrid::MouseDown(mbLeft, s, X, Y);
    return;
  }
  TDrawGrid::MouseDown(Button, Shift, X, Y);
}

void TKvDrawGrid::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  if (FPressing) {
    // The pressed look follows whether the pointer is still over the cell the press began on.
    const bool over = MouseCoord(X, Y) == FPressedCell;
    if (over != FPressed) {
      FPressed = over;
      InvalidateCell(FPressedCell.X, FPressedCell.Y);
    }
    TCustomControl::MouseMove(Shift, X, Y);
    return;
  }
  TDrawGrid::MouseMove(Shift, X, Y);
}

void TKvDrawGrid::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  if (FPressing && Button == mbLeft) {
    const TGridCoord cell = FPressedCell;
    // A release outside the client area is no click, whatever MouseCoord gives.
    const bool inside = X >= 0 && Y >= 0 && X < ClientWidth() && Y < ClientHeight();
    const bool click = inside && MouseCoord(X, Y) == cell;
    // The press is cleared, capture released and a repaint asked for before OnFixedCellClick runs,
    // so the handler sees no press.
    CancelPress();
    TCustomControl::MouseUp(Button, Shift, X, Y);
    if (click && OnFixedCellClick) OnFixedCellClick(this, cell.X, cell.Y);
    return;
  }
  if (FRightMoving && Button == mbRight) {
    FRightMoving = false;
    if (GetCaptureControl() == this) ReleaseCapture();
    // The right release is passed on as a left one, so the grid finishes the move it began.
    TDrawGrid::MouseUp(mbLeft, Shift, X, Y);
    return;
  }
  TDrawGrid::MouseUp(Button, Shift, X, Y);
}

void TKvDrawGrid::KeyDown(uint16_t& Key, TShiftState Shift) {
  if (Key == VK_ESCAPE && EditorMode() && !FOptions.Contains(goAlwaysShowEditor)) {
    // The editor's text never reaches the cell while the edit is being cancelled.
    FCancelling = true;
    HideEditor();
    FCancelling = false;
    Key = 0;
    // OnCancelEdit runs after the editor is gone and the flag is reset.
    if (OnCancelEdit) OnCancelEdit(this);
    return;
  }
  TDrawGrid::KeyDown(Key, Shift);
}

void TKvDrawGrid::DoEnter() {
  TDrawGrid::DoEnter();
  // One event serves both entering and leaving.
  if (OnChangeFocus) OnChangeFocus(this);
}

void TKvDrawGrid::DoExit() {
  TDrawGrid::DoExit();
  if (OnChangeFocus) OnChangeFocus(this);
}

void TKvDrawGrid::TopLeftChanged() {
  // Scrolling and resizing can move the pressed cell away from the pointer, so any press is
  // dropped first.
  CancelPress();
  TDrawGrid::TopLeftChanged();
}

void TKvDrawGrid::ColWidthsChanged() {
  CancelPress();
  TDrawGrid::ColWidthsChanged();
  if (OnColumnSized) OnColumnSized(this);
}

void TKvDrawGrid::RowHeightsChanged() {
  CancelPress();
  TDrawGrid::RowHeightsChanged();
  if (OnRowSized) OnRowSized(this);
}

bool TKvDrawGrid::CanEditShow() {
  // The base class vetoes first; OnShowEditor can only narrow what it allows.
  if (!TDrawGrid::CanEditShow()) return false;
  bool allow = true;
  if (OnShowEditor) OnShowEditor(this, Col(), Row(), allow);
  return allow;
}

TInplaceEdit* TKvDrawGrid::CreateEditor() { return new TKvInplaceEdit(this); }

bool TKvDrawGrid::CanEditAcceptKey(char32_t Key) {
  // When set, the handler alone decides; the base test is skipped.
  if (OnAcceptEditKey) return OnAcceptEditKey(this, Key);
  return TDrawGrid::CanEditAcceptKey(Key);
}

int32_t TKvDrawGrid::GetEditLimit() {
  int32_t limit = TDrawGrid::GetEditLimit();
  // The handler starts from the base limit and may change it.
  if (OnGetEditLimit) OnGetEditLimit(this, limit);
  return limit;
}

void TKvDrawGrid::SetEditText(int32_t ACol, int32_t ARow, const std::string& Value) {
  // Ignores the text while the Escape cancel is hiding the editor.
  if (FCancelling) return;
  TDrawGrid::SetEditText(ACol, ARow, Value);
}

void TKvDrawGrid::EditorTextChanged() {
  // OnEditChange fires only when the editor is not always shown.
  if (!FOptions.Contains(goAlwaysShowEditor) && OnEditChange) OnEditChange(this);
}

TEditStyle TKvDrawGrid::EditStyleOf(int32_t ACol, int32_t ARow) {
  // Without a handler every cell is esSimple, with no button.
  TEditStyle style = esSimple;
  if (OnGetEditStyle) OnGetEditStyle(this, ACol, ARow, style);
  return style;
}

void TKvDrawGrid::GetPicklist(int32_t ACol, int32_t ARow, TStrings& List) {
  // Without OnGetPicklist the list stays empty and DropDown shows one empty row.
  if (OnGetPicklist) OnGetPicklist(this, ACol, ARow, &List);
}

TAlignment TKvDrawGrid::EditAlignOf(int32_t ACol, int32_t ARow) {
  TAlignment a = taLeftJustify;
  if (OnGetEditAlign) OnGetEditAlign(this, ACol, ARow, a);
  return a;
}

void TKvDrawGrid::EditButtonClick() {
  if (OnEditButtonClick) OnEditButtonClick(this);
}

const TPropertyTable& TKvDrawGrid::PropertyTable() const {
  static const auto& table = TPropertyTable::Make<TKvDrawGrid>(TDrawGrid::PropertyTable(), [](auto& p) {
    p.Object("IniStorage", &TKvDrawGrid::IniStorage, &TKvDrawGrid::SetIniStorage);
    p.Bool("FixedButtons", &TKvDrawGrid::FixedButtons, &TKvDrawGrid::SetFixedButtons);
    // Method returns the builder, so the calls chain.
    p.Method("OnAcceptEditKey").Method("OnCancelEdit").Method("OnCheckButton").Method("OnChangeFocus");
    p.Method("OnFixedCellClick").Method("OnColumnSized").Method("OnRowSized").Method("OnGetEditLimit");
    p.Method("OnEditChange").Method("OnShowEditor").Method("OnGetEditAlign").Method("OnGetEditStyle");
    p.Method("OnGetPicklist").Method("OnEditButtonClick");
  });
  return table;
}

}  // namespace kv
