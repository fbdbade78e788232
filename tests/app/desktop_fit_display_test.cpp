// Every window the menus open, shown under openbox on screens of a laptop's,
// an office monitor's and a large monitor's size at desktop fonts of 1, 1.5
// and 2 times the usual (QT_FONT_DPI 96, 144, 192): each window's frame lies
// on the screen's available area, as the window manager reports it, and no
// text a window shows is cut. Each case runs itself again as a child on an X
// display of its own size; the child works the windows and prints what is
// wrong. And the built program on a laptop's screen, worked through X events:
// the main window given its normal size keeps its title bar on the screen,
// "Drucken" lies wholly on it. Skipped without a display.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <sstream>
#include <string>
#include <vector>

#include "app/actions/main_actions.h"
#include "app/catalog/catalog_frame.h"
#include "app/catalog/image_browser.h"
#include "app/filters/filter_catalogue.h"
#include "app/filters/filter_dialog.h"
#include "app/main/main_form.h"
#include "command_fixture.h"
#include "components/speedbar/speed_bar.h"
#include "platform/ui/actions.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/form_scaling.h"
#include "platform/ui/forms.h"
#include "platform/ui/page_control.h"
#include "platform/ui/peer.h"
#include "platform/ui/std_controls.h"
#include "support/display_session.h"
#include "support/outside_tools.h"
#include "support/own_display.h"
#include "support/temp_files.h"
#include "support/window_manager.h"

// Qt last: its keywords would clash with names of the program.
#include <QtGui/QFontMetrics>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QWidget>

namespace kv {
namespace {

// The screen's available area as the window manager publishes it.
test::TFrameRect FitWorkArea(const std::string& Display) {
  test::TFrameRect r;
  const std::string s = test::RunCapture("DISPLAY=" + Display + " xprop -root _NET_WORKAREA 2>/dev/null");
  const size_t eq = s.find(" = ");
  if (eq == std::string::npos || std::sscanf(s.c_str() + eq + 3, "%d, %d, %d, %d", &r.X, &r.Y, &r.Width, &r.Height) != 4)
    return test::TFrameRect{};
  return r;
}

bool FitInside(const test::TFrameRect& Inner, const test::TFrameRect& Outer) {
  return Inner.X >= Outer.X && Inner.Y >= Outer.Y && Inner.X + Inner.Width <= Outer.X + Outer.Width &&
         Inner.Y + Inner.Height <= Outer.Y + Outer.Height;
}

std::string FitText(const test::TFrameRect& R) {
  return std::to_string(R.Width) + " x " + std::to_string(R.Height) + " at " + std::to_string(R.X) + "," +
         std::to_string(R.Y);
}

// Shows each form it is handed (modal dialogs are shown as such windows are,
// and answered with Cancel), waits for the window manager to frame it and
// checks its frame against the available area and its texts against their
// controls.
class TShowingInspector : public TDialogService {
 public:
  explicit TShowingInspector(std::string Display) : FDisplay(std::move(Display)), FArea(FitWorkArea(FDisplay)) {}
  std::vector<std::string> Problems;
  std::set<const TCustomForm*> Seen;
  std::string Via;

