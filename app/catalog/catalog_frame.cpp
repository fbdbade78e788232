/*
 * Shows the files of FFiles in a draw grid in one of three arrangements. In cells, a thumbnail has
 * its information block below it and files wrap across rows or columns. Overview uses one
 * thumbnail line and one information line. Detailed gives one grid line per information item, with
 * captions in the fixed line. Layout derives the grid's counts and sizes from the thumbnail size,
 * margin, information set and file count, and CellFileIndex maps a cell back to its file. Drawing
 * reads thumbnails and texts from the thumbnail cache and prefetches the files in view. Selections
 * yield sorted, unique paths, and a double click opens a file through the interpreter.
 */
#include "app/catalog/catalog_frame.h"

#include <algorithm>
#include <cstdlib>

#include "app/catalog/catalog_sort.h"
#include "app/catalog/thumbnail_cache.h"
#include "app/layer/layer_helpers.h"
#include "app/main/main_form.h"
#include "app/params/file_kinds.h"
#include "app/params/param_strings.h"
#include "app/workflows/info_text.h"
#include "platform/graphics/canvas.h"
#include "platform/graphics/color.h"
#include "platform/rtl/file_utils.h"
#include "platform/rtl/pascal_math.h"
#include "platform/rtl/strings.h"
#include "platform/ui/form_scaling.h"

