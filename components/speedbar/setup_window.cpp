// The speed bar's customise window and its one-column row lists.
#include "components/speedbar/setup_window.h"

#include <algorithm>

#include "components/draw_utils.h"
#include "platform/ui/application.h"
#include "platform/ui/scrolling.h"

namespace kv {

// ---- TSetupGrid ----

TSetupGrid::TSetupGrid(TComponent* AOwner) : TCustomControl(AOwner) {
  // The grid paints on the window colour and can be reached with the Tab key.
  FColor = clWindow;
  FTabStop = true;
}

// The vertical scroll bar is added when the window is created, but its range, page and position
// come only from UpdateBar.
void TSetupGrid::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  Params.Style |= WS_VSCROLL;
  Params.ExStyle |= WS_EX_CLIENTEDGE;
}

// A negative count becomes zero. The selected row and the top row are clamped into 0..count-1, so
// with count 0 both end at 0 although no row exists. For example, row 7 with a new count of 5
// becomes row 4.
void TSetupGrid::SetRowCount(int32_t Value) {
  Value = std::max(Value, 0);
  FRowCount = Value;
  FRow = std::clamp(FRow, 0, std::max(Value - 1, 0));
  FTopRow = std::clamp(FTopRow, 0, std::max(Value - 1, 0));
  UpdateBar();
  Invalidate();
}

// The height is kept at least 1 because RowAt, SetRow, UpdateBar and Dispatch all divide by it.
void TSetupGrid::SetDefaultRowHeight(int32_t Value) {
  FRowHeight = std::max(Value, 1);
  UpdateBar();
  Invalidate();
}

// The width only changes the rectangles that CellRect hands to painting, so no scroll update is
// needed.
void TSetupGrid::SetColWidth(int32_t Value) {
  FColWidth = std::max(Value, 0);
  Invalidate();
}

// Rows outside 0..count-1 are refused before OnSelectCell is asked, and a handler that clears its
// flag refuses the row as well. Once a row is accepted, the top row moves only as far as needed to
// show it. For example, with 5 visible rows and top row 0, selecting row 7 gives top row 3
// (7-5+1).
bool TSetupGrid::SetRow(int32_t Value) {
  if (Value < 0 || Value >= FRowCount) return false;
  bool can = true;
  if (OnSelectCell) OnSelectCell(this, Value, can);
  if (!can) return false;
  FRow = Value;
  // At least one row counts as visible, so a client shorter than a row still scrolls one row at a
  // time.
  const int32_t visible = std::max(ClientHeight() / FRowHeight, 1);
  if (FRow < FTopRow) FTopRow = FRow;
  else if (FRow >= FTopRow + visible) FTopRow = FRow - visible + 1;
  UpdateBar();
  Invalidate();
  return true;
}

// Client Y is mapped to a row index, giving -1 above the client or below the last row. For
// example, with row height 20 and top row 3, Y 45 gives row 3+45/20 = 5.
int32_t TSetupGrid::RowAt(int32_t Y) const {
  if (Y < 0) return -1;
  const int32_t r = FTopRow + Y / FRowHeight;
  return r < FRowCount ? r : -1;
}

// The position is relative to the top row, so rows scrolled above it get a negative Top.
TRect TSetupGrid::CellRect(int32_t Row) const {
  const int32_t y = (Row - FTopRow) * FRowHeight;
  return Rect(0, y, FColWidth, y + FRowHeight);
}

// Nothing happens before the window handle exists. The range runs 0..count-1, the page is the
// number of visible rows and the position is the top row; for example, 12 rows, 5 visible and top
// row 3.
void TSetupGrid::UpdateBar() {
  if (!HandleAllocated()) return;
  TScrollInfo v;
  v.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  v.nMax = std::max(FRowCount - 1, 0);
  v.nPage = static_cast<uint32_t>(std::max(ClientHeight() / FRowHeight, 1));
  v.nPos = FTopRow;
  SetScrollInfo(this, SB_VERT, v, true);
}

