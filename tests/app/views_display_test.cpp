// Windows that follow every change, on the real X display (KV_TEST_DISPLAY,
// Xvfb in CI): each test runs itself again as a child under X, which works
// the windows as a user does, grabs what they show and prints the facts; the
// parent checks them and keeps the child's screenshots in the test output
// folder. Skipped without a display.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/actions/main_actions.h"
#include "app/child/drawing_options.h"
#include "app/filters/colour_pick.h"
#include "app/child/child_window.h"
#include "app/params/param_strings.h"
#include "app/tools/stereo_tool.h"
#include "app/tools/tool_files.h"
#include "app/workflows/slide_player.h"
#include "command_fixture.h"
#include "imaging/processing/stereo.h"
#include "platform/rtl/random.h"
#include "platform/rtl/ticks.h"
#include "platform/ui/page_control.h"
#include "platform/ui/std_controls.h"
#include "support/bitmap_patterns.h"
#include "imaging/views/ruler_box.h"
#include "platform/graphics/bitmap.h"
#include "platform/ui/actions.h"
#include "platform/ui/input_synth.h"
#include "platform/ui/menus.h"
#include "platform/ui/panel.h"
#include "platform/ui/peer.h"
#include "platform/ui/status_bar.h"
#include "platform/ui/timer.h"
#include "support/outside_tools.h"
#include "support/test_display.h"

// Qt last: its keywords would clash with names of the program.
#include <QtWidgets/QWidget>

