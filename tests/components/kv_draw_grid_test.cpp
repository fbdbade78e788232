// The program's draw grid: layout, selection, fixed-cell buttons, column
// sizing, scrolling, editing with the in-place editor and its pick list,
// driven by mouse and key messages and read back from state and pixels.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "components/controls/kv_draw_grid.h"
#include "components/form_storage.h"
#include "platform/ui/custom_edit.h"
#include "platform/ui/input_synth.h"
#include "platform/rtl/strings.h"
#include "platform/system/registry.h"
#include "platform/system/registry_hive.h"
#include "platform/ui/forms.h"
#include "platform/ui/qt_app.h"
#include "platform/ui/scrolling.h"
#include "support/control_input.h"
#include "support/shot_file.h"

namespace kv {
namespace {

using test::Click;
using test::Key;
using test::Mouse;

// Columns 64 wide and rows 18 high with one-pixel lines: column c starts at
// 65 * c, row r at 19 * r.
constexpr int32_t X(int32_t Col) { return 65 * Col + 10; }
// Row r starts at 19 * r, so Y(3) = 62 lies 5 pixels into row 3 (57 to 74); X on the line above
// does the same across, so X(2) = 140 lies inside column 2 (130 to 193).
constexpr int32_t Y(int32_t Row) { return 19 * Row + 5; }

// Fixture with a 400 x 300 form and a 300 x 100 grid; each drawn cell is logged, and Events strips
// those lines so tests compare only the other callbacks, in their order.
class DrawGrid : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureQtApplication();
    Form = new TForm(nullptr);
    Form->SetBounds(0, 0, 400, 300);
    Grid = new TKvDrawGrid(Form);
    Grid->SetName("Grid1");
    Grid->SetParent(Form);
    // Without a border the cells start at the grid's own 0, 0, which the X and Y helpers and the
    // pixel checks below rely on.
    Grid->SetBorderStyle(bsNone);
    Grid->SetBounds(0, 0, 300, 100);
    // Fixed cells show their column number; other cells show their Cells text, and reading an
    // unset cell with [] adds an empty entry that draws nothing.
    Grid->OnDrawCell = [this](TObject*, int32_t C, int32_t R, const TRect& Rect, TGridDrawState S) {
      Log.push_back("draw " + IntToStr(C) + "," + IntToStr(R));
      if (S.Contains(gdFixed)) Grid->Canvas().TextOut(Rect.Left + 2, Rect.Top + 2, IntToStr(C));
      else Grid->Canvas().TextOut(Rect.Left + 2, Rect.Top + 2, Cells[{C, R}]);
    };
  }
  void TearDown() override { delete Form; }
  // Invalidate, then PreparePaint, so the back buffer holds a fresh paint of the whole grid rather
  // than a stale one.
  const TBitmap& Render() {
    Grid->Invalidate();
    Grid->PreparePaint();
    return Grid->BackBuffer();
  }
  // The log without the drawing lines.
  std::vector<std::string> Events() const {
    std::vector<std::string> out;
    for (const std::string& s : Log)
      if (s.rfind("draw ", 0) != 0) out.push_back(s);
    return out;
  }
  TForm* Form = nullptr;
  TKvDrawGrid* Grid = nullptr;
  std::vector<std::string> Log;
  std::map<std::pair<int32_t, int32_t>, std::string> Cells;
};