  void Inspect(TCustomForm& F) {
    if (!Seen.insert(&F).second || F.BorderStyle() == bsNone) return;
    const bool wasShown = F.Visible();
    if (!wasShown) F.Show();
    const std::string name = (F.Name().empty() ? std::string("form") : F.Name()) + " \"" + F.Caption() + "\"";
    if (F.FormStyle() == fsMDIChild) {
      // Inside the main window: no frame of the window manager's to check.
      Pump();
      Walk(F, name);
      Shoot();
      return;
    }
    const std::string id = std::to_string(F.Peer()->Widget()->winId());
    // Framed, and where it stays: the placement may take one more step.
    test::TFrameRect frame, last;
    int still = 0;
    for (int i = 0; i < 120 && still < 3; ++i) {
      for (int k = 0; k < 3; ++k) Application->ProcessMessages();
      ::usleep(25000);
      frame = test::FrameRect(FDisplay, id);
      still = frame.Width > 0 && frame.X == last.X && frame.Y == last.Y && frame.Width == last.Width &&
                      frame.Height == last.Height
                  ? still + 1
                  : 0;
      last = frame;
    }
    std::printf("@window %s (%s): %s\n", name.c_str(), Via.c_str(), FitText(frame).c_str());
    std::fflush(stdout);
    if (frame.Width == 0) Problems.push_back(Via + ": " + name + " was never framed");
    else if (!FitInside(frame, FArea))
      Problems.push_back(Via + ": " + name + " is " + FitText(frame) + ", off the available " + FitText(FArea));
    Walk(F, name);
    if (!wasShown) Shoot();
    if (!wasShown) F.Hide();
  }

  // The texts of a shown window's controls (the main window's bars).
  void InspectControls(TWinControl& Parent, const std::string& Name) {
    Pump();
    Walk(Parent, Name);
    Shoot();
  }

  TModalResult MessageDlg(const TDialogRequest&) override { return mrCancel; }
  int32_t MessageBox(const TDialogRequest&) override { return IDCANCEL; }
  bool InputQuery(const TDialogRequest&, std::string&) override { return false; }
  TModalResult RunModal(TCustomForm& Form) override {
    Inspect(Form);
    return mrCancel;
  }