// Vertical scroll messages are handled here in full and never reach the base class; every other
// message goes on to TCustomControl.
void TSetupGrid::Dispatch(TMessage& Message) {
  if (Message.Msg == WM_VSCROLL) {
    TWMScroll s(Message);
    const int32_t page = std::max(ClientHeight() / FRowHeight, 1);
    int32_t top = FTopRow;
    switch (s.ScrollCode()) {
      case SB_LINEUP: --top; break;
      case SB_LINEDOWN: ++top; break;
      case SB_PAGEUP: top -= page; break;
      case SB_PAGEDOWN: top += page; break;
      case SB_TOP: top = 0; break;
      // Bottom means the last full page. Clamping below turns a negative value into 0 when there
      // are fewer rows than a page.
      case SB_BOTTOM: top = FRowCount - page; break;
      case SB_THUMBTRACK:
      case SB_THUMBPOSITION: top = s.Pos(); break;
      // Scroll codes not listed, such as the end-of-scroll notice, leave the grid unchanged.
      default: return;
    }
    // The top row is clamped so the last page stays full. For example, 12 rows with a page of 5
    // allow a top row of at most 7.
    FTopRow = std::clamp(top, 0, std::max(FRowCount - page, 0));
    UpdateBar();
    Invalidate();
    return;
  }
  TCustomControl::Dispatch(Message);
}

// A left click selects the row under the pointer, unless it is below the last row or already
// selected. The base handler runs afterwards in every case.
void TSetupGrid::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  if (Button == mbLeft) {
    const int32_t r = RowAt(Y);
    if (r >= 0 && r != FRow) SetRow(r);
  }
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

// The whole client is cleared first. Each row from the top row down is then filled with the
// highlight or window colour and given a matching font colour, and OnDrawCell draws its text on
// the same canvas. The loop stops at the first row that starts below the client.
void TSetupGrid::Paint() {
  TCanvas& c = Canvas();
  c.Font().Assign(Font());
  c.Brush().SetStyle(bsSolid);
  c.Brush().SetColor(Color());
  c.FillRect(ClientRect());
  for (int32_t r = FTopRow; r < FRowCount; ++r) {
    const TRect cell = CellRect(r);
    if (cell.Top >= ClientHeight()) break;
    const bool sel = r == FRow;
    c.Brush().SetStyle(bsSolid);
    c.Brush().SetColor(sel ? clHighlight : Color());
    c.FillRect(cell);
    c.Font().SetColor(sel ? clHighlightText : Font().Color());
    if (OnDrawCell) OnDrawCell(this, r, cell, sel);
  }
}

// ---- TSpeedbarSetupWindow ----

namespace {
// The label is owned and parented by the form and placed at L,T with its default size before the
// caption is set.
TKvLabel* MakeLabel(TForm* F, const std::string& Text, int32_t L, int32_t T) {
  auto* l = new TKvLabel(F);
  l->SetParent(F);
  l->SetBounds(L, T, l->Width(), l->Height());
  l->SetCaption(Text);
  return l;
}
}  // namespace