TEST_F(DrawGrid, DefaultsFixedCellsAndSelectionByMouseAndKeys) {
  EXPECT_EQ(Grid->DefaultRowHeight(), 18);
  EXPECT_EQ(Grid->Options(), (TGridOptions{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine,
                                           goDrawFocusSelected, goColSizing}));
  EXPECT_FALSE(Grid->FixedButtons());
  EXPECT_EQ(GetPropValue(Grid, "DefaultRowHeight"), "18");
  // Range selection is needed for the shift click below to extend the selection instead of moving
  // it.
  Grid->SetOptions(Grid->Options() + TGridOptions{goRangeSelect});
  Grid->OnSelectCell = [this](TObject*, int32_t C, int32_t R, bool& Can) {
    Log.push_back("select " + IntToStr(C) + "," + IntToStr(R));
    // Column 4 is refused, but the callback still logs its request.
    Can = C != 4;
  };
  EXPECT_EQ(Grid->MouseCoord(X(2), Y(3)), (TGridCoord{2, 3}));
  // Left 65 * 2 = 130, top 19 * 3 = 57, then 64 wide and 18 high.
  EXPECT_EQ(Grid->CellRect(2, 3), (TRect{130, 57, 194, 75}));

  Click(*Grid, X(2), Y(2));
  // Shift extends from the anchor at 2,2 to 3,3.
  Click(*Grid, X(3), Y(3), MK_SHIFT);
  EXPECT_EQ(Grid->Selection(), (TGridRect{2, 2, 3, 3}));
  Click(*Grid, X(4), Y(1));  // refused by OnSelectCell
  EXPECT_EQ(Grid->Selection(), (TGridRect{2, 2, 3, 3}));
  Click(*Grid, X(0), Y(1));  // a fixed cell is never selected
  EXPECT_EQ(Grid->Selection(), (TGridRect{2, 2, 3, 3}));
  // From the current cell 3,3 down to 3,4; the range collapses to that single cell.
  Key(*Grid, VK_DOWN);
  EXPECT_EQ(Grid->Selection(), (TGridRect{3, 4, 3, 4}));
  // Home goes to the first column that is not fixed, column 1.
  Key(*Grid, VK_HOME);
  EXPECT_EQ(Grid->Col(), 1);
  // The fixed cell 0,1 raises no select at all, while the refused 4,1 does.
  EXPECT_EQ(Events(), (std::vector<std::string>{"select 2,2", "select 3,3", "select 4,1", "select 3,4", "select 1,4"}));

  Grid->SetSelection(TGridRect{1, 1, 2, 2});
  const TBitmap& b = Render();
  // Pixel 40,10 lies in cell 0,0, which is fixed in both directions.
  EXPECT_EQ(b.GetPixelColor(40, 10), TColor(ColorToRGB(clBtnFace)));  // fixed corner
  // Pixel 95,34 lies in cell 1,1 of the selection; the next check, 225,72, lies in cell 3,3
  // outside it.
  EXPECT_EQ(b.GetPixelColor(65 + 30, 19 + 15), TColor(ColorToRGB(clHighlight)));  // selected
  EXPECT_EQ(b.GetPixelColor(195 + 30, 19 * 3 + 15), TColor(ColorToRGB(clWindow)));
  // x = 64 is the one-pixel line right of column 0.
  EXPECT_EQ(b.GetPixelColor(64, 30), TColor(ColorToRGB(clBtnShadow)));  // fixed column's line
  test::SaveShot(b, "kv_draw_grid.png");
}

// Each case is pushed through every scroll message, navigation key and click, including x = -5 and
// 400 outside the grid; afterwards queries out of range must give empty or zero results.
TEST_F(DrawGrid, EmptyGridsAndCellsWiderThanTheWindowPaintAndScrollInsideTheirArrays) {
  struct Case {
    int32_t Cols, Rows, ColWidth, RowHeight;
  } cases[] = {{5, 0, 64, 18}, {0, 0, 64, 18}, {1, 1, 64, 18}, {3, 3, 5000, 18}, {2, 40, 64, 5000}, {60, 60, 0, 0}};
  // The form gets a window handle before the scroll messages are sent.
  Form->HandleNeeded();
  for (const Case& c : cases) {
    Grid->SetColCount(c.Cols);
    Grid->SetRowCount(c.Rows);
    Grid->SetDefaultColWidth(c.ColWidth);
    Grid->SetDefaultRowHeight(c.RowHeight);
    Render();
    for (UINT msg : {WM_VSCROLL, WM_HSCROLL})
      for (uint16_t code : {SB_LINEDOWN, SB_PAGEDOWN, SB_BOTTOM, SB_LINEUP, SB_TOP, SB_THUMBPOSITION})
        Grid->Perform(msg, MakeLong(code, 3), 0);
    for (uint16_t k : {VK_END, VK_NEXT, VK_DOWN, VK_RIGHT, VK_PRIOR, VK_HOME}) Key(*Grid, k);
    for (int32_t x : {-5, 0, 70, 299, 400}) Click(*Grid, x, 50);
    Render();
    // Column Cols + 3 does not exist, so its rectangle is empty.
    EXPECT_EQ(Grid->CellRect(c.Cols + 3, 0), TRect{}) << c.Cols << "x" << c.Rows;
    // Both -1 and Rows are one step outside their ranges and read as 0.
    EXPECT_EQ(Grid->ColWidths(-1), 0);
    EXPECT_EQ(Grid->RowHeights(c.Rows), 0);
    // The bound is at least 1 so grids with no columns or rows are held to the same check.
    EXPECT_LE(Grid->Col(), std::max(c.Cols, 1));
    EXPECT_LE(Grid->TopRow(), std::max(c.Rows, 1));
  }
  // Setting a width out of range throws, unlike reading one.
  EXPECT_THROW(Grid->SetColWidths(99, 10), EInvalidGridOperation);
}

