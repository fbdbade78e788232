/*
 * TFormcatalog is a window for an editable catalog: it holds a catalog frame and changes that
 * frame's file list. Entries can be added in the current sort order, deleted, or moved by dragging
 * the grid's selection onto another cell; each change repaints the frame and sets the modified
 * flag. Saving writes the list and clears the flag. Closing a modified window asks whether to save
 * and runs the main window's save command. A window that stays open sets CancelFlag, so a wider
 * close also stops.
 */
#include "app/catalog/catalog_window.h"

#include "app/catalog/catalog_frame.h"
#include "app/catalog/catalog_sort.h"
#include "app/main/main_form.h"
#include "components/controls/kv_draw_grid.h"
#include "platform/rtl/strings.h"
#include "platform/ui/dialogs.h"

namespace kv {

TFormcatalog::TFormcatalog(TComponent* AOwner) : TForm(AOwner) {
  SetFormStyle(fsMDIChild);
  SetFollowsDesktopFont(false);  // its thumbnails keep their own size
  SetBounds(0, 0, 480, 360);
  catalogframe1 = new Tcatalogframe(this);
  catalogframe1->SetName("catalogframe1");
  catalogframe1->SetParent(this);
  catalogframe1->SetAlign(alClient);
  TKvDrawGrid& grid = catalogframe1->DrawGrid1();
  grid.OnMouseDown = [this](TObject* S, TMouseButton B, TShiftState Sh, int32_t X, int32_t Y) {
    DrawGridMouseDown(S, B, Sh, X, Y);
  };
  grid.OnDragOver = [this](TObject* S, TObject* Src, int32_t X, int32_t Y, TDragState, bool& A) {
    DrawGridDragOver(S, Src, X, Y, A);
  };
  grid.OnDragDrop = [this](TObject* S, TObject* Src, int32_t X, int32_t Y) { DrawGridDragDrop(S, Src, X, Y); };
  OnActivate = [this](TObject* S) { FormActivate(S); };
  OnCloseQuery = [this](TObject* S, bool& C) { FormCloseQuery(S, C); };
  OnClose = [this](TObject* S, TCloseAction& A) { FormClose(S, A); };
}

// InsertSorted places the path by the shared current sort, or appends it when no sort is set.
void TFormcatalog::AddFile(const std::string& FileName) {
  InsertSorted(catalogframe1->Files(), FileName);
  catalogframe1->Repaint();
  modified = true;
}

void TFormcatalog::DeleteEntry(int32_t Index) {
  catalogframe1->Files().Delete(Index);
  catalogframe1->Repaint();
  modified = true;
}

void TFormcatalog::SaveToFile(const std::string& FileName) {
  WriteCatalogFile(FileName, catalogframe1->Files());
  SetCaption(FileName);
  modified = false;
}

// Loading leaves modified alone, so a freshly loaded catalog closes without a question.
void TFormcatalog::LoadEntries(const std::vector<std::string>& Entries) {
  for (const std::string& e : Entries) InsertSorted(catalogframe1->Files(), e);
  catalogframe1->Repaint();
}

// Every left press starts a drag at once; DrawGridDragOver and DrawGridDragDrop decide whether it
// moves anything.
void TFormcatalog::DrawGridMouseDown(TObject*, TMouseButton Button, TShiftState, int32_t, int32_t) {
  if (Button == mbLeft) catalogframe1->DrawGrid1().BeginDrag(true);
}

void TFormcatalog::DrawGridDragOver(TObject*, TObject* Source, int32_t X, int32_t Y, bool& Accept) {
  TKvDrawGrid& grid = catalogframe1->DrawGrid1();
  int32_t col = -1, row = -1;
  grid.MouseToCell(X, Y, col, row);
  const TGridRect s = grid.Selection();
  const bool inSelection = col >= s.Left && col <= s.Right && row >= s.Top && row <= s.Bottom;
  // Only a drag from this grid onto a file cell outside the selection is taken, because dropping
  // the selection onto itself would move nothing.
  Accept = Source == &grid && catalogframe1->CellFileIndex(col, row) >= 0 && !inSelection;
}

void TFormcatalog::DrawGridDragDrop(TObject*, TObject*, int32_t X, int32_t Y) {
  TKvDrawGrid& grid = catalogframe1->DrawGrid1();
  int32_t col = -1, row = -1;
  grid.MouseToCell(X, Y, col, row);
  const int32_t target = catalogframe1->CellFileIndex(col, row);
  if (target < 0) return;
  TStringList& files = catalogframe1->Files();
  // The loop walks from the end, so each Delete leaves the indexes still to visit unchanged. at
  // drops by one for each removed entry before the target, so it stays on the target's file.
  // Example: A B C D E with B and C selected and the drop on E: at is 4, then 3, then 2; the list
  // A D E becomes A D B C E.
  std::vector<bool> flagged(size_t(files.Count()), false);
  const TGridRect s = grid.Selection();
  for (int32_t r = s.Top; r <= s.Bottom; ++r)
    for (int32_t c = s.Left; c <= s.Right; ++c)
      if (const int32_t i = catalogframe1->CellFileIndex(c, r); i >= 0) flagged[size_t(i)] = true;
  std::vector<std::string> moving;
  int32_t at = target;
  for (int32_t i = files.Count() - 1; i >= 0; --i) {
    if (!flagged[size_t(i)]) continue;
    moving.insert(moving.begin(), files.Strings(i));
    files.Delete(i);
    if (i < target) --at;
  }
  for (size_t k = 0; k < moving.size(); ++k) files.Insert(at + int32_t(k), moving[k]);
  modified = true;
  catalogframe1->Repaint();
}

void TFormcatalog::FormActivate(TObject*) {
  if (form1) form1->updateall();
}

// Answering No closes the window and drops the changes.
void TFormcatalog::FormCloseQuery(TObject*, bool& CanClose) {
  CanClose = true;
  if (!modified) return;
  const TModalResult answer = MessageDlgSafe(Format("Möchten Sie Ihre Änderungen von %s speichern?", Caption()),
                                             mtConfirmation, mbYesNoCancel, mbNo);
  if (answer == mrYes && form1) {
    // Cleared first, so a set CancelFlag afterwards can only come from this save.
    CancelFlag = false;
    // The save works on the active window: make sure that is this one.
    if (form1->ActiveMDIChild() != this) BringToFront();
    form1->Speichern1Click(this);
  }
  // A kept window must also stop "close all" and the shut-down, or its
  // changes would go with the program.
  if (answer == mrCancel || (answer == mrYes && (CancelFlag || modified))) {
    CancelFlag = true;
    CanClose = false;
  }
}

// The form is freed on close, not hidden.
void TFormcatalog::FormClose(TObject*, TCloseAction& Action) { Action = caFree; }

}  // namespace kv
