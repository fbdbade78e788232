#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <string>

#include "imager_view_fixture.h"
#include "imaging/formats/imager_io.h"
#include "imaging/processing/imager_proc.h"
#include "imaging/views/imager_view.h"
#include "support/netpbm_io.h"
#include "support/outside_tools.h"
#include "support/temp_files.h"

namespace kv {
namespace {

using test::CoordColour;
using test::ViewTest;

class SelectTest : public ViewTest {
 protected:
  // The 100 x 80 picture is smaller than the 200 x 150 client area, so at zoom 100 a mouse
  // position is also the bitmap pixel it points at.
  void SetUp() override {
    MakeView(200, 150);
    LoadCoords(100, 80);
  }
  // GetPolySelPoints returns a pointer to GetPolySelCount points. The copy lets tests compare
  // whole outlines.
  std::vector<TPoint> Points() const {
    return std::vector<TPoint>(View->GetPolySelPoints(), View->GetPolySelPoints() + View->GetPolySelCount());
  }
  // The mask's X2 and Y2 are inclusive: a drag to (50, 40) gives a box ending at 50, 40, while the
  // polygon ends at 51, 41.
  TRect MaskBox() { return Rect(View->SelectionMask()->X1, View->SelectionMask()->Y1, View->SelectionMask()->X2,
                                View->SelectionMask()->Y2); }
};

std::string Text(const TRect& R) {
  return std::to_string(R.Left) + "," + std::to_string(R.Top) + "-" + std::to_string(R.Right) + "," +
         std::to_string(R.Bottom);
}

// Selection kinds replace one another. Zoom and scroll combine, and zoom stays beside the circle,
// but the magic wand and the polygon drop it. Adding nothing keeps the current set.
TEST_F(SelectTest, SetMouseInteractKeepsCompatibleItems) {
  using S = TIMMouseInteract;
  struct Case {
    S From, Add, Result;
  };
  for (const Case& c : {Case{S{miSelectPolygon}, S{miSelect}, S{miSelect}},
                        Case{S{miSelectMagicWand}, S{miZoom}, S{miZoom}},
                        Case{S{miZoom}, S{miScroll}, S{miZoom, miScroll}},
                        Case{S{miZoom, miSelect}, S{miSelectPolygon}, S{miSelectPolygon}},
                        Case{S{miZoom}, S{miSelectCircle}, S{miZoom, miSelectCircle}},
                        Case{S{miSelect}, S{miSelectLasso}, S{miSelectLasso}},
                        Case{S{miZoom}, S{miSelectMagicWand}, S{miSelectMagicWand}},
                        Case{S{miZoom, miScroll}, S{}, S{miZoom, miScroll}}}) {
    // Clearing first means each case starts from From alone, not from the previous case's result.
    View->SetMouseInteract(S{});
    View->SetMouseInteract(c.From);
    View->SetMouseInteract(c.From + c.Add);
    EXPECT_TRUE(View->MouseInteract() == c.Result) << c.From.ToMask() << "+" << c.Add.ToMask();
  }
}

TEST_F(SelectTest, RectangleDragSquareAndClick) {
  View->SetMouseInteract({miSelect});
  int changing = 0, changed = 0;
  View->OnSelectionChanging = [&](TObject*) { ++changing; };
  View->OnSelectionChange = [&](TObject*) { ++changed; };
  Drag(10, 10, 50, 40);
  EXPECT_TRUE(View->SelectionExists());
  // The polygon's corners lie one past the dragged end: (50, 40) becomes 51, 41.
  EXPECT_EQ(Points(), (std::vector<TPoint>{{10, 10}, {51, 10}, {51, 41}, {10, 41}}));
  EXPECT_EQ(Text(MaskBox()), "10,10-50,40");
  EXPECT_EQ(View->SelX2(), 50);
  // Changing fires on each step of the drag, at least 3 times here, while Change fires once, on
  // release.
  EXPECT_GE(changing, 3);
  EXPECT_EQ(changed, 1);

  View->ForceAltKey = true;  // Alt: a square
  // With Alt forced, the 30-pixel width sets the height: 45 + 30 = 75.
  Drag(60, 45, 90, 50);
  EXPECT_EQ(Text(MaskBox()), "60,45-90,75");
  View->ForceAltKey = false;

  // Bitmap coordinates are taken as they are, whatever the zoom.
  View->SetSelectionBase(imsbBitmap);
  View->SetZoom(200);
  View->Select(10, 10, 20, 20);
  EXPECT_EQ(Text(MaskBox()), "10,10-20,20");
  View->SetSelectionBase(imsbClientArea);
  View->SetZoom(100);
  View->SetViewXY(0, 0);

  // A press and release at the same point, inside the selection, clears the mask and the polygon.
  Down(30, 30);
  Up(30, 30);  // a click removes the selection
  EXPECT_FALSE(View->SelectionExists());
  EXPECT_TRUE(View->SelectionMask()->IsEmpty());
  EXPECT_EQ(View->GetPolySelCount(), 0);
}

TEST_F(SelectTest, ShiftAddsAndReplacesOnlyTheDraggedRectangle) {
  View->SetMouseInteract({miSelect});
  Drag(10, 10, 30, 30);
  Down(50, 50, MK_SHIFT);
  for (int32_t x : {60, 65, 70}) Move(x, 60, MK_LBUTTON | MK_SHIFT);
  // 4 corners of the first rectangle, 1 separator and 4 corners of the rectangle being dragged
  // gives 9.
  EXPECT_EQ(View->GetPolySelCount(), 9);  // the first rectangle, a break, the one being dragged
  Up(70, 60, MK_SHIFT);
  const TIMMask& m = *View->SelectionMask();
  EXPECT_TRUE(m.IsPointInside(20, 20));
  EXPECT_TRUE(m.IsPointInside(70, 60));
  // (40, 40) lies between the two rectangles and so is in neither.
  EXPECT_FALSE(m.IsPointInside(40, 40));
  EXPECT_EQ(Points()[4].X, kPolygonSeparator);
}

// The press sets the centre and the mouse sets the radii: 70 - 50 = 20 across and 50 - 40 = 10
// down.
TEST_F(SelectTest, Ellipse) {
  View->SetMouseInteract({miSelectCircle});
  Down(50, 40);
  Move(70, 50);
  EXPECT_EQ(View->GetPolySelCount(), 15);  // trunc(10 * 2 pi) shr 2
  // The first point is the centre plus the horizontal radius.
  EXPECT_EQ(Points()[0], (TPoint{70, 40}));
  Up(70, 50);
  EXPECT_TRUE(View->SelectionMask()->IsPointInside(50, 40));
  // (50, 52) is 12 below the centre, past the 10-pixel vertical radius.
  EXPECT_FALSE(View->SelectionMask()->IsPointInside(50, 52));
  View->DeSelect();
  Down(50, 40);
  // The vertical radius here is 0.
  Move(70, 40);
  EXPECT_EQ(View->GetPolySelCount(), 3);  // a radius of 0 still gives 3 points
  Up(70, 40);
}

TEST_F(SelectTest, PolygonWithRubberLineAndDoubleClick) {
  View->SetMouseInteract({miSelectPolygon});
  for (TPoint p : {TPoint{10, 10}, TPoint{60, 10}, TPoint{60, 50}}) {
    Down(p.X, p.Y);
    Up(p.X, p.Y);
  }
  // Single clicks add vertices, and the polygon stays open until it is closed.
  EXPECT_TRUE(View->PolygonInProgress());
  // The rubber line to the mouse is an overlay: painted over the cached picture, inverted.
  Move(20, 50, 0);
  View->Repaint();
  Pump();
  const TBitmap& screen = View->BackBuffer();
  // The back buffer uses 4 bytes per pixel, blue first.
  const uint8_t* px = static_cast<const uint8_t*>(screen.ScanLine(50)) + 40 * 4;
  const TBGRPixel under = At(Rendered(), 40, 50);
  EXPECT_EQ(px[0], uint8_t(~under.b));
  EXPECT_EQ(px[1], uint8_t(~under.g));
  // A double click on the last vertex closes the polygon without adding a fourth point.
  Mouse(WM_LBUTTONDBLCLK, 60, 50, MK_LBUTTON);
  Up(60, 50);
  EXPECT_FALSE(View->PolygonInProgress());
  EXPECT_EQ(Points(), (std::vector<TPoint>{{10, 10}, {60, 10}, {60, 50}}));
  EXPECT_TRUE(View->SelectionMask()->IsPointInside(55, 20));
  // (15, 40) lies below the edge from (10, 10) to (60, 50), where that edge is at y 14, so it is
  // outside the triangle.
  EXPECT_FALSE(View->SelectionMask()->IsPointInside(15, 40));
}

TEST_F(SelectTest, OutlineAtADeepZoomCostsWhatItShows) {
  View->SetMouseInteract({miSelectPolygon});
  for (TPoint p : {TPoint{10, 10}, TPoint{90, 12}, TPoint{50, 70}}) {
    Down(p.X, p.Y);
    Up(p.X, p.Y);
  }
  // Edges hundreds of millions of screen pixels long; only the window's part is walked.
  View->SetZoom(1e8);
  View->SetViewXY(50000000, 11000000 - 75);  // on the edge from (10, 10) to (90, 12)
  View->Repaint();
  Pump();
  EXPECT_TRUE(View->PolygonInProgress());
  int dashes = 0;
  for (int32_t y = 0; y < 150; ++y) {
    const uint8_t* p = static_cast<const uint8_t*>(View->BackBuffer().ScanLine(y));
    // The picture there has blue 50 and red 77. A pixel with blue and red both 0, or with blue
    // 255, must therefore come from the outline.
    for (int32_t x = 0; x < 200; ++x) dashes += (p[x * 4] == 0 && p[x * 4 + 2] == 0) || p[x * 4] == 255;
  }
  EXPECT_GT(dashes, 100);

  // A finished rectangle with grips: its border, grips and hit tests at the same depth.
  View->SetZoom(100);
  View->SetMouseInteract({miSelect});
  View->Select(10, 10, 90, 70);
  View->SetDisplayGrid(true);
  View->SetZoom(1e8);
  View->SetViewXY(50000000, 10000000 - 75);
  View->Repaint();
  Pump();
  // One animation tick, followed by a mouse move for the grip hit test, all at the same extreme
  // scale.
  View->SelectionTimerStep(true);
  Pump();
  Move(100, 75, 0);
  EXPECT_TRUE(View->SelectionExists());
}

TEST_F(SelectTest, LassoAndClickToDeselect) {
  View->SetMouseInteract({miSelectLasso});
  Down(10, 10);
  for (TPoint p : {TPoint{40, 10}, TPoint{40, 40}, TPoint{10, 40}}) Move(p.X, p.Y);
  Up(10, 40);
  EXPECT_TRUE(View->SelectionExists());
  EXPECT_TRUE(View->SelectionMask()->IsPointInside(25, 25));
  EXPECT_FALSE(View->PolygonInProgress());
  // The lasso closes on release. The later click at (80, 70) is outside it and clears it.
  Down(80, 70);
  Up(80, 70);
  EXPECT_FALSE(View->SelectionExists());
}

TEST_F(SelectTest, MagicWand) {
  // Left half red, right half blue with a red island that the connected fill does not reach.
  test::Fill24(View->Bitmap(), [](int32_t x, int32_t y) {
    const bool island = x >= 80 && x < 85 && y >= 40 && y < 45;
    // Red is written as BGR {0, 0, 255}. Columns 80 to 84, rows 40 to 44 form an island that is
    // cut off from the left half.
    return x < 50 || island ? TBGRPixel{0, 0, 255} : TBGRPixel{255, 0, 0};
  });
  View->ImageChange();
  View->SetMouseInteract({miSelectMagicWand});
  // Mode 1 selects only the region connected to the click.
  View->MagicWandMode = 1;
  Down(10, 10);
  Up(10, 10);
  EXPECT_EQ(Text(MaskBox()), "0,0-49,79");
  EXPECT_FALSE(View->SelectionMask()->IsPointInside(82, 42));
  // A Shift click on the blue at (70, 10) adds the right part, so the box spans all 100 x 80
  // pixels.
  Down(70, 10, MK_SHIFT);
  Up(70, 10, MK_SHIFT);
  EXPECT_EQ(Text(MaskBox()), "0,0-99,79");

  View->DeSelect();  // a click inside a selection would move it
  // Mode 2 takes the island but not the blue.
  View->MagicWandMode = 2;  // the same colour anywhere
  Down(10, 10);
  Up(10, 10);
  EXPECT_TRUE(View->SelectionMask()->IsPointInside(82, 42));
  EXPECT_FALSE(View->SelectionMask()->IsPointInside(70, 10));

  View->DeSelect();
  View->MagicWandMode = 0;  // the traced outline becomes the selection
  Down(10, 10);
  Up(10, 10);
  EXPECT_EQ(Text(MaskBox()), "0,0-49,79");
  EXPECT_GE(View->GetPolySelCount(), 4);
  EXPECT_TRUE(View->SelectionExists());
  // Outside the picture nothing happens.
  View->MagicWandSelect(150, 10, false);
  EXPECT_EQ(Text(MaskBox()), "0,0-49,79");
}

TEST_F(SelectTest, GripsResizeAndCross) {
  View->SetMouseInteract({miSelect});
  View->Select(10, 10, 50, 40);
  std::vector<int32_t> hover;
  View->OnMouseInResizingGrip = [&](TObject*, int32_t g) { hover.push_back(g); };
  Move(51, 41, 0);
  Move(10, 25, 0);
  Move(30, 25, 0);
  Move(90, 70, 0);
  // Hovering reports 2 at the bottom-right corner (51, 41), 4 at the middle of the left edge, and
  // -1 both inside and outside.
  EXPECT_EQ(hover, (std::vector<int32_t>{2, 4, -1, -1}));
  EXPECT_EQ(View->Cursor(), View->DefaultCursor());
  Move(30, 25, 0);
  EXPECT_EQ(View->Cursor(), 1790);  // inside a moveable selection

  // Dragging the corner grip from (51, 41) to (70, 60) moves the corner. The polygon then ends at
  // 71, 61 and the box at 70, 60.
  Down(51, 41);
  Move(70, 60);
  Up(70, 60);
  EXPECT_EQ(Points(), (std::vector<TPoint>{{10, 10}, {71, 10}, {71, 61}, {10, 61}}));
  EXPECT_EQ(Text(MaskBox()), "10,10-70,60");

  // Dragged past the left edge, the bottom-right grip becomes the bottom-left one.
  Down(71, 61);
  Move(5, 61);
  Move(3, 61);
  Up(3, 61);
  // The right edge crosses the left edge at x 10, so left becomes 3 and right becomes 10 - 1 = 9.
  EXPECT_EQ(Text(MaskBox()), "3,10-9,61");  // grabbing the corner itself takes its row
}

TEST_F(SelectTest, MoveTheSelection) {
  View->SetMouseInteract({miSelect});
  View->Select(10, 10, 50, 40);
  Down(30, 25);
  Move(35, 30);
  Move(40, 35);
  Up(40, 35);
  // A drag inside the selection by (10, 10) shifts the box from 10,10-50,40 to 20,20-60,50.
  EXPECT_EQ(Text(MaskBox()), "20,20-60,50");
  EXPECT_EQ(Points()[0], (TPoint{20, 20}));
}

TEST_F(SelectTest, ZoomClicks) {
  LoadCoords(1000, 800);
  View->SetMouseInteract({miZoom});
  struct Case {
    double From;
    bool Left;
    double To;
  };
  // Left clicks zoom in and right clicks zoom out, to fixed levels: 80 to 100, 100 to 200, 1 to 2,
  // 100 to 75, 250 to 150, 150 to 100. At 2, zooming out stays at 2.
  for (const Case c : {Case{80, true, 100}, Case{100, true, 200}, Case{100, false, 75}, Case{2, false, 2},
                       Case{250, false, 150}, Case{1, true, 2}, Case{150, false, 100}}) {
    View->SetZoom(c.From);
    Mouse(c.Left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN, 50, 50, c.Left ? MK_LBUTTON : MK_RBUTTON);
    Mouse(c.Left ? WM_LBUTTONUP : WM_RBUTTONUP, 50, 50, 0);
    EXPECT_EQ(View->Zoom(), c.To) << c.From << (c.Left ? " in" : " out");
  }
  View->SetZoom(100);
  // The handler gets the proposed zoom by reference, and the view uses whatever value the handler
  // leaves in it.
  View->OnZoomIn = [](TObject*, double& z) { z = 333; };
  Down(50, 50);
  Up(50, 50);
  EXPECT_EQ(View->Zoom(), 333);
}

TEST_F(SelectTest, ScrollDrag) {
  LoadCoords(1000, 800);
  View->SetMouseInteract({miScroll});
  Down(100, 75);
  Move(80, 60);
  EXPECT_EQ(View->Cursor(), 1782);
  Move(50, 45);
  Up(50, 45);
  // Dragging from (100, 75) to (50, 45) moves the picture with the mouse, so the offset grows by
  // 50 and 30.
  EXPECT_EQ(View->ViewX(), 50);
  EXPECT_EQ(View->ViewY(), 30);
  // After release the cursor is back to 1785, the default that Defaults checks.
  EXPECT_EQ(View->Cursor(), 1785);
}

// In the zoom-and-scroll mode the right button drags the picture as the left
// does; a right click still zooms out. Without the zoom mode it does nothing.
TEST_F(SelectTest, RightButtonDragScrollsInZoomMode) {
  LoadCoords(1000, 800);
  View->SetMouseInteract({miZoom, miScroll});
  Mouse(WM_RBUTTONDOWN, 100, 75, MK_RBUTTON);
  Mouse(WM_MOUSEMOVE, 50, 45, MK_RBUTTON);
  Mouse(WM_RBUTTONUP, 50, 45, 0);
  EXPECT_EQ(View->ViewX(), 50);
  EXPECT_EQ(View->ViewY(), 30);
  EXPECT_EQ(View->Zoom(), 100);
  // A move with no button after the release leaves the offset where it was.
  Mouse(WM_MOUSEMOVE, 10, 10, 0);  // the drag ended with the button
  EXPECT_EQ(View->ViewX(), 50);

  // In scroll-only mode the right button does nothing; the offset keeps the earlier 50, 30.
  View->SetMouseInteract({miScroll});
  Mouse(WM_RBUTTONDOWN, 100, 75, MK_RBUTTON);
  Mouse(WM_MOUSEMOVE, 60, 40, MK_RBUTTON);
  Mouse(WM_RBUTTONUP, 60, 40, 0);
  EXPECT_EQ(View->ViewX(), 50);
  EXPECT_EQ(View->ViewY(), 30);
}

TEST_F(SelectTest, AutoScrollRunsFromATimer) {
  LoadCoords(1000, 800);
  View->SetMouseInteract({miSelect});
  Down(100, 50);
  // x 260 is 60 past the 200-pixel client width. The first step happens during the move itself.
  Move(260, 75);  // past the right edge: the first step at once
  EXPECT_EQ(View->ViewX(), 61);
  EXPECT_TRUE(View->AutoScrolling());
  Wait(250);  // the timer goes on while the mouse rests outside
  const int32_t reached = View->ViewX();
  // More than two further steps within 250 ms show that a timer drives the scrolling, not mouse
  // movement.
  EXPECT_GT(reached, 61 * 2);
  // At zoom 100 the view is 200 wide, so its right edge in bitmap coordinates is reached + 199,
  // and the dragged outline reaches at least that far.
  EXPECT_GE(View->CurrentOutline().Right, reached + 199);  // the rectangle follows
  Up(260, 75);
  EXPECT_FALSE(View->AutoScrolling());
  EXPECT_TRUE(View->SelectionMask()->IsPointInside(150, 50));
}

TEST_F(SelectTest, AnimationRepaintsOnlyTheOutlineAndKeepsTheRendering) {
  View->Select(20, 20, 40, 30);
  Pump();
  std::vector<TRect> clips;
  // Records the clip rectangle of each paint, to show how much a tick repaints.
  View->OnPaint = [&](TObject*) { clips.push_back(View->Canvas().ClipRect()); };
  const TBitmap& before = Rendered();
  const int64_t renders = View->RenderCount();
  View->SelectionTimerStep(true);
  Pump();
  ASSERT_FALSE(clips.empty());
  const TRect c = clips.back();
  // The repaint is no larger than 40 x 30, yet reaches at least 5 pixels beyond both sides of the
  // 20..41 outline.
  EXPECT_LE(c.Width(), 40);
  EXPECT_LE(c.Height(), 30);
  EXPECT_LE(c.Left, 20 - 5);
  EXPECT_GE(c.Right, 41 + 5);
  // An unchanged RenderCount means the tick drew over the cached picture instead of rendering
  // again.
  EXPECT_EQ(View->RenderCount(), renders);
  // The dashes run along the border: some border pixel differs from the picture.
  const TBitmap& screen = View->BackBuffer();
  int differ = 0;
  // Row 20 is the top border. The border pixels are compared in the back buffer and in the plain
  // rendering.
  for (int32_t x = 20; x <= 40; ++x) {
    const uint8_t* p = static_cast<const uint8_t*>(screen.ScanLine(20)) + x * 4;
    const TBGRPixel r = At(before, x, 20);
    differ += p[0] != r.b || p[1] != r.g || p[2] != r.r;
  }
  EXPECT_GT(differ, 5);
}

TEST_F(SelectTest, DraggingRepaintsTheOverlayOverTheCachedRendering) {
  View->SetMouseInteract({miSelect});
  Rendered();
  Pump();
  const int64_t renders = View->RenderCount();
  Down(10, 10);
  for (int32_t i = 1; i <= 5; ++i) {
    Move(10 + 8 * i, 10 + 6 * i);
    Pump();
  }
  // The overlay is repainted on every step of the drag, while the picture itself is rendered only
  // once.
  EXPECT_EQ(View->RenderCount(), renders);  // the rubber rectangle is drawn over the cached picture
  // What the window shows inside the rectangle is the rendering itself.
  const uint8_t* px = static_cast<const uint8_t*>(View->BackBuffer().ScanLine(20)) + 20 * 4;
  // (20, 20) is inside the rubber rectangle and shows its own coordinate colour: blue 20, green
  // 20.
  EXPECT_EQ(px[0], 20);
  EXPECT_EQ(px[1], 20);
  Up(50, 40);
}

TEST_F(SelectTest, FilledSelectionIsPartOfTheRendering) {
  View->SetSelectionOptions({imsoFilled});
  View->Select(20, 20, 40, 30);
  const TBGRPixel in = At(Rendered(), 25, 25), out = At(Rendered(), 50, 25);
  // Inside a filled selection, all three channels of the picture are inverted: 25, 25 and 77.
  EXPECT_EQ(in, (TBGRPixel{uint8_t(~25), uint8_t(~25), uint8_t(~77)}));
  EXPECT_EQ(out, CoordColour(50, 25));
  View->DeSelect();
  EXPECT_EQ(At(Rendered(), 25, 25), CoordColour(25, 25));
}

TEST_F(SelectTest, ProcessingWorksOnTheSelectionAndTheViewFollows) {
  View->Select(20, 20, 40, 30);
  Rendered();
  // Gray conversion affects only the selected pixels; (50, 25) keeps its colour.
  View->Proc()->ConvertToGray();
  const TBGRPixel in = At(Rendered(), 25, 25), out = At(Rendered(), 50, 25);
  EXPECT_TRUE(in.r == in.g && in.g == in.b);
  EXPECT_EQ(out, CoordColour(50, 25));
  View->Proc()->Flip(0);  // mirrors left and right
  // After the flip, column 0 of the 100-wide picture shows source column 99.
  EXPECT_EQ(At(Rendered(), 0, 5), CoordColour(99, 5));
}

// A photo zoomed with a selection, saved for a person to look at.
TEST_F(SelectTest, RenderingArtifact) {
  if (!test::HaveTool("convert") || !test::HaveTool("pnmtopng")) GTEST_SKIP() << "ImageMagick or netpbm missing";
  // Beside the test executable, in the build tree.
  std::error_code ec;
  // On Linux, /proc/self/exe resolves to the running test binary.
  const std::string dir = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().string() + "/artifacts";
  ASSERT_FALSE(ec);
  test::Run("mkdir -p '" + dir + "'");
  const std::string rose = dir + "/view_rose.png";
  // rose: is an image built into ImageMagick. The view then sees its 70-pixel width.
  ASSERT_EQ(test::Run("convert rose: '" + rose + "'"), 0);
  // Loaded through the view's own I/O component, as the program opens files.
  View->Select(5, 5, 20, 20);
  View->IO()->LoadFromFileByExtension(rose);
  ASSERT_FALSE(View->IO()->Aborted()) << View->IO()->AbortReason();
  EXPECT_EQ(View->IO()->AttachedImager(), static_cast<TIMViewLink*>(View));
  EXPECT_EQ(View->Bitmap().Width(), 70);
  // Loading a new picture clears the selection made just before.
  EXPECT_FALSE(View->SelectionExists());  // a load drops the old picture's selection
  View->SetBackgroundStyle(imbsCropShadow);
  View->SetCenter(true);
  View->SetZoom(250);
  View->SetMouseInteract({miSelect});
  View->SetSelectionOptions({imsoAnimated, imsoSizeable, imsoMoveable});
  // XBmp2Scr and YBmp2Scr turn bitmap corners into client positions for the centred picture at 250
  // %.
  Drag(View->XBmp2Scr(10), View->YBmp2Scr(8), View->XBmp2Scr(40), View->YBmp2Scr(30));
  ASSERT_TRUE(View->SelectionExists());
  View->Repaint();
  Pump();
  const TBitmap& screen = View->BackBuffer();
  TBitmap out(screen.Width(), screen.Height(), pf24bit);
  for (int32_t y = 0; y < out.Height(); ++y) {
    const uint8_t* s = static_cast<const uint8_t*>(screen.ScanLine(y));
    uint8_t* d = static_cast<uint8_t*>(out.ScanLine(y));
    // Each 4-byte back-buffer pixel gives its first three bytes to the 24-bit picture that
    // WritePnm writes.
    for (int32_t x = 0; x < out.Width(); ++x) std::memcpy(d + x * 3, s + x * 4, 3);
  }
  test::WritePnm(dir + "/view_artifact.ppm", out);
  EXPECT_EQ(test::Run("pnmtopng '" + dir + "/view_artifact.ppm' > '" + dir + "/view_artifact.png' 2>/dev/null"), 0);
}

}  // namespace
}  // namespace kv