TEST_F(DrawGrid, FixedCellsPressLikeButtons) {
  // Twenty rows leave room for the scroll at the end of this test.
  Grid->SetRowCount(20);
  Form->HandleNeeded();
  Grid->OnCheckButton = [this](TObject*, int32_t C, int32_t R, bool& Enabled) {
    Log.push_back("check " + IntToStr(C) + "," + IntToStr(R));
    // Fixed cells in column 3 are refused as buttons.
    Enabled = C != 3;
  };
  Grid->OnFixedCellClick = [this](TObject*, int32_t C, int32_t R) {
    Log.push_back("click " + IntToStr(C) + "," + IntToStr(R));
  };
  Grid->OnDblClick = [this](TObject*) { Log.push_back("dblclick"); };

  // Without fixed buttons a fixed cell behaves as in the layer's grid.
  Click(*Grid, X(2), Y(0));
  // Without fixed buttons neither OnCheckButton nor OnFixedCellClick is raised.
  EXPECT_TRUE(Events().empty());

  Grid->SetFixedButtons(true);
  Mouse(*Grid, WM_LBUTTONDOWN, X(2), Y(0), MK_LBUTTON);
  EXPECT_EQ(Grid->PressedCell(), (TGridCoord{2, 0}));
  {
    // Pressed: sunken, the shadow on its top-left edge.
    const TBitmap& b = Render();
    // x = 130 is the left edge of column 2 and y = 5 lies in row 0; the shadow there means sunken.
    EXPECT_EQ(b.GetPixelColor(130, 5), TColor(ColorToRGB(clBtnShadow)));
    test::SaveShot(b, "kv_draw_grid_pressed.png");
  }
  Mouse(*Grid, WM_LBUTTONUP, X(2), Y(0));
  EXPECT_EQ(Render().GetPixelColor(130, 5), TColor(ColorToRGB(clBtnHighlight)));  // raised again

  // Released over another cell: no click; shown pressed only while over it.
  Mouse(*Grid, WM_LBUTTONDOWN, X(1), Y(0), MK_LBUTTON);
  // Moving onto cell 2,0 keeps the press alive, but cell 1,0 at x = 65 is drawn raised while the
  // mouse is off it.
  Mouse(*Grid, WM_MOUSEMOVE, X(2), Y(0), MK_LBUTTON);
  EXPECT_TRUE(Grid->Pressing());
  EXPECT_EQ(Render().GetPixelColor(65, 5), TColor(ColorToRGB(clBtnHighlight)));
  Mouse(*Grid, WM_LBUTTONUP, X(2), Y(0));

  // Refused: a beep and no press.
  const int32_t beeps = BeepCount();
  // OnCheckButton refuses column 3, so the press beeps once and nothing is pressed.
  Mouse(*Grid, WM_LBUTTONDOWN, X(3), Y(0), MK_LBUTTON);
  EXPECT_EQ(BeepCount(), beeps + 1);
  EXPECT_FALSE(Grid->Pressing());
  Mouse(*Grid, WM_LBUTTONUP, X(3), Y(0));

  // A double click on a fixed cell is one more press; elsewhere it is a double click.
  Mouse(*Grid, WM_LBUTTONDOWN, X(0), Y(2), MK_LBUTTON);
  Mouse(*Grid, WM_LBUTTONUP, X(0), Y(2));
  // The double click on fixed cell 0,2 is checked and clicked again; the one on 2,2 is raised as
  // an ordinary double click.
  Mouse(*Grid, WM_LBUTTONDBLCLK, X(0), Y(2), MK_LBUTTON);
  Mouse(*Grid, WM_LBUTTONUP, X(0), Y(2));
  Mouse(*Grid, WM_LBUTTONDBLCLK, X(2), Y(2), MK_LBUTTON);
  Mouse(*Grid, WM_LBUTTONUP, X(2), Y(2));

  // Scrolling ends a press without a click.
  Mouse(*Grid, WM_LBUTTONDOWN, X(0), Y(1), MK_LBUTTON);
  // The scroll cancels the press, so the release that follows clicks nothing.
  Grid->Perform(WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_FALSE(Grid->Pressing());
  Mouse(*Grid, WM_LBUTTONUP, X(0), Y(1));

  // Every press checks its cell first; 1,0 and 0,1 end without a click, and 3,0 never gets past
  // the check.
  EXPECT_EQ(Events(), (std::vector<std::string>{"check 2,0", "click 2,0", "check 1,0", "check 3,0", "check 0,2",
                                                "click 0,2", "check 0,2", "click 0,2", "dblclick", "check 0,1"}));
}

TEST_F(DrawGrid, ColumnsAreSizedAtTheirLinesInTheFixedRow) {
  Grid->SetFixedButtons(true);
  Grid->OnColumnSized = [this](TObject*) { Log.push_back("sized " + IntToStr(Grid->ColWidths(1))); };
  Grid->OnCheckButton = [this](TObject*, int32_t, int32_t, bool&) { Log.push_back("check"); };
  // Column 1 spans 65 to 128, so x = 129 is its right line in the fixed row, where the split
  // cursor shows.
  Mouse(*Grid, WM_MOUSEMOVE, 129, 5);
  EXPECT_EQ(Grid->Cursor(), crHSplit);
  Mouse(*Grid, WM_LBUTTONDOWN, 129, 5, MK_LBUTTON);
  // Dragging the line to 150 makes column 1 150 - 65 = 85 wide.
  Mouse(*Grid, WM_MOUSEMOVE, 150, 5, MK_LBUTTON);
  EXPECT_EQ(Grid->GridState(), gsColSizing);
  // While sizing, a black line is drawn at the new edge down through the rows.
  EXPECT_EQ(Render().GetPixelColor(150, 60), clBlack);  // the line the column is sized to
  Mouse(*Grid, WM_LBUTTONUP, 150, 5);
  EXPECT_EQ(Grid->ColWidths(1), 85);
  EXPECT_EQ(Grid->CellRect(2, 1).Left, 65 + 85 + 1);
  // Pressing on the line starts sizing instead of pressing the fixed button, so no check is
  // logged.
  EXPECT_EQ(Events(), std::vector<std::string>{"sized 85"});

  // Sizing is only at the fixed row; lower down the same line selects.
  Grid->SetFixedButtons(false);
  // x = 150 now lies inside the widened column 1 (65 to 149), so this click selects column 1 and
  // sizes nothing.
  Click(*Grid, 150, Y(2));
  EXPECT_EQ(Grid->ColWidths(1), 85);
  EXPECT_EQ(Grid->Col(), 1);
}

TEST_F(DrawGrid, ScrollBarsFollowTheCellsAndMoveTheView) {
  Grid->SetRowCount(30);
  Grid->SetColCount(3);
  Form->HandleNeeded();
  Grid->OnTopLeftChanged = [this](TObject*) { Log.push_back("topleft " + IntToStr(Grid->TopRow())); };
  EXPECT_TRUE(ScrollBarVisible(Grid, SB_VERT));
  EXPECT_FALSE(ScrollBarVisible(Grid, SB_HORZ));
  Grid->Perform(WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(Grid->TopRow(), 2);
  Grid->Perform(WM_VSCROLL, SB_BOTTOM, 0);
  const int32_t last = Grid->TopRow();
  EXPECT_EQ(last + Grid->VisibleRowCount(), 30);
  EXPECT_EQ(GetScrollPos(Grid, SB_VERT), last);
  Grid->Perform(WM_VSCROLL, MakeLong(SB_THUMBPOSITION, 5), 0);
  EXPECT_EQ(Grid->TopRow(), 5);
  // The current cell moving out of view brings it back into view.
  Grid->SetRow(29);
  EXPECT_EQ(Grid->TopRow(), last);
  Grid->SetRowCount(3);
  EXPECT_FALSE(ScrollBarVisible(Grid, SB_VERT));
  EXPECT_EQ(Grid->TopRow(), 1);
  EXPECT_EQ(Events(), (std::vector<std::string>{"topleft 2", "topleft " + IntToStr(last), "topleft 5",
                                                "topleft " + IntToStr(last)}));
}

TEST_F(DrawGrid, TheRightButtonMovesColumnsAndRows) {
  Grid->SetOptions(Grid->Options() + TGridOptions{goColMoving, goRowMoving});
  Grid->SetFixedButtons(true);
  // At width 40, column 1 spans 65 to 104, so x = 70 picks it and x = 200 falls in column 3 (171
  // to 234).
  Grid->SetColWidths(1, 40);
  Grid->OnColumnMoved = [this](TObject*, int32_t From, int32_t To) {
    Log.push_back("col " + IntToStr(From) + ">" + IntToStr(To));
  };
  Grid->OnRowMoved = [this](TObject*, int32_t From, int32_t To) {
    Log.push_back("row " + IntToStr(From) + ">" + IntToStr(To));
  };
  Grid->OnFixedCellClick = [this](TObject*, int32_t, int32_t) { Log.push_back("click"); };
  Mouse(*Grid, WM_RBUTTONDOWN, 70, Y(0), MK_RBUTTON);
  Mouse(*Grid, WM_MOUSEMOVE, 200, Y(0), MK_RBUTTON);
  Mouse(*Grid, WM_RBUTTONUP, 200, Y(0));
  // The moved column keeps its width of 40 at its new index.
  EXPECT_EQ(Grid->ColWidths(3), 40);  // the column went with its width
  Mouse(*Grid, WM_RBUTTONDOWN, X(0), Y(3), MK_RBUTTON);
  Mouse(*Grid, WM_MOUSEMOVE, X(0), Y(1), MK_RBUTTON);
  Mouse(*Grid, WM_RBUTTONUP, X(0), Y(1));
  // Right-button drags raise only the move events, never OnFixedCellClick.
  EXPECT_EQ(Events(), (std::vector<std::string>{"col 1>3", "row 3>1"}));
}

// Points the registry at the test's temporary folder so saved settings stay inside it.
class DrawGridLayout : public test::TTempFolderTest {
 protected:
  void SetUp() override {
    TTempFolderTest::SetUp();
    EnsureQtApplication();
    SetRegistryFolder(Dir);
  }
  void TearDown() override {
    SetRegistryFolder("");
    TTempFolderTest::TearDown();
  }
};

TEST_F(DrawGridLayout, ColumnWidthsAreKeptByTheFormsSettingsStore) {
  // Each call links a registry-backed form storage and a grid with the given name on the same
  // form.
  auto make = [](TForm& F, const std::string& GridName) {
    auto* store = new TFormStorage(&F);
    store->SetUseRegistry(true);
    store->SetIniFileName("\\software\\Kavrelin\\gridtest");
    auto* g = new TKvDrawGrid(&F);
    g->SetName(GridName);
    g->SetParent(&F);
    g->SetIniStorage(store);
    return std::pair{store, g};
  };
  {
    TForm f(nullptr);
    auto [store, g] = make(f, "Grid1");
    // Restore, then change two widths and save; leaving the block destroys the first form before a
    // second one reads them back.
    store->RestoreFormPlacement();
    g->SetColWidths(2, 99);
    g->SetColWidths(4, 7);
    store->SaveFormPlacement();
  }
  TForm f(nullptr);
  auto [store, g] = make(f, "Grid1");
  store->RestoreFormPlacement();
  EXPECT_EQ(g->ColWidths(2), 99);
  EXPECT_EQ(g->ColWidths(4), 7);
  // A column that was never changed keeps the default 64.
  EXPECT_EQ(g->ColWidths(1), 64);
  TForm other(nullptr);
  auto [store2, unnamed] = make(other, "");
  store2->RestoreFormPlacement();
  EXPECT_EQ(unnamed->ColWidths(2), 64);  // a grid without a name keeps nothing

  // Widths from a damaged file are held to what a screen shows.
  {
    // Writes out-of-range widths by hand under the grid's section.
    TRegIniFile r("\\software\\Kavrelin\\gridtest");
    r.WriteString("Grid1", "Item2", "2147483647");
    r.WriteString("Grid1", "Item3", "-5");
  }
  store->RestoreFormPlacement();
  // 2147483647 is cut to the larger of screen width and client width, and -5 is raised to 0.
  EXPECT_EQ(g->ColWidths(2), std::max(Screen->Width(), g->ClientWidth()));
  EXPECT_EQ(g->ColWidths(3), 0);
}

// Adds editing and hooks that log each callback; cell 1,1 holds "alt", column 2 refuses the
// editor, columns 3 and 4 get an ellipsis button and a pick list, and digits are refused as keys.
class GridEditing : public DrawGrid {
 protected:
  void SetUp() override {
    DrawGrid::SetUp();
    Grid->SetOptions(Grid->Options() + TGridOptions{goEditing});
    Cells[{1, 1}] = "alt";
    Grid->OnGetEditText = [this](TObject*, int32_t C, int32_t R, std::string& V) {
      Log.push_back("get " + IntToStr(C) + "," + IntToStr(R));
      V = Cells[{C, R}];
    };
    Grid->OnSetEditText = [this](TObject*, int32_t C, int32_t R, const std::string& V) {
      Log.push_back("set " + V);
      Cells[{C, R}] = V;
    };
    Grid->OnShowEditor = [this](TObject*, int32_t C, int32_t, bool& Allow) {
      Log.push_back("show " + IntToStr(C));
      Allow = C != 2;
    };
    Grid->OnGetEditLimit = [this](TObject*, int32_t& Max) {
      Log.push_back("limit");
      Max = 6;
    };
    Grid->OnGetEditStyle = [this](TObject*, int32_t C, int32_t, TEditStyle& S) {
      Log.push_back("style");
      S = C == 3 ? esEllipsis : C == 4 ? esPickList : esSimple;
    };
    Grid->OnGetEditAlign = [this](TObject*, int32_t, int32_t, TAlignment& A) {
      Log.push_back("align");
      A = taRightJustify;
    };
    Grid->OnEditChange = [this](TObject*) { Log.push_back("change"); };
    Grid->OnCancelEdit = [this](TObject*) { Log.push_back("cancel"); };
    Grid->OnAcceptEditKey = [](TObject*, char32_t& K) { return !(K >= '0' && K <= '9'); };
  }
  // Yields null if the in-place editor is of another type, which the asserts catch.
  TKvInplaceEdit* Editor() { return dynamic_cast<TKvInplaceEdit*>(Grid->InplaceEditor()); }
};

TEST_F(GridEditing, ShowTypeCommitAndCancel) {
  // F2 opens the editor on the current cell 1,1.
  Key(*Grid, VK_F2);
  ASSERT_TRUE(Grid->EditorMode());
  ASSERT_NE(Editor(), nullptr);
  EXPECT_EQ(Editor()->Text(), "alt");
  EXPECT_EQ(Editor()->MaxLength(), 6);
  EXPECT_EQ(Editor()->Alignment(), taRightJustify);
  // The editor covers exactly its cell.
  EXPECT_EQ(Editor()->BoundsRect(), Grid->CellRect(1, 1));
  Editor()->SetText("neu");
  // Escape hides the editor; the text never reaches the cell.
  Key(*Editor(), VK_ESCAPE);
  EXPECT_FALSE(Grid->EditorMode());
  EXPECT_FALSE(Editor()->Visible());
  EXPECT_EQ((Cells[{1, 1}]), "alt");

  Key(*Grid, VK_F2);
  Editor()->SetText("x");
  // AcceptChar only asks; a refusal beeps once and types nothing.
  EXPECT_TRUE(Editor()->AcceptChar('y'));
  const int32_t beeps = BeepCount();
  EXPECT_FALSE(Editor()->AcceptChar('7'));  // refused by OnAcceptEditKey
  EXPECT_EQ(BeepCount(), beeps + 1);
  Editor()->TypeChar('y');
  // The refused '7' is dropped, so the text becomes "xy".
  Editor()->TypeChar('7');
  Key(*Editor(), VK_RETURN);
  EXPECT_FALSE(Grid->EditorMode());
  EXPECT_EQ((Cells[{1, 1}]), "xy");

  // Refused by OnShowEditor: editing stays off.
  Grid->SetCol(2);
  Key(*Grid, VK_F2);
  EXPECT_FALSE(Grid->EditorMode());

  // Each opening runs show, limit, get, style and align in that order; Escape logs cancel and no
  // set, the typed '7' logs no change, and column 2 stops after show.
  EXPECT_EQ(Events(), (std::vector<std::string>{"show 1", "limit", "get 1,1", "style", "align", "change", "cancel",
                                                "show 1", "limit", "get 1,1", "style", "align", "change", "change",
                                                "set xy", "show 2"}));
}

// Text pasted into the editor or dropped on it gets in only as far as typing
// would: the characters the grid refuses stay out, with one beep.
TEST_F(GridEditing, PastedAndDroppedTextPassesTheKeyFilter) {
  Form->Show();
  Key(*Grid, VK_F2);
  ASSERT_NE(Editor(), nullptr);
  Editor()->SetText("");
  SetClipboardText("a1b2");
  const int32_t beeps = BeepCount();
  // Ctrl+V pastes "a1b2"; both digits stay out, with one beep for the whole paste.
  SynthKey(Editor(), 'V', TShiftState{ssCtrl});
  EXPECT_EQ(Editor()->Text(), "ab");
  EXPECT_EQ(BeepCount(), beeps + 1);
  // Of "9c3" only "c" gets in, landing before "ab".
  EXPECT_TRUE(SynthTextDrop(Editor(), 1, 4, "9c3"));
  EXPECT_EQ(Editor()->Text(), "cab");
  // A drop made only of refused characters is rejected and leaves the text as it was.
  EXPECT_FALSE(SynthTextDrop(Editor(), 1, 4, "42"));
  EXPECT_EQ(Editor()->Text(), "cab");
  Key(*Editor(), VK_RETURN);
  EXPECT_EQ((Cells[{1, 1}]), "cab");
}

TEST_F(GridEditing, EllipsisButtonAndPickList) {
  std::vector<std::string> clicks;
  Grid->OnEditButtonClick = [&](TObject*) { clicks.push_back("button"); };
  std::vector<std::string> fruit{"Apfel", "Banane", "Birne", "Kirsche"};
  // Twelve entries in all, more than the list shows at once.
  for (int i = 0; i < 8; ++i) fruit.push_back("Zitrone" + IntToStr(i));
  Grid->OnGetPicklist = [&](TObject*, int32_t, int32_t, TStrings* L) { L->AssignLines(fruit); };
  Form->HandleNeeded();

  Grid->SetCol(3);
  Key(*Grid, VK_F2);
  ASSERT_TRUE(Editor()->Button()->Visible());
  // The 16-pixel button sits at the right edge of the editor's client area.
  EXPECT_EQ(Editor()->Button()->Left(), Editor()->ClientWidth() - 16);
  Click(*Editor()->Button(), 4, 4);
  EXPECT_EQ(clicks, std::vector<std::string>{"button"});
  Click(*Editor()->Button(), 4, 4);
  Mouse(*Editor()->Button(), WM_LBUTTONDOWN, 4, 4, MK_LBUTTON);
  // Released at x = 40, off the button, so the count stays at two.
  Mouse(*Editor()->Button(), WM_LBUTTONUP, 40, 4);  // released off the button: no click
  EXPECT_EQ(clicks.size(), 2u);
  test::SaveShot(Render(), "kv_draw_grid_editing.png");
  Editor()->Button()->Invalidate();
  Editor()->Button()->PreparePaint();
  test::SaveShot(Editor()->Button()->BackBuffer(), "kv_draw_grid_ellipsis.png");
  Key(*Editor(), VK_RETURN);

  Cells[{4, 1}] = "Birne";
  Grid->SetCol(4);
  Key(*Grid, VK_F2);
  ASSERT_EQ(Editor()->EditStyle(), esPickList);
  Editor()->Button()->Invalidate();
  Editor()->Button()->PreparePaint();
  test::SaveShot(Editor()->Button()->BackBuffer(), "kv_draw_grid_dropdown.png");
  Editor()->ButtonClick();
  ASSERT_TRUE(Editor()->ListVisible());
  TPopupListbox* list = Editor()->PickList();
  // Index 2 is "Birne", the editor's current text.
  EXPECT_EQ(list->ItemIndex(), 2);  // the entry equal to the text
  EXPECT_GE(list->Width(), Editor()->Width());
  // With twelve entries the height is capped at eight rows plus 2 for the border.
  EXPECT_EQ(list->Height(), 8 * list->ItemHeight() + 2);  // at most eight rows show
  EXPECT_GE(list->Top(), Editor()->ClientToScreen(TPoint{0, Editor()->Height()}).Y - 0);
  // Down moves from Birne to Kirsche, and Return takes it and closes the list.
  EXPECT_TRUE(Editor()->TakeKey(VK_DOWN, {}));
  EXPECT_TRUE(Editor()->TakeKey(VK_RETURN, {}));
  EXPECT_FALSE(Editor()->ListVisible());
  EXPECT_EQ(Editor()->Text(), "Kirsche");

  // Typing searches: two letters within four seconds, then a fresh start after five.
  uint32_t now = 100000;
  // The list's clock is replaced so the test can step time by hand.
  list->TickCount = [&] { return now; };
  Editor()->DropDown();
  // "b" finds Banane at index 1; "bi" one second later finds Birne at 2.
  EXPECT_FALSE(Editor()->AcceptChar('b'));  // typed into the list
  EXPECT_EQ(list->ItemIndex(), 1);
  now += 1000;
  Editor()->AcceptChar('i');
  EXPECT_EQ(list->ItemIndex(), 2);
  EXPECT_EQ(list->SearchText(), "bi");
  // After five seconds the search restarts, so "z" finds Zitrone0 at index 4.
  now += 5000;
  Editor()->AcceptChar('z');
  EXPECT_EQ(list->SearchText(), "z");
  EXPECT_EQ(list->ItemIndex(), 4);
  for (const char32_t control : {char32_t(1), char32_t(9), char32_t(27), char32_t(127)}) {
    EXPECT_FALSE(Editor()->AcceptChar(control));  // control characters search nothing
    EXPECT_EQ(list->SearchText(), "z");
  }
  // Backspace empties the search text.
  EXPECT_TRUE(Editor()->TakeKey(VK_BACK, {}));
  EXPECT_EQ(list->SearchText(), "");
  EXPECT_TRUE(Editor()->TakeKey(VK_ESCAPE, {}));  // closes unchanged
  EXPECT_FALSE(Editor()->ListVisible());
  EXPECT_EQ(Editor()->Text(), "Kirsche");
  // A click on an entry takes it.
  Editor()->DropDown();
  // y = ItemHeight + 2 falls in row 1, Banane.
  Click(*list, 5, list->ItemHeight() * 1 + 2);
  EXPECT_FALSE(Editor()->ListVisible());
  EXPECT_EQ(Editor()->Text(), "Banane");
  // A press elsewhere closes the list unchanged, though the focus stays in the editor.
  Editor()->DropDown();
  // A press inside belongs to the list and leaves it open, even when released far outside.
  SynthMouse(list, maPress, 5, 2);  // a press inside is the list's
  EXPECT_TRUE(Editor()->ListVisible());
  SynthMouse(list, maRelease, 500, 500);
  Editor()->DropDown();
  EXPECT_TRUE(Editor()->ListVisible());
  // A press on the grid closes the list without taking an entry.
  SynthMouse(Grid, maPress, 5, 5);
  EXPECT_FALSE(Editor()->ListVisible());
  EXPECT_EQ(Editor()->Text(), "Banane");
}

}  // namespace
}  // namespace kv