 private:
  void Pump() {
    for (int i = 0; i < 10; ++i) {
      Application->ProcessMessages();
      ::usleep(20000);
    }
  }
  void Shoot() {
    if (const std::string shot = test::OutputPath("fit_" + Via + ".png"); !shot.empty())
      [[maybe_unused]] const int rc = test::Run("DISPLAY=" + FDisplay + " import -window root '" + shot + "' 2>/dev/null");
  }
  void Walk(TWinControl& Parent, const std::string& Path) {
    for (int32_t i = 0; i < Parent.ControlCount(); ++i) {
      TControl* c = Parent.Controls(i);
      if (!c->Visible()) continue;
      const std::string where = Path + "." + (c->Name().empty() ? std::string("?") : c->Name());
      if (const int32_t need = TextFitWidth(*c); need > c->Width())
        Problems.push_back(Via + ": " + where + " is " + std::to_string(c->Width()) + " wide for \"" + c->Caption() +
                           "\", which needs " + std::to_string(need));
      // A tab row shows every tab whole, none scrolled out of view.
      if (auto* pages = dynamic_cast<TPageControl*>(c); pages && pages->Peer())
        if (auto* bar = pages->Peer()->Widget()->findChild<QTabBar*>(); bar && bar->isVisible())
          if (bar->sizeHint().width() > bar->width())
            Problems.push_back(Via + ": the tabs of " + where + " need " + std::to_string(bar->sizeHint().width()) +
                               " of " + std::to_string(bar->width()));
      if (auto* w = dynamic_cast<TWinControl*>(c)) Walk(*w, where);
    }
  }
  std::string FDisplay;
  test::TFrameRect FArea;
};

struct TFitCase {
  int Width, Height, Dpi;
};

class DesktopFit : public test::CommandTest, public ::testing::WithParamInterface<TFitCase> {
 protected:
  static bool InChild() {
    const char* c = std::getenv("KV_DESKTOP_FIT_CHILD");
    return c && *c;
  }
};

TEST_P(DesktopFit, EveryWindowLiesOnTheScreenWithItsTextsWhole) {
  const ::testing::TestInfo* me = ::testing::UnitTest::GetInstance()->current_test_info();
  if (!InChild()) {
    const char* display = std::getenv("KV_TEST_DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no test display (KV_TEST_DISPLAY is not set)";
    if (!test::HaveTool("xprop") || !test::HaveTool("xwininfo")) GTEST_SKIP() << "xprop or xwininfo missing";
    const TFitCase c = GetParam();
    test::TOwnXDisplay own(c.Width, c.Height);
    if (own.Name().empty()) GTEST_SKIP() << "no X server of our own (Xvfb)";
    const std::string out =
        test::RunThisTestOnDisplay(own.Name(), std::string(me->test_suite_name()) + "." + me->name(),
                                   "KV_DESKTOP_FIT_CHILD=1 QT_FONT_DPI=" + std::to_string(c.Dpi));
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
    return;
  }
  const std::string display = std::getenv("DISPLAY");
  UseDesktopFormScale();  // as the program does at start
  TShowingInspector inspector(display);
  TDialogService* previous = SetDialogService(&inspector);
  // The walk of every dialog: the actions that open a window of their own.
  OpenEveryDialog(inspector.Via, [&](TCustomForm& F) { inspector.Inspect(F); });
  // A filter's own dialog: "Bild" › "Drehen" › "Winkel angeben...".
  inspector.Via = "Rotate";
  if (tfilteritem* rotate = ImageCatalogue().FindKeyword("Rotate")) {
    ShowFilterDialog(*Form, ImageCatalogue(), rotate);
    Pump();
  } else {
    ADD_FAILURE() << "no filter Rotate";
  }
  // The windows inside the main window are scaled as any other: the welcome window.
  inspector.Via = "Willkommen";
  Form->Willkommen1Click(Form.get());
  if (auto* welcome = dynamic_cast<TCustomForm*>(Form->FindComponent("infoform"))) inspector.Inspect(*welcome);
  else ADD_FAILURE() << "no welcome window";
  // The object bar's buttons without a picture ("Abgerundetes Rechteck"), as
  // a new user's layout shows them, are as wide as their captions show.
  inspector.Via = "Objektleiste";
  TSpeedBar& bar = *Form->imagespeedbar;
  if (bar.SectionCount() == 0) Form->mainmenu_to_speedbar(&bar);  // as the program's start builds it
  std::vector<TSpeedbarButton*> tools;
  for (const std::string& name : DrawingToolActionNames())
    if (TSpeedItem* item = bar.FindItemByName("Bearbeiten1" + name + "1")) {
      item->SetVisible(true);
      tools.push_back(item->Button());
    } else {
      ADD_FAILURE() << "no button for " << name;
    }
  Form->SpeedBar1PosChanged(&bar);  // text buttons take their captions' width
  int32_t left = 3;
  for (TSpeedbarButton* b : tools) {
    b->SetBounds(left, 3, b->Width(), b->Height());
    left += b->Width() + 2;
  }
  Form->SpeedBar1PosChanged(&bar);  // in rows on the window's width
  inspector.InspectControls(bar, bar.Name());
  // The browser's picture captions grow with the window's texts: a line of
  // them is nearly as high as a line of the window's own font.
  inspector.Via = "Browser";
  {
    Tbrowserform& browser = ShowImageBrowser(*Form);
    Pump();
    const int text = QFontMetrics(browser.Peer()->Widget()->font()).height();
    const int32_t line = browser.BrowserFrame1->catalogframe1->InfoLineHeight();
    EXPECT_GE(line * 20, text * 17) << "caption lines of " << line << " pixels beside text lines of " << text;
    browser.Hide();
  }
  SetDialogService(previous);
  SetFormScale(1);
  std::ostringstream all;
  for (const std::string& p : inspector.Problems) all << "\n  " << p;
  const char* dpi = std::getenv("QT_FONT_DPI");
  EXPECT_TRUE(inspector.Problems.empty()) << "at QT_FONT_DPI " << (dpi ? dpi : "-") << " on " << display << ", "
                                          << inspector.Problems.size() << " problems:" << all.str();
  EXPECT_GE(inspector.Seen.size(), 11u);
}

INSTANTIATE_TEST_SUITE_P(Screens, DesktopFit,
                         ::testing::Values(TFitCase{1366, 768, 96}, TFitCase{1366, 768, 144},
                                           TFitCase{1366, 768, 192}, TFitCase{1280, 1024, 96},
                                           TFitCase{1280, 1024, 144}, TFitCase{1280, 1024, 192},
                                           TFitCase{1920, 1080, 96}, TFitCase{1920, 1080, 144},
                                           TFitCase{1920, 1080, 192}),
                         [](const ::testing::TestParamInfo<TFitCase>& I) {
                           return std::to_string(I.param.Width) + "x" + std::to_string(I.param.Height) + "_at_" +
                                  std::to_string(I.param.Dpi);
                         });

// A window mapped maximised (the main window at a new user's start) lays out
// at once at the size the window manager then gives it: the first image
// window, sized to the frame's area before the window manager's answer came
// or after, comes out the same either way. Its normal size stays for the
// window manager's un-maximise.
TEST(DesktopFitMaximised, LaysOutAtItsMaximisedSizeBeforeTheWindowManagerAnswers) {
  if (const char* child = std::getenv("KV_DESKTOP_FIT_CHILD"); child && *child) {
    TForm form(nullptr);
    form.SetCaption("Kv Maximiert");
    form.SetBounds(0, 0, 640, 470);
    form.SetWindowState(wsMaximized);
    form.Show();
    std::printf("@at once %d %d\n", form.ClientWidth(), form.ClientHeight());
    for (int i = 0; i < 40; ++i) {
      Application->ProcessMessages();
      ::usleep(25000);
    }
    std::printf("@answered %d %d\n", form.ClientWidth(), form.ClientHeight());
    const TRect normal = form.NormalBoundsRect();
    std::printf("@normal %d %d\n", normal.Width(), normal.Height());
    // Shown normal first and maximised by the program after, as the main
    // window is at a start: at once at the maximised size too.
    TForm later(nullptr);
    later.SetCaption("Kv Spaeter maximiert");
    later.SetBounds(0, 0, 640, 470);
    later.Show();
    for (int i = 0; i < 20; ++i) {
      Application->ProcessMessages();
      ::usleep(25000);
    }
    later.SetWindowState(wsMaximized);
    std::printf("@later at once %d %d\n", later.ClientWidth(), later.ClientHeight());
    std::fflush(stdout);
    return;
  }
  const char* display = std::getenv("KV_TEST_DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no test display (KV_TEST_DISPLAY is not set)";
  test::TOwnXDisplay own(1366, 768);
  if (own.Name().empty()) GTEST_SKIP() << "no X server of our own (Xvfb)";
  const std::string out = test::RunThisTestOnDisplay(
      own.Name(), "DesktopFitMaximised.LaysOutAtItsMaximisedSizeBeforeTheWindowManagerAnswers", "KV_DESKTOP_FIT_CHILD=1");
  int w0 = 0, h0 = 0, w1 = 0, h1 = 0, nw = 0, nh = 0;
  const size_t a = out.find("@at once "), b = out.find("@answered "), n = out.find("@normal ");
  ASSERT_TRUE(a != std::string::npos && b != std::string::npos && n != std::string::npos) << out;
  std::sscanf(out.c_str() + a, "@at once %d %d", &w0, &h0);
  std::sscanf(out.c_str() + b, "@answered %d %d", &w1, &h1);
  std::sscanf(out.c_str() + n, "@normal %d %d", &nw, &nh);
  // The window manager's maximised window fills the screen but for its title bar.
  EXPECT_GT(w1, 1300);
  EXPECT_GT(h1, 680);
  EXPECT_NEAR(w0, w1, w1 * 0.02) << out;
  EXPECT_NEAR(h0, h1, h1 * 0.06) << out;
  EXPECT_EQ(nw, 640) << out;
  EXPECT_EQ(nh, 470) << out;
  int lw = 0, lh = 0;
  const size_t l = out.find("@later at once ");
  ASSERT_NE(l, std::string::npos) << out;
  std::sscanf(out.c_str() + l, "@later at once %d %d", &lw, &lh);
  EXPECT_NEAR(lw, w1, w1 * 0.02) << out;
  EXPECT_NEAR(lh, h1, h1 * 0.06) << out;
}

#ifdef KV_PROGRAM_DIR

class DesktopFitProgram : public test::TDisplaySessionTest {
 protected:
  void Shot(const std::string& Name) {
    if (const std::string p = test::OutputPath(Name); !p.empty())
      [[maybe_unused]] const int rc = test::Run("DISPLAY=" + Display + " import -window root '" + p + "' 2>/dev/null");
  }
  // The frame of a window once the window manager has framed and placed it.
  test::TFrameRect SettledFrame(const std::string& Window) {
    test::TFrameRect frame, last;
    int still = 0;
    WaitFor(
        [&] {
          frame = test::FrameRect(Display, Window);
          still = frame.Width > 0 && frame.X == last.X && frame.Y == last.Y && frame.Width == last.Width &&
                          frame.Height == last.Height
                      ? still + 1
                      : 0;
          last = frame;
          return still >= 4;
        },
        10000);
    return frame;
  }
};

// On a laptop's 1366 x 768 screen: the main window, given its normal size by
// the window manager, has its title bar on the screen (its designed place
// put the client area at the corner), and "Drucken" (Ctrl+P, 1125 x 900 at
// the desktop font) lies wholly on the screen with its buttons.
TEST_F(DesktopFitProgram, MainWindowAndPrintDialogLieOnALaptopScreen) {
  test::TOwnXDisplay own(1366, 768);
  if (own.Name().empty()) GTEST_SKIP() << "no X server of our own (Xvfb)";
  Display = own.Name();
  std::string ppm = "P6\n400 300\n255\n";
  for (int i = 0; i < 400 * 300; ++i) ppm += std::string("\x60\x90\xC0", 3);
  test::WriteText(Dir + "bild.ppm", ppm);
  test::WriteText(Dir + "quit.atp", "QUIT\r\n");
  const pid_t editor = StartCommand(std::string(KV_PROGRAM_DIR) + "kavrelin " + Dir + "bild.ppm", Dir + "editor.log");
  ASSERT_GT(editor, 0);
  const std::string main = WaitWindow("^Kavrelin$", editor);
  ASSERT_FALSE(main.empty()) << test::ReadText(Dir + "editor.log");
  const test::TFrameRect area = FitWorkArea(Display);
  ASSERT_GT(area.Width, 0);

  ASSERT_TRUE(WaitFor([&] { return test::NetWmMaximized(Display, main); }, 10000)) << test::NetWmState(Display, main);
  ASSERT_TRUE(test::RequestNetWmState(Display, main, false, "_NET_WM_STATE_MAXIMIZED_VERT",
                                      "_NET_WM_STATE_MAXIMIZED_HORZ"));
  ASSERT_TRUE(WaitFor([&] { return !test::NetWmMaximized(Display, main); }, 10000));
  const test::TFrameRect normal = SettledFrame(main);
  Shot("fit_main_unmaximised.png");
  EXPECT_TRUE(FitInside(normal, area)) << "the main window's frame is " << FitText(normal);

  std::string print;
  for (int attempt = 0; attempt < 5 && print.empty(); ++attempt) {
    Xdo("windowactivate --sync " + main);
    Xdo("key --clearmodifiers ctrl+p");
    print = WaitWindow("^Drucken$", editor, 5000);
  }
  ASSERT_FALSE(print.empty()) << test::ReadText(Dir + "editor.log");
  const test::TFrameRect dialog = SettledFrame(print);
  Shot("fit_print_dialog.png");
  EXPECT_TRUE(FitInside(dialog, area)) << "\"Drucken\" is " << FitText(dialog) << " on " << FitText(area);
  Xdo("windowactivate --sync " + print);
  Xdo("key --clearmodifiers Escape");
  EXPECT_TRUE(WaitFor([&] { return test::StackingPlace(Display, print) < 0; }, 10000));

  const pid_t second = StartCommand(std::string(KV_PROGRAM_DIR) + "kavrelin quit.atp", Dir + "second.log");
  EXPECT_EQ(WaitExit(second, 60000), std::optional<int>(0));
  EXPECT_EQ(WaitExit(editor, 60000), std::optional<int>(0)) << test::ReadText(Dir + "editor.log");
}

// Escape typed (a tap through X: pressed and let go at once) while a long
// plug-in filter runs stops it, and the picture stays as it was: the abort
// test polls while the messages run, so both halves of the tap arrive
// between two polls.
class DesktopEscape : public DesktopFitProgram {};

TEST_F(DesktopEscape, EscapeStopsALongPluginFilterAndKeepsThePicture) {
  // The test plug-ins are built for the sanitizer build's program only.
  if (const char* other = std::getenv("KV_TEST_PROGRAM_DIR"); other && *other)
    GTEST_SKIP() << "the test plug-ins load into the sanitizer build's program only";
  if (!test::HaveTool("compare")) GTEST_SKIP() << "ImageMagick missing";
  std::string ppm = "P6\n1200 900\n255\n";
  for (int i = 0; i < 1200 * 900; ++i) ppm += char(i % 251), ppm += char(i % 13 * 19), ppm += char(200);
  test::WriteText(Dir + "bild.ppm", ppm);
  test::WriteText(Dir + "slow.atp", "RUNPLUGIN FileName=\"" + std::string(KV_TEST_PLUGIN_DIR) + "/slow.8bf\"\r\n");
  test::WriteText(Dir + "save.atp", "SAVEAS FileName=\"" + Dir + "danach.png\"\r\n");
  test::WriteText(Dir + "quit.atp", "QUIT\r\n");
  const pid_t editor = StartCommand(std::string(KV_PROGRAM_DIR) + "kavrelin " + Dir + "bild.ppm", Dir + "editor.log");
  ASSERT_GT(editor, 0);
  const std::string main = WaitWindow("^Kavrelin$", editor);
  ASSERT_FALSE(main.empty()) << test::ReadText(Dir + "editor.log");
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // the picture opened
  const pid_t slow = StartCommand(std::string(KV_PROGRAM_DIR) + "kavrelin slow.atp", Dir + "slow.log");
  EXPECT_EQ(WaitExit(slow, 60000), std::optional<int>(0)) << test::ReadText(Dir + "slow.log");
  // The filter runs for 30 seconds unless stopped; the save waits behind it.
  const uint64_t start = test::NowMs();
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  Shot("fit_slow_filter.png");
  Xdo("windowactivate --sync " + main);
  Xdo("key --clearmodifiers Escape");
  const pid_t save = StartCommand(std::string(KV_PROGRAM_DIR) + "kavrelin save.atp", Dir + "save.log");
  EXPECT_EQ(WaitExit(save, 60000), std::optional<int>(0)) << test::ReadText(Dir + "save.log");
  EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(Dir + "danach.png"); }, 60000));
  const uint64_t took = test::NowMs() - start;
  EXPECT_LT(took, 20000u) << "Escape did not stop the filter";
  // The picture as it was: ImageMagick finds no pixel changed.
  const std::string changed = test::RunCapture("compare -metric AE " + Dir + "bild.ppm " + Dir + "danach.png null: 2>&1");
  EXPECT_EQ(changed.substr(0, changed.find_first_of(" \n")), "0") << changed;
  const pid_t second = StartCommand(std::string(KV_PROGRAM_DIR) + "kavrelin quit.atp", Dir + "second.log");
  EXPECT_EQ(WaitExit(second, 60000), std::optional<int>(0));
  EXPECT_EQ(WaitExit(editor, 60000), std::optional<int>(0)) << test::ReadText(Dir + "editor.log");
}

#endif  // KV_PROGRAM_DIR

}  // namespace
}  // namespace kv