namespace kv {

namespace {

// The characters of a UTF-8 text, each with all its bytes.
std::vector<std::string> Utf8Chars(const std::string& Text) {
  std::vector<std::string> out;
  for (size_t i = 0; i < Text.size();) {
    size_t n = 1;
    while (i + n < Text.size() && (uint8_t(Text[i + n]) & 0xC0) == 0x80) ++n;
    out.push_back(Text.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace

std::vector<std::string> InfoBlockLines(const TImageInfoTexts& Info, tImageInfoset Set) {
  using I = tImageInfo;
  // An item not in the set gives an empty string, so a line made only of unselected items is empty
  // and dropped.
  auto pick = [&](I Item) { return Set.Contains(Item) ? Info[Item] : std::string(); };
  std::vector<std::string> lines;
  auto add = [&](const std::string& Line) {
    // Blank lines are skipped, so an item that is selected but empty for this file adds no line.
    if (!Trim(Line).empty()) lines.push_back(Line);
  };
  add(pick(I::filepath) + pick(I::filename));
  add(pick(I::filedate));
  // The separator comes only with the size. For example, size "12 KB" and type "JPEG" give "12 KB
  // JPEG", and the type alone gives "JPEG".
  add((Set.Contains(I::filesize) ? Info[I::filesize] + "   " : "") + pick(I::filetype));
  // For example, width 640, height 480 and pixel count 307200 give "640 x 480 = 307200 Pixel".
  add((Set.Contains(I::imagewidth) ? Info[I::imagewidth] + " x " : "") + pick(I::imageheight) +
      (Set.Contains(I::numpixels) ? " = " + Info[I::numpixels] + " Pixel" : ""));
  if (Set.Contains(I::textcomment)) {
    TStringList comment;
    EscapedTextToList(Info[I::textcomment], comment);
    // A comment read without its line markers is still one line.
    if (comment.Count() == 0) comment.Add(Info[I::textcomment]);
    for (int32_t i = 0; i < comment.Count(); ++i) add(comment.Strings(i));
  }
  add((Set.Contains(I::resolution) ? Info[I::resolution] + " dpi   " : "") + pick(I::orientation));
  return lines;
}

int32_t InfoBlockLineCount(tImageInfoset Set) {
  using I = tImageInfo;
  auto any = [&](std::initializer_list<I> Items) {
    return int32_t(std::any_of(Items.begin(), Items.end(), [&](I Item) { return Set.Contains(Item); }));
  };
  // Counts one line per group with any member in the set; the comment counts as one line however
  // many lines it holds. For example, {filename, filedate, imagewidth} gives 3.
  return any({I::filepath, I::filename}) + any({I::filedate}) + any({I::filesize, I::filetype}) +
         any({I::imagewidth, I::imageheight, I::numpixels}) + any({I::textcomment}) +
         any({I::resolution, I::orientation});
}

Tcatalogframe::Tcatalogframe(TComponent* AOwner) : TFrame(AOwner) {
  FGrid = new TKvDrawGrid(this);
  FGrid->SetName("DrawGrid1");
  FGrid->SetParent(this);
  FGrid->SetAlign(alClient);
  FGrid->SetBorderStyle(bsNone);
  FGrid->SetGridLineWidth(0);
  FGrid->SetDefaultDrawing(false);
  FGrid->SetOptions(TGridOptions{goRangeSelect, goDrawFocusSelected});
  FGrid->SetColCount(2);
  FGrid->SetRowCount(2);
  FGrid->OnDrawCell = [this](TObject*, int32_t Col, int32_t Row, const TRect& R, TGridDrawState) {
    DrawGrid1DrawCell(Col, Row, R);
  };
  FGrid->OnDblClick = [this](TObject*) { DrawGrid1DblClick(); };
  // This fixed default is parsed when there is no main window.
  std::string info = "Info=265";
  if (form1) {
    info = form1->StoredString("CatalogInfo");
    // A negative stored margin becomes 0.
    FGridMargin = std::max(0, form1->StoredInt("CatalogGridsize"));
    // The font chosen in the options; until one is chosen the frame's own default stays.
    const std::string font = form1->StoredString("Catalogfontoptions");
    if (!Trim(font).empty()) FFontText = font;
  }
  FInfoSet = ReadParamImageInfoset(info, "Info");
  Layout();
}

void Tcatalogframe::SetInfoSet(tImageInfoset Value) {
  // An unchanged set causes no repaint.
  if (Value == FInfoSet) return;
  FInfoSet = Value;
  Repaint();
}

void Tcatalogframe::SetArrangement(TCatalogArrangement Value, bool Horizontal) {
  // Any value past carDetailed falls back to carCells.
  if (Value > carDetailed) Value = carCells;
  if (Value == FArrangement && Horizontal == FHorizontal) return;
  FArrangement = Value;
  FHorizontal = Horizontal;
  Layout();
  // A new arrangement scrolls back to the first non-fixed cell.
  FGrid->SetLeftCol(1);
  FGrid->SetTopRow(1);
  Repaint();
}

void Tcatalogframe::Resort(TObject*, const std::string& SortText) {
  // The sort is remembered as current, and CaptionText reads it to mark the sorted item.
  SetCurrentCatalogSort(SortText);
  SortCatalogList(FFiles, ReadCatalogSort(SortText));
  Repaint();
}

void Tcatalogframe::Repaint() {
  // The layout is redone first, since the file count or the information set may have changed.
  Layout();
  TFrame::Repaint();
  FGrid->Invalidate();
}

void Tcatalogframe::Resize() {
  Layout();
  FGrid->Invalidate();
  TFrame::Resize();
}

TSize Tcatalogframe::ThumbnailSize() const { return TSize{tcache().Width(), tcache().Height()}; }

int32_t Tcatalogframe::InfoLineHeight() const {
  // As the lines are drawn: the height grown with the window's texts, then the line's room.
  return Round32(Round32(std::abs(ReadParamInt(FFontText, "FontHeight", 8)) * ShownTextScale(*this)) * 1.1);
}

int32_t Tcatalogframe::InfoHeight() const { return InfoBlockLineCount(FInfoSet) * InfoLineHeight(); }

void Tcatalogframe::Layout() {
  const TSize thumb = ThumbnailSize();
  const int32_t m = FGridMargin;
  const int32_t files = FFiles.Count();
  const int32_t lines = SetCount(FInfoSet);
  const int32_t cellW = thumb.cx + 2 * m;
  const int32_t cellH = thumb.cy + 2 * m;
  // Column and row 0 are fixed, so files start at 1. The minimum of 2 keeps at least one non-fixed
  // line.
  int32_t cols = 2, rows = 2, fixedW = 0, fixedH = 0, rowH = cellH;
  switch (FArrangement) {
    case carCells:
      rowH = InfoHeight() + cellH;
      if (FHorizontal) {
        rows = std::max(2, ClientHeight() / rowH + 1);
        cols = std::max(2, (files - 1) / (rows - 1) + 2);
      } else {
        // Vertical wrap: with a ClientWidth of 650 and cellW 130, cols = 650/130 + 1 = 6, giving 5
        // file columns. For 12 files, rows = 11/5 + 2 = 4, giving 3 file rows. With 0 files, -1/5
        // truncates to 0, so there are 2 rows.
        cols = std::max(2, ClientWidth() / cellW + 1);
        rows = std::max(2, (files - 1) / (cols - 1) + 2);
      }
      break;
    case carOverview:
      if (FHorizontal) {
        rows = 3;
        cols = std::max(2, files + 1);
      } else {
        cols = 3;
        rows = std::max(2, files + 1);
      }
      break;
    case carDetailed: {
      SetInfoTextFont(FGrid->Canvas(), FFontText, ShownTextScale(*this));
      // The caption strip is 1.2 times the text height, at least 1 pixel of text.
      const int32_t captions = Round32(1.2 * std::max(1, FGrid->Canvas().TextHeight("W")));
      if (FHorizontal) {
        cols = std::max(2, files + 1);
        rows = lines + 2;
        fixedW = captions;
      } else {
        rows = std::max(2, files + 1);
        cols = lines + 2;
        fixedH = captions;
      }
      break;
    }
  }
  // The grid keeps its selection and view inside the new counts itself.
  FGrid->SetColCount(cols);
  FGrid->SetRowCount(rows);
  for (int32_t c = 0; c < cols; ++c) FGrid->SetColWidths(c, c == 0 ? fixedW : cellW);
  for (int32_t r = 0; r < rows; ++r) FGrid->SetRowHeights(r, r == 0 ? fixedH : rowH);
}

int32_t Tcatalogframe::CellFileIndex(int32_t Col, int32_t Row) const {
  const int32_t cols = FGrid->ColCount(), rows = FGrid->RowCount();
  // Fixed cells and cells outside the grid show no file.
  if (Col < 1 || Row < 1 || Col >= cols || Row >= rows) return -1;
  int32_t index = -1;
  switch (FArrangement) {
    case carCells:
      // Vertical cells run along rows. With 6 columns, the cell at Col 2, Row 3 gives 2 × 5 + 1 =
      // 11, the twelfth file. Horizontal cells run down columns.
      index = FHorizontal ? (Col - 1) * (rows - 1) + (Row - 1) : (Row - 1) * (cols - 1) + (Col - 1);
      break;
    case carOverview:
      // The thumbnail and the information cell of a file both show it.
      index = FHorizontal ? Col - 1 : Row - 1;
      break;
    case carDetailed: index = FHorizontal ? Col - 1 : Row - 1; break;
  }
  // Cells past the last file, at the end of the last line, show none.
  return index < FFiles.Count() ? index : -1;
}

bool Tcatalogframe::CellAt(int32_t X, int32_t Y, int32_t& Col, int32_t& Row) const {
  FGrid->MouseToCell(X, Y, Col, Row);
  // True only when the point lies on a cell, that is, neither coordinate is negative.
  return Col >= 0 && Row >= 0;
}

void Tcatalogframe::SelectedFiles(TStrings& Out) const {
  std::vector<std::string> paths;
  const TGridRect s = FGrid->Selection();
  // Several cells can show one file (thumbnail and information in overview, every item line in
  // detailed), so the paths are sorted and made unique. The result is in path order, not grid
  // order.
  for (int32_t row = s.Top; row <= s.Bottom; ++row)
    for (int32_t col = s.Left; col <= s.Right; ++col)
      if (const int32_t i = CellFileIndex(col, row); i >= 0) paths.push_back(FFiles.Strings(i));
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  Out.AssignLines(paths);
}

std::string Tcatalogframe::SelectedFilesWithComments() const {
  TStringList files;
  SelectedFiles(files);
  std::string out;
  for (int32_t i = 0; i < files.Count(); ++i) {
    const std::string f = files.Strings(i);
    // Each selected file is followed by its ".wav" and ".txt" companions if they exist, each ended
    // by a null byte. A final extra null ends the list, for example "a.jpg\0a.jpg.txt\0\0".
    for (const std::string& name : {f, f + ".wav", f + ".txt"})
      if (name == f || FileExists(name)) {
        out += name;
        out += '\0';
      }
  }
  out += '\0';
  return out;
}

std::string Tcatalogframe::CaptionText(int32_t Col, int32_t Row) const {
  if (FArrangement != carDetailed) return "";
  const int32_t line = (FHorizontal ? Row : Col) - 2;
  if ((FHorizontal ? Col : Row) != 0 || line < 0 || line >= SetCount(FInfoSet)) return "";
  const tImageInfo info = SetMemberAt(line, FInfoSet);
  std::string caption = ImageInfoText(info);
  const TCatalogSort sort = ReadCatalogSort(CurrentCatalogSort());
  // The sort key is compared against the item's number plus skFileName; on a match with Sort1, the
  // caption shows the direction.
  if (sort.Sort1 == int32_t(info) + skFileName) caption += sort.Sort1Descending ? " (Abwärts)" : " (Aufwärts)";
  return caption;
}

void Tcatalogframe::DrawThumbnail(TCanvas& C, int32_t X, int32_t Y, const std::string& FileName) {
  TImageInfoTexts info;
  // FThumb is reused as the buffer for every thumbnail drawn.
  tcache().Lookup(FileName, &FThumb, info);
  if (!FThumb.Empty()) {
    C.Draw(X, Y, FThumb);
    return;
  }
  // An unreadable file: a white picture crossed out in red.
  const TSize t = ThumbnailSize();
  C.Brush().SetStyle(bsSolid);
  C.Brush().SetColor(clWhite);
  C.FillRect(TRect{X, Y, X + t.cx, Y + t.cy});
  C.Pen().SetColor(clRed);
  C.MoveTo(X, Y);
  C.LineTo(X + t.cx, Y + t.cy);
  C.MoveTo(X + t.cx - 1, Y);
  C.LineTo(X - 1, Y + t.cy);
}

void Tcatalogframe::DrawInfo(TCanvas& C, const TRect& Clip, int32_t X, int32_t Y, const std::string& FileName,
                             tImageInfoset Set) {
  // An empty set draws nothing and skips the cache lookup.
  if (SetCount(Set) == 0) return;
  TImageInfoTexts info;
  tcache().Lookup(FileName, nullptr, info);
  C.Brush().SetStyle(bsSolid);
  C.Brush().SetColor(clWindow);
  // Long lines stop at the cell's edge instead of running into the next cell.
  const TRect oldClip = C.ClipRect();
  // The clip becomes the intersection of the canvas's current clip and the cell.
  C.SetClipRect(TRect{std::max(oldClip.Left, Clip.Left), std::max(oldClip.Top, Clip.Top),
                      std::min(oldClip.Right, Clip.Right), std::min(oldClip.Bottom, Clip.Bottom)});
  DrawImageInfoText(C, TRect{X, Y, X, Y}, itdDown, ShownTextScale(*this), FFontText, Set, info, true);
  // Restored so the next cell is not clipped to this one.
  C.SetClipRect(oldClip);
}

void Tcatalogframe::DrawFileCell(TCanvas& C, int32_t Col, int32_t Row, const TRect& R, int32_t Index) {
  const std::string& file = FFiles.Strings(Index);
  const int32_t m = FGridMargin;
  const int32_t x = R.Left + m, y = R.Top + m;
  switch (FArrangement) {
    case carCells:
      DrawThumbnail(C, x, y, file);
      DrawInfo(C, R, x, y + ThumbnailSize().cy, file, FInfoSet);
      break;
    case carOverview:
      if ((FHorizontal ? Row : Col) == 1)
        DrawThumbnail(C, x, y, file);
      else
        DrawInfo(C, R, x, y, file, FInfoSet);
      break;
    case carDetailed: {
      const int32_t line = (FHorizontal ? Row : Col) - 2;
      if (line < 0) {
        DrawThumbnail(C, x, y, file);
      } else if (line < SetCount(FInfoSet)) {
        tImageInfoset one;
        one.Include(SetMemberAt(line, FInfoSet));
        DrawInfo(C, R, x, y, file, one);
      }
      break;
    }
  }
}

void Tcatalogframe::PrefetchScreen() {
  // Cells cut by the window's edge are drawn too: one more column and row.
  const int32_t left = FGrid->LeftCol(), top = FGrid->TopRow();
  const int32_t right = std::min(FGrid->ColCount() - 1, left + FGrid->VisibleColCount());
  // For example, with TopRow 1 and 5 visible rows, rows 1 to 6 are fetched, capped at the last
  // row.
  const int32_t bottom = std::min(FGrid->RowCount() - 1, top + FGrid->VisibleRowCount());
  std::vector<std::string> files;
  for (int32_t r = top; r <= bottom; ++r)
    for (int32_t c = left; c <= right; ++c)
      if (const int32_t index = CellFileIndex(c, r); index >= 0) files.push_back(FFiles.Strings(index));
  // The same files need no second prefetch unless the cache dropped them since.
  TThumbnailCache& cache = tcache();
  // The check runs on every cell drawn, so a repaint of many cells prefetches once.
  if (files == FPrefetched && cache.Generation() == FPrefetchedGeneration) return;
  FPrefetched = files;
  FPrefetchedGeneration = cache.Generation();
  cache.Prefetch(files);
}

void Tcatalogframe::DrawGrid1DrawCell(int32_t Col, int32_t Row, const TRect& R) {
  TCanvas& c = FGrid->Canvas();
  const int32_t m = FGridMargin;
  const TGridRect s = FGrid->Selection();
  const int32_t index = CellFileIndex(Col, Row);
  // Only a cell that shows a file looks selected: the grid always has a
  // current cell, also in an empty folder.
  const bool selected = index >= 0 && Col >= s.Left && Col <= s.Right && Row >= s.Top && Row <= s.Bottom;
  c.Brush().SetStyle(bsSolid);
  c.Brush().SetColor(selected ? clHighlight : clWindow);
  c.FillRect(R);
  if (index >= 0) {
    PrefetchScreen();
    DrawFileCell(c, Col, Row, R, index);
  } else if (const std::string caption = CaptionText(Col, Row); !caption.empty()) {
    // The caption runs down its narrow column letter below letter.
    SetInfoTextFont(c, FFontText, ShownTextScale(*this));
    // The detailed caption column is narrow, so each UTF-8 character gets its own line and no
    // multibyte character is split; letters stop at the cell's bottom.
    if (FHorizontal && FArrangement == carDetailed) {
      const int32_t step = std::max(1, c.TextHeight("W"));
      int32_t y = R.Top;
      for (const std::string& letter : Utf8Chars(caption)) {
        if (y >= R.Bottom) break;
        c.TextRect(R, R.Left + 1, y, letter);
        y += step;
      }
    } else {
      // The caption is indented by the margin, but by at most half the cell's width.
      c.TextRect(R, R.Left + std::min(m, R.Width() / 2), R.Top + 1, caption);
    }
  }
}

void Tcatalogframe::DrawGrid1DblClick() {
  const TGridRect s = FGrid->Selection();
  // The top-left cell of the selection is the one opened.
  const int32_t index = CellFileIndex(s.Left, s.Top);
  if (index < 0 || !form1) return;
  // The file runs as an "open" line through the interpreter, with the frame as sender.
  form1->interpreter(this, "open" + WriteParamString("Filename", FFiles.Strings(index)));
  // The opened picture's window came to the front: the catalog keeps the
  // focus, so the next picture is a key or a double click away.
  if (TCustomForm* f = GetParentForm(this); f && f->Visible()) f->BringToFront();
  if (FGrid->CanFocus()) FGrid->SetFocus();
}

}  // namespace kv