TSpeedbarSetupWindow::TSpeedbarSetupWindow(TComponent* AOwner) : TForm(AOwner) {
  SetBorderStyle(bsDialog);
  SetBorderIcons(TBorderIcons{});
  SetFormStyle(fsStayOnTop);
  SetPosition(poScreenCenter);
  Font().SetName("MS Sans Serif");
  Font().SetSize(8);
  // A bold font is used only when NewStyleControls reports false.
  if (!NewStyleControls()) Font().SetStyle(TFontStyles{fsBold});
  SetClientSize(421, 262);
  SetCaption("Symbolleisteneditor");

  Bevel1 = new TPanel(this);
  Bevel1->SetParent(this);
  Bevel1->SetBevelOuter(bvLowered);
  Bevel1->SetBounds(4, 4, 328, 221);
  CategoriesLabel = MakeLabel(this, "&Kategorien:", 12, 11);
  ButtonsLabel = MakeLabel(this, "&Befehle:", 146, 11);
  SectionList = new TSetupGrid(this);
  SectionList->SetParent(this);
  SectionList->SetBounds(12, 30, 129, 188);
  ButtonsList = new TSetupGrid(this);
  ButtonsList->SetParent(this);
  ButtonsList->SetBounds(146, 30, 179, 188);
  // Only the commands label gets a focus control; the categories label has none.
  ButtonsLabel->SetFocusControl(ButtonsList);
  HintLabel = MakeLabel(this, "", 8, 231);
  HintLabel->SetAutoSize(false);
  HintLabel->SetWordWrap(true);
  HintLabel->SetBounds(8, 231, 407, 29);
  HintLabel->SetCaption(
      "Um Befehlsschalter hinzuzufügen, ziehen Sie die Befehle auf die Symbolleiste und legen sie dort ab. Um Sie zu "
      "entfernen, ziehen Sie diese von der Symbolleiste weg.");
  CloseBtn = new TButton(this);
  CloseBtn->SetParent(this);
  CloseBtn->SetBounds(339, 12, 77, 25);
  CloseBtn->SetCaption("OK");
  // As the cancel button, it also responds to the cancel key, and the click handler closes the
  // window.
  CloseBtn->SetCancel(true);
  CloseBtn->SetModalResult(mrOk);
  CloseBtn->OnClick = [this](TObject*) { Close(); };
  HelpBtn = new TButton(this);
  HelpBtn->SetParent(this);
  HelpBtn->SetBounds(339, 44, 77, 25);
  HelpBtn->SetCaption("&Hilfe");
  // The help button stays hidden until OpenSetupFor finds a help context above zero.
  HelpBtn->SetVisible(false);
  HelpBtn->OnClick = [this](TObject*) {
    if (Application) Application->HelpContext(FHelpContext);
  };
  SetActiveControl(SectionList);

  // Each category row draws its section's caption. Rows past the section count, or any row when no
  // bar is attached, show only the selection fill.
  SectionList->OnDrawCell = [this](TObject*, int32_t Row, const TRect& R, bool) {
    if (FBar && Row < FBar->SectionCount())
      PaintCellText(SectionList->Canvas(), R, FBar->Sections(Row)->Caption(), taLeftJustify, tlCenter);
  };
  // While a drag is in progress, row changes are refused and the hint is cleared; otherwise
  // choosing a category refills the command list.
  SectionList->OnSelectCell = [this](TObject*, int32_t Row, bool& Can) {
    if (FDragging) {
      Can = false;
      SetHint("");
      return;
    }
    SectionSelected(Row);
  };
  ButtonsList->OnDrawCell = [this](TObject*, int32_t Row, const TRect& R, bool) {
    // ItemOfRow returns null for rows past the section's end, and that null is passed on to
    // PaintItemCell.
    PaintItemCell(ButtonsList->Canvas(), R, ItemOfRow(Row), Row, FPainter);
  };
  ButtonsList->OnSelectCell = [this](TObject*, int32_t Row, bool& Can) {
    if (FDragging) {
      Can = false;
      SetHint("");
      return;
    }
    // Selecting a command shows that item's hint, or an empty hint when the row has no item.
    TSpeedItem* it = ItemOfRow(Row);
    FHint = it ? it->Hint() : std::string();
    SetHint(FHint);
  };
  ButtonsList->OnMouseDown = [this](TObject*, TMouseButton B, TShiftState, int32_t X, int32_t Y) {
    // These three handlers run the drag from the command list onto the bar.
    ButtonsMouseDown(B, X, Y);
  };
  ButtonsList->OnMouseMove = [this](TObject*, TShiftState, int32_t X, int32_t Y) { ButtonsMouseMove(X, Y); };
  ButtonsList->OnMouseUp = [this](TObject*, TMouseButton B, TShiftState, int32_t X, int32_t Y) {
    ButtonsMouseUp(B, X, Y);
  };
  OnShow = [this](TObject*) {
    // On every show, the list heights follow the bar's current button height, and the column
    // widths follow the lists' client widths.
    if (FBar) DoLayout();
    SectionList->SetColWidth(SectionList->ClientWidth());
    ButtonsList->SetColWidth(ButtonsList->ClientWidth());
  };
}

TSpeedbarSetupWindow::~TSpeedbarSetupWindow() {
  // The drag image is released first. Detach then calls SetEditing(nullptr), which takes the bar
  // out of editing mode.
  FDrag.reset();
  Detach();
}

// FBar is cleared before the bar is called back, so a second Detach, or a CM_SPEEDBARCHANGED sent
// meanwhile, finds no bar and returns.
void TSpeedbarSetupWindow::Detach() {
  if (!FBar) return;
  TSpeedBar* bar = FBar;
  FBar = nullptr;
  bar->RemoveFreeNotification(this);
  bar->SetEditing(nullptr);  // raises the bar's OnCustomize
}

// The search is linear over Screen's forms, so OpenSetupFor reuses the window already attached to
// this bar instead of opening another.
TSpeedbarSetupWindow* TSpeedbarSetupWindow::FindFor(TSpeedBar* Bar) {
  if (!Bar || !Screen) return nullptr;
  for (int32_t i = 0; i < Screen->FormCount(); ++i)
    if (auto* w = dynamic_cast<TSpeedbarSetupWindow*>(Screen->Forms(i)); w && w->FBar == Bar) return w;
  return nullptr;
}