namespace kv {
namespace {

class ViewsDisplay : public test::CommandTest {
 protected:
  // Lets the window system deliver and the windows paint.
  static void Settle() {
    for (int32_t i = 0; i < 12; ++i) {
      Pump();
      ::usleep(25000);
    }
  }
  // The whole screen as the X server shows it, for people to look at.
  static void ScreenShot(const std::string& Name) {
    if (const std::string p = test::OutputPath(Name); !p.empty())
      [[maybe_unused]] const int rc = test::Run("import -window root '" + p + "' 2>/dev/null");
  }
  // Runs the test named Name again as a child on the display with Env set;
  // what it printed, or nothing when there is no display.
  static std::optional<std::string> OnDisplay(const std::string& Name) {
    const char* display = std::getenv("KV_TEST_DISPLAY");
    if (!display || !*display) return std::nullopt;
    test::TTestDisplayLock lock(display);
    display = lock.Name();
    return test::RunThisTestOnDisplay(display, "ViewsDisplay." + Name, "KV_VIEWS_DISPLAY_CHILD=1");
  }
  static bool InChild() {
    const char* c = std::getenv("KV_VIEWS_DISPLAY_CHILD");
    return c && *c;
  }
};

uint32_t PixelOf(const TBitmap& B, int32_t X, int32_t Y) {
  const auto* p = static_cast<const uint8_t*>(B.ScanLine(Y)) + X * 3;
  return uint32_t(p[2]) | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16;
}

// Each channel within a few steps: the view smooths a zoomed picture.
bool Near(uint32_t A, uint32_t B) {
  for (int32_t shift = 0; shift < 24; shift += 8)
    if (std::abs(int32_t((A >> shift) & 0xFF) - int32_t((B >> shift) & 0xFF)) > 8) return false;
  return true;
}

// A turn, its undo and its redo, with no mouse move: after each the window
// fits the picture (nothing of the background beside it), the status line
// names the size and the rulers measure the zoom. Then a picture with
// transparent parts shows the background through them, not black.
TEST_F(ViewsDisplay, ImageWindowFollowsUndoAndRedoAndShowsTransparentParts) {
  if (InChild()) {
    Form->SetStoredBool("AutoFensterAnpassen", true);
    Form->SetStoredBool("AutoZoomFenster", true);
    Form->SetStoredInt("Rulertyp", 0);
    Tchild* c = OverrideChild(300, 150, TBGRPixel{128, 128, 128});
    Form->OverrideChild = nullptr;
    Form->fensteranpassen(Form.get(), c);
    c->FitToPicture();
    Settle();
    const auto report = [&](const char* Step) {
      Settle();
      timagerlayer& view = *c->imager1;
      const TBitmap& b = view.Bitmap();
      const std::string size = std::to_string(b.Width()) + " x " + std::to_string(b.Height()) + "    X:";
      const bool status = c->StatusBar1->SimpleText().rfind(size, 0) == 0;
      const bool rulers = std::abs(c->RulerBox1->DotPerUnit() - view.Zoom() / 100) < 1e-9 &&
                          std::abs(c->RulerBox2->DotPerUnit() - view.Zoom() / 100) < 1e-9;
      // What the view shows: the gray picture, and how much beside it.
      const std::unique_ptr<TBitmap> shown = GrabControl(&view);
      int32_t other = 0, all = 0;
      for (int32_t y = 0; shown && y < std::min(shown->Height(), view.ClientHeight()); ++y)
        for (int32_t x = 0; x < std::min(shown->Width(), view.ClientWidth()); ++x, ++all)
          other += PixelOf(*shown, x, y) != 0x808080u;
      std::printf("@%s %d %d %d %d %d\n", Step, b.Width(), b.Height(), status, rulers,
                  all ? other * 1000 / all : 1000);
      ScreenShot(std::string("views_") + Step + ".png");
    };
    ASSERT_TRUE(Form->interpreter(Form.get(), "EFFECT Name=RotateS90"));
    report("turned");
    MainAction(*Form, "Undocmd")->Execute();
    report("undone");
    MainAction(*Form, "RedoCmd")->Execute();
    report("redone");

    const std::string png = Dir + "halb.png";
    ASSERT_EQ(test::Run("convert -size 240x160 xc:none -fill red -draw 'rectangle 0,0 119,159' PNG32:" + png), 0);
    ASSERT_TRUE(Form->interpreter(Form.get(), "open" + WriteParamString("FileName", png)));
    Settle();
    Tchild* t = dynamic_cast<Tchild*>(Form->ActiveMDIChild());
    ASSERT_NE(t, nullptr);
    timagerlayer& view = *t->imager1;
    const std::unique_ptr<TBitmap> shown = GrabControl(&view);
    ASSERT_NE(shown, nullptr);
    const uint32_t face = ColorToRGB(view.Background());
    // Each picture pixel in view: the left half red, the right half the
    // background (its diagonals are drawn over it, smoothed on the screen).
    int32_t left = 0, red = 0, right = 0, plain = 0, black = 0;
    for (int32_t y = 0; y < 160; ++y)
      for (int32_t x = 0; x < 240; ++x) {
        const int32_t sx = view.XBmp2Scr(x), sy = view.YBmp2Scr(y);
        if (sx < 0 || sy < 0 || sx >= std::min(view.ClientWidth(), shown->Width()) ||
            sy >= std::min(view.ClientHeight(), shown->Height()))
          continue;
        const uint32_t p = PixelOf(*shown, sx, sy);
        black += p == 0;
        if (x < 120) {
          ++left;
          red += (p & 0xFFu) >= 254 && (p & 0xFFFF00u) == 0;
        } else {
          ++right;
          plain += p == face;
        }
      }
    std::printf("@transparent %d %d %d %d %d\n", left, red, right, plain, black);
    ScreenShot("views_transparent.png");
    std::fflush(stdout);
    return;
  }
  if (!test::HaveTool("import") || !test::HaveTool("convert")) GTEST_SKIP() << "ImageMagick missing";
  const std::optional<std::string> out = OnDisplay("ImageWindowFollowsUndoAndRedoAndShowsTransparentParts");
  if (!out) GTEST_SKIP() << "no test display (KV_TEST_DISPLAY is not set)";
  // Size, status line and rulers right; under 5 % of the view beside the
  // picture (a fitted window leaves a pixel or two at its edges).
  for (const char* step : {"@turned 150 300 1 1 ", "@undone 300 150 1 1 ", "@redone 150 300 1 1 "}) {
    const size_t at = out->find(step);
    ASSERT_NE(at, std::string::npos) << step << "\n" << *out;
    EXPECT_LT(std::atoi(out->c_str() + at + std::string(step).size()), 50) << step << "\n" << *out;
  }
  // The opaque half red, the transparent half the background (or its
  // diagonals), nothing black.
  const size_t at = out->find("@transparent ");
  ASSERT_NE(at, std::string::npos) << *out;
  int32_t left = 0, red = 0, right = 0, plain = 0, black = -1;
  ASSERT_EQ(std::sscanf(out->c_str() + at, "@transparent %d %d %d %d %d", &left, &red, &right, &plain, &black), 5)
      << *out;
  EXPECT_GT(left, 120 * 160 / 2);
  EXPECT_GT(red, left * 95 / 100);
  EXPECT_GT(plain, right * 90 / 100);
  EXPECT_EQ(black, 0);
}

// Names typed into the fields of the 3-D window, key by key: the page
// "3D-Bild" previews those pictures.
TEST_F(ViewsDisplay, StereoPreviewShowsTypedPictures) {
  if (InChild()) {
    const auto left = test::Make24(30, 20, [](int32_t x, int32_t y) {
      return TBGRPixel{uint8_t(40 + x), uint8_t(60 + y), uint8_t(200 - x)};
    });
    const auto right = test::Make24(36, 24, [](int32_t x, int32_t y) {
      return TBGRPixel{uint8_t(210 - y), uint8_t(90 + y), uint8_t(30 + 2 * x)};
    });
    SaveToolPicture(Dir + "l.png", *left);
    SaveToolPicture(Dir + "r.png", *right);
    Tanaglyphform w(nullptr, 0, "Auge Links / Rechts -> 3D-Bild ...");
    w.Main = Form.get();
    w.Show();
    Settle();
    for (TEdit* e : {w.LeftEdit, w.RightEdit}) {
      e->SetFocus();
      e->SetText("");
      SynthText(e, Dir + (e == w.LeftEdit ? "l.png" : "r.png"));
    }
    w.PageControl1->SelectPage(w.StereoPage);
    Settle();
    TBitmap l, r, expected;
    l.Assign(left.get());
    r.Assign(right.get());
    MakeAnaglyph(l, r, expected, 0, 0, 0, 0);
    const std::unique_ptr<TBitmap> shown = GrabControl(w.timagerlayer3);
    int32_t same = 0;
    timagerlayer& view = *w.timagerlayer3;
    for (int32_t y = 0; shown && y < expected.Height(); ++y)
      for (int32_t x = 0; x < expected.Width(); ++x)
        same += Near(PixelOf(*shown, view.XBmp2Scr(x), view.YBmp2Scr(y)), PixelOf(expected, x, y));
    std::printf("@stereo %d %d %d\n", w.Stereo->Width(), w.Stereo->Height(), same >= 30 * 20 * 9 / 10);
    ScreenShot("views_stereo.png");
    std::fflush(stdout);
    return;
  }
  if (!test::HaveTool("import")) GTEST_SKIP() << "ImageMagick missing";
  const std::optional<std::string> out = OnDisplay("StereoPreviewShowsTypedPictures");
  if (!out) GTEST_SKIP() << "no test display (KV_TEST_DISPLAY is not set)";
  EXPECT_NE(out->find("@stereo 30 20 1\n"), std::string::npos) << *out;
}

// A mosaic is shown while it is drawn: half way through the run the screen
// (read from the X server) shows the tiles placed so far in the new window,
// not the black it started with.
TEST_F(ViewsDisplay, MosaicTilesShowWhileTheyAreDrawn) {
  if (InChild()) {
    MakeChild(320, 240, [](int32_t x, int32_t y) { return TBGRPixel{uint8_t(120 + x / 4), uint8_t(200 - y / 4), 180}; });
    Settle();
    timagerlayer* source = Form->getimager();
    int32_t midway = -1;  // -1: never half drawn when looked at; else whether the screen showed the first tile
    TTimer look(nullptr);
    look.SetInterval(40);
    look.SetOnTimer([&](TObject*) {
      timagerlayer& target = NewestImage(*Form);
      if (midway >= 0 || &target == source || target.Bitmap().Width() != 800) return;
      const TBitmap& b = target.Bitmap();
      const auto black = [&](int32_t X, int32_t Y) {
        const auto* p = static_cast<const uint8_t*>(b.ScanLine(Y)) + X * 3;
        return p[0] == 0 && p[1] == 0 && p[2] == 0;
      };
      // Past the first rows and short of the last.
      if (black(4, 6 * 20 + 3) || !black(b.Width() - 4, b.Height() - 3)) return;
      const TPoint at = target.ClientToScreen(TPoint{target.XBmp2Scr(4), target.YBmp2Scr(3)});
      const std::string shot = Dir + "midway.png";
      if (test::Run("import -window root '" + shot + "' 2>/dev/null") != 0) return;
      TBitmap screen;
      LoadToolPicture(shot, screen);
      if (at.X < 0 || at.Y < 0 || at.X >= screen.Width() || at.Y >= screen.Height()) return;
      midway = PixelOf(screen, at.X, at.Y) != 0;
      ScreenShot("views_mosaic_midway.png");
    });
    look.SetEnabled(true);
    ASSERT_TRUE(Line("MOSAIC Columns=100 Rows=60 CellWidth=8 CellHeight=6"));
    look.SetEnabled(false);
    std::printf("@mosaic midway %d\n", midway);
    std::fflush(stdout);
    return;
  }
  if (!test::HaveTool("import")) GTEST_SKIP() << "ImageMagick missing";
  const std::optional<std::string> out = OnDisplay("MosaicTilesShowWhileTheyAreDrawn");
  if (!out) GTEST_SKIP() << "no test display (KV_TEST_DISPLAY is not set)";
  EXPECT_NE(out->find("@mosaic midway 1\n"), std::string::npos) << *out;
}

uint32_t GDisplayNow = 0;
std::function<void()> GDisplayTick;
uint32_t DisplayClock() {
  if (GDisplayTick) GDisplayTick();
  return GDisplayNow += 50;
}

// Pixels of green text over pictures without green.
int32_t GreenText(const TBitmap& B) {
  int32_t n = 0;
  for (int32_t y = 0; y < B.Height(); ++y)
    for (int32_t x = 0; x < B.Width(); ++x) {
      const uint32_t p = PixelOf(B, x, y);
      n += int32_t((p >> 8) & 0xFF) > int32_t(p & 0xFF) + 40;
    }
  return n;
}

// A cross-fade between two pictures of a slide show on the screen: half way
// no text shows, the new picture then shows its own file name.
TEST_F(ViewsDisplay, SlideTransitionShowsOneTextAtATime) {
  if (InChild()) {
    std::filesystem::create_directories(Dir + "pics");
    for (const auto& [name, blue] : {std::pair{"eins.png", 200}, std::pair{"zwei.png", 90}}) {
      TBitmap b(320, 240, pf24bit);
      test::FillFlat24(b, TBGRPixel{uint8_t(blue), 0, 0});
      SaveToolPicture(Dir + "pics/" + name, b);
    }
    // The second transition is a cross-fade.
    int32_t seed = 0;
    for (;; ++seed) {
      RandSeed = seed;
      Random(25);
      if (Random(25) == 2) break;
    }
    RandSeed = seed;
    SetTickSource(&DisplayClock);
    Tdoslide slide(nullptr);
    slide.ParamText = "SlideShow Effects=1 EffectsTime=1 Canvasmode=2 Canvasmode2width=320 Canvasmode2height=240 "
                      "noBorder=0 Info=1 FontColor=65280 FontHeight=-24 forever=0 SourceMode=1 Dir=\"" +
                      Dir + "pics\" Subdirs=0";
    int32_t shown = 0, ticks = 0, half = -1, after = -1;
    slide.OnShown = [&](int32_t) {
      if (++shown == 2) {
        Settle();
        after = GreenText(*GrabControl(slide.imager1));
        ScreenShot("views_slide_after.png");
      }
    };
    slide.OnWait = [&] {
      if (shown == 1 && ticks == 0) {
        ticks = 1;
        slide.MediaPlayer2Click(mbtStep);
      } else if (shown == 2) {
        slide.MediaPlayer2Click(mbtStop);
      }
    };
    GDisplayTick = [&] {
      if (shown != 1 || ticks == 0 || ++ticks != 11) return;  // half way through the 20 frames
      for (int32_t i = 0; i < 5; ++i) Pump();
      half = GreenText(*GrabControl(slide.imager1));
      ScreenShot("views_slide_half.png");
    };
    slide.Show();
    slide.FormActivate();
    GDisplayTick = nullptr;
    SetTickSource(nullptr);
    std::printf("@slide %d %d %d\n", shown, half, after > 50);
    std::fflush(stdout);
    return;
  }
  if (!test::HaveTool("import")) GTEST_SKIP() << "ImageMagick missing";
  const std::optional<std::string> out = OnDisplay("SlideTransitionShowsOneTextAtATime");
  if (!out) GTEST_SKIP() << "no test display (KV_TEST_DISPLAY is not set)";
  EXPECT_NE(out->find("@slide 2 0 1\n"), std::string::npos) << *out;
}

// A new white picture makes the pen black while the drawing window is hidden:
// shown, the window's "Vordergrund" box shows black, and a line drawn with
// the mouse comes out black.
TEST_F(ViewsDisplay, DrawingWindowShowsThePenThatDraws) {
  if (InChild()) {
    auto* options = new TdrawingoptionsForm(Form.get());
    ASSERT_TRUE(Form->interpreter(Form.get(), "NEWIMAGE Width=200 Height=100 Resolution=96 FillColor=16777215"));
    KeepDrawingColorVisible(clWhite);  // as the new-image dialog does for a white fill
    // "Zeichnen Fenster" as the menu gives it.
    MainAction(*Form, "zeichnenaction")->Execute();
    Form->updateall();
    options->PageControl1->SetActivePage(options->Sheets[dpColor]);
    Settle();
    const std::unique_ptr<TBitmap> box = GrabControl(options->foreground->Panel1);
    const uint32_t boxColour =
        box && options->Visible() ? PixelOf(*box, box->Width() / 2, box->Height() / 2) : 0xFFFFFFFFu;
    ScreenShot("views_drawing_window.png");

    drawingtool = dtLine;
    if (TMenuItem* m = Form->Mauszeiger1)
      for (int32_t i = 0; i < m->Count(); ++i) m->Items(i)->SetChecked(i == dtLine);
    Tchild* c = dynamic_cast<Tchild*>(Form->ActiveMDIChild());
    ASSERT_NE(c, nullptr);
    timagerlayer& view = *c->imager1;
    SynthMouse(&view, maPress, view.XBmp2Scr(20), view.YBmp2Scr(50));
    SynthMouse(&view, maMove, view.XBmp2Scr(180), view.YBmp2Scr(50), mbLeft, TShiftState{ssLeft});
    SynthMouse(&view, maRelease, view.XBmp2Scr(180), view.YBmp2Scr(50));
    Settle();
    const uint32_t drawn = PixelOf(view.Bitmap(), 100, 50);
    std::printf("@pen %06x %06x\n", boxColour, drawn);
    ScreenShot("views_drawing_line.png");
    drawingtool = dtZoom;
    std::fflush(stdout);
    return;
  }
  if (!test::HaveTool("import")) GTEST_SKIP() << "ImageMagick missing";
  const std::optional<std::string> out = OnDisplay("DrawingWindowShowsThePenThatDraws");
  if (!out) GTEST_SKIP() << "no test display (KV_TEST_DISPLAY is not set)";
  EXPECT_NE(out->find("@pen 000000 000000\n"), std::string::npos) << *out;
}

// Two pictures at their own zooms: switching by the other's title bar (a
// click of the window system) and by the "Fenster" menu, the drawing
// window's zoom box shows the zoom of the picture in front each time.
TEST_F(ViewsDisplay, DrawingWindowZoomFollowsThePictureInFront) {
  if (InChild()) {
    Form->Show();
    auto* options = new TdrawingoptionsForm(Form.get());
    MainAction(*Form, "zeichnenaction")->Execute();
    Form->updateall();
    options->PageControl1->SetActivePage(options->Sheets[dpZoom]);
    const auto open = [&](int32_t W, int32_t H, double Zoom, int32_t Left) {
      EXPECT_TRUE(Form->interpreter(Form.get(), "NEWIMAGE Width=" + std::to_string(W) + " Height=" +
                                                    std::to_string(H) + " Resolution=96 FillColor=16777215"));
      auto* c = dynamic_cast<Tchild*>(Form->ActiveMDIChild());
      c->SetBounds(Left, 10, 380, 300);
      c->imager1->SetZoom(Zoom);
      Settle();
      return c;
    };
    Tchild* large = open(4000, 3000, 26, 10);
    Tchild* small = open(800, 600, 102, 420);
    std::printf("@start %s\n", options->ZoomText().c_str());
    // The large picture's title bar, where the window system sees it.
    QWidget* sub = PeerWidget(large)->parentWidget();
    const QPoint bar = sub->mapToGlobal(QPoint(sub->width() / 2, 8));
    test::Run("xdotool mousemove " + std::to_string(bar.x()) + " " + std::to_string(bar.y()) + " click 1");
    for (int32_t i = 0; i < 20 && Form->ActiveMDIChild() != large; ++i) Settle();
    std::printf("@titlebar %d %s\n", Form->ActiveMDIChild() == large, options->ZoomText().c_str());
    ScreenShot("views_zoom_titlebar.png");
    // The entries follow the order the windows were made in: the small one is
    // the second. Where the test's frame shows no menu bar, what the entry does.
    if (!Form->MainMenu1->TriggerWindowListEntry(1)) small->BringToFront();
    Settle();
    std::printf("@menu %d %s\n", Form->ActiveMDIChild() == small, options->ZoomText().c_str());
    ScreenShot("views_zoom_menu.png");
    std::fflush(stdout);
    return;
  }
  if (!test::HaveTool("import") || !test::HaveTool("xdotool")) GTEST_SKIP() << "ImageMagick or xdotool missing";
  const std::optional<std::string> out = OnDisplay("DrawingWindowZoomFollowsThePictureInFront");
  if (!out) GTEST_SKIP() << "no test display (KV_TEST_DISPLAY is not set)";
  EXPECT_NE(out->find("@start 102 %\n"), std::string::npos) << *out;
  EXPECT_NE(out->find("@titlebar 1 26 %\n"), std::string::npos) << *out;
  EXPECT_NE(out->find("@menu 1 102 %\n"), std::string::npos) << *out;
}

}  // namespace
}  // namespace kv