// The window is reused or created (owned by Application) and attached. A help context of 0 or less
// keeps the stored one, and the help button shows only while the stored context is positive. If
// Show throws, the window, new or reused, is deleted and the exception is rethrown.
TSpeedbarSetupWindow* TSpeedbarSetupWindow::OpenSetupFor(TSpeedBar* Bar, int32_t HelpContext) {
  if (!Bar) return nullptr;
  TSpeedbarSetupWindow* w = FindFor(Bar);
  if (!w) {
    w = new TSpeedbarSetupWindow(Application);
    w->AttachBar(Bar);
  }
  if (HelpContext > 0) w->FHelpContext = HelpContext;
  // The constructor cleared the border icons; here the system menu is restored so the window gets
  // a close box.
  w->SetBorderIcons(TBorderIcons{biSystemMenu});
  w->HelpBtn->SetVisible(w->FHelpContext > 0);
  try {
    w->Show();
  } catch (...) {
    delete w;
    throw;
  }
  if (w->WindowState() == wsMinimized) w->SetWindowState(wsNormal);
  w->BringToFront();
  return w;
}

// Switching to another bar detaches the old one first. The free notification lets Notification
// clear FBar if the bar is freed. A null Bar still refills the lists, which leaves them empty.
void TSpeedbarSetupWindow::AttachBar(TSpeedBar* Bar) {
  if (FBar && FBar != Bar) Detach();
  FBar = Bar;
  if (Bar) {
    Bar->FreeNotification(this);
    Bar->SetEditing(this);
    DoLayout();
  }
  RefillLists(false);
}

void TSpeedbarSetupWindow::Notification(TComponent* AComponent, TOperation Operation) {
  TForm::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  // FDragItem belongs to the freed bar, so it is cleared too; FDrag is left as it is.
  if (AComponent == FBar) {
    FBar = nullptr;
    FDragItem = nullptr;
  }
}

// m is 186 pixels at 96 DPI scaled to the screen, so 279 at 144 DPI. Example: at 96 DPI with
// button height 28, rowH is 30. A list client height of 188 gives max(188,186)/30 = 6 rows, so h =
// min(186,180) = 180, and both lists get it. The category row height comes from measuring "Wg" in
// the form's font on a 1x1 scratch bitmap.
void TSpeedbarSetupWindow::DoLayout() {
  if (!FBar) return;
  const int32_t m = static_cast<int32_t>(int64_t(186) * Screen->PixelsPerInch() / 96);
  const int32_t rowH = FBar->BtnHeight() + 2;
  ButtonsList->SetDefaultRowHeight(rowH);
  const int32_t rows = std::max(1, std::max(ButtonsList->ClientHeight(), m) / rowH);
  const int32_t h = std::min(m, rows * rowH);
  ButtonsList->SetClientHeight(h);
  SectionList->SetClientHeight(h);
  TBitmap scratch(1, 1);
  scratch.Canvas().Font().Assign(Font());
  SectionList->SetDefaultRowHeight(scratch.Canvas().TextHeight("Wg") + 2);
}

// Without KeepSection the first category is chosen. SectionSelected is called even when the row
// did not change, or when SetRow was refused during a drag, because the section's item count may
// have changed.
void TSpeedbarSetupWindow::RefillLists(bool KeepSection) {
  const int32_t keep = KeepSection ? SectionList->Row() : 0;
  SectionList->SetRowCount(FBar ? FBar->SectionCount() : 0);
  const int32_t row = std::clamp(keep, 0, std::max(SectionList->RowCount() - 1, 0));
  if (row != SectionList->Row()) SectionList->SetRow(row);
  SectionSelected(SectionList->Row());
  SectionList->Invalidate();
}

void TSpeedbarSetupWindow::SectionSelected(int32_t Row) {
  // A bar with no sections gives an empty command list. The current command row is clamped by
  // SetRowCount and kept across sections, so the hint comes from the item at that row in the new
  // section.
  ButtonsList->SetRowCount(FBar && FBar->SectionCount() > 0 ? FBar->ItemCountOf(Row) : 0);
  ButtonsList->SetColWidth(ButtonsList->ClientWidth());
  SectionList->SetColWidth(SectionList->ClientWidth());
  TSpeedItem* it = FBar ? FBar->ItemAt(Row, ButtonsList->Row()) : nullptr;
  FHint = it ? it->Hint() : std::string();
  SetHint(FHint);
  ButtonsList->Invalidate();
}

TSpeedItem* TSpeedbarSetupWindow::ItemOfRow(int32_t Row) const {
  // ItemAt returns null for an out-of-range section or row, so raw grid rows can be passed on
  // directly.
  return FBar ? FBar->ItemAt(SectionList->Row(), Row) : nullptr;
}

void TSpeedbarSetupWindow::ButtonsMouseDown(TMouseButton Button, int32_t X, int32_t Y) {
  if (Button != mbLeft || !FBar) return;
  TSpeedItem* it = ItemOfRow(ButtonsList->RowAt(Y));
  // A drag starts only over an item and within the first BtnWidth+2 pixels of the row; for
  // example, X 0..25 with 24-pixel buttons.
  if (!it || X >= FBar->BtnWidth() + 2) return;
  FDragging = true;
  // FDragging is set even for an item already on the bar, which blocks selection changes until
  // release. Without a drag image, mouse move shows the no-drop cursor and mouse up only resets
  // that cursor.
  if (it->Visible()) {
    FDragItem = nullptr;  // already on the bar: nothing to drag
    return;
  }
  FDragItem = it;
  FDrag = std::make_unique<TBtnControl>(nullptr);
  FDrag->AssignSpeedItem(it);
}

// The drag image's bottom-right corner follows the pointer in screen coordinates.
void TSpeedbarSetupWindow::ButtonsMouseMove(int32_t X, int32_t Y) {
  if (!FDragging || !FBar) return;
  const TPoint p = ButtonsList->ClientToScreen(TPoint{X, Y});
  if (FDrag)
    FDrag->Activate(Rect(p.X - FBar->BtnWidth(), p.Y - FBar->BtnHeight(), p.X, p.Y));
  else
    ButtonsList->SetCursor(crNoDrop);
}

// All drag state is cleared before the drop is judged. The drop point is the image's top-left: the
// pointer minus the image size, or minus the bar's button size when there is no image. For
// example, pointer 500,300 with a 24x22 image gives 476,278.
void TSpeedbarSetupWindow::ButtonsMouseUp(TMouseButton Button, int32_t X, int32_t Y) {
  if (Button != mbLeft || !FDragging) return;
  const TPoint p = ButtonsList->ClientToScreen(TPoint{X, Y});
  TSpeedItem* item = FDragItem;
  FDragging = false;
  FDragItem = nullptr;
  const int32_t w = FDrag ? FDrag->Width() : (FBar ? FBar->BtnWidth() : 0);
  const int32_t h = FDrag ? FDrag->Height() : (FBar ? FBar->BtnHeight() : 0);
  FDrag.reset();
  const TPoint drop{p.X - w, p.Y - h};
  if (!item) {
    ButtonsList->SetCursor(crDefault);
    return;
  }
  // The drop counts only when the control found at that point is this bar and the bar has an owner
  // and a parent. The lists are refilled, keeping the category, only when DropItemAt places the
  // item inside the bar.
  if (FBar && FBar->Owner() && FBar->Parent() && SpeedBarAtPoint(drop) == FBar) {
    const TPoint at = FBar->ScreenToClient(drop);
    if (FBar->DropItemAt(item, at.X, at.Y)) RefillLists(true);
  }
}

void TSpeedbarSetupWindow::DoClose(TCloseAction& Action) {
  TForm::DoClose(Action);
  // Whatever the close handlers chose, closing frees the window.
  Action = caFree;
}

void TSpeedbarSetupWindow::Dispatch(TMessage& Message) {
  if (Message.Msg == CM_SPEEDBARCHANGED) {
    // Notices are taken only from the attached bar, whose pointer travels in LParam. On
    // SBR_DESTROYED the bar is dropped without calling SetEditing back on it, and the window
    // closes and, through DoClose, frees itself.
    if (!FBar || reinterpret_cast<TObject*>(Message.LParam) != FBar) return;
    switch (Message.WParam) {
      case SBR_CHANGED: RefillLists(true); break;
      case SBR_DESTROYED:
        FBar->RemoveFreeNotification(this);
        FBar = nullptr;
        Close();
        break;
      case SBR_BTNSIZECHANGED: DoLayout(); break;
      default: break;
    }
    return;
  }
  if (Message.Msg == WM_GETMINMAXINFO && Message.LParam) {
    // A dialog border: the window keeps the size its layout gives it.
    auto* mm = reinterpret_cast<TMinMaxInfoRecord*>(Message.LParam);
    mm->MinTrackSize = mm->MaxTrackSize = TPoint{Width(), Height()};
    Message.Result = 0;
    return;
  }
  TForm::Dispatch(Message);
}

}  // namespace kv
