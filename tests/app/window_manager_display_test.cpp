// The built program's windows under a window manager (KV_TEST_DISPLAY: Xvfb
// with openbox), as a user meets them: the main window given back its normal
// size by the window manager, the tool windows that stay on top giving way to
// a modal dialog, and a window stored at one desktop font shown at another.
// Skipped without a display.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/tools/tool_files.h"
#include "platform/graphics/bitmap.h"
#include "platform/ui/form_scaling.h"
#include "support/bitmap_patterns.h"
#include "support/display_session.h"
#include "support/outside_tools.h"
#include "support/temp_files.h"
#include "support/window_manager.h"

#ifdef KV_PROGRAM_DIR

namespace kv {
namespace {

class WindowManagerDisplay : public test::TDisplaySessionTest {
 protected:
  // The editor started in a new home (on the files Args names), and its main
  // window once shown.
  pid_t StartEditor(std::string& Main, const std::string& Args = "") {
    test::WriteText(Dir + "quit.atp", "QUIT\r\n");
    const pid_t editor = StartCommand(std::string(KV_PROGRAM_DIR) + "kavrelin" + Args, Dir + "editor.log");
    Main = editor > 0 ? WaitWindow("^Kavrelin$", editor) : std::string();
    return editor;
  }
  // A second start with the quit batch ends the editor, cleanly.
  void QuitEditor(pid_t Editor) {
    const pid_t second = StartCommand(std::string(KV_PROGRAM_DIR) + "kavrelin quit.atp", Dir + "second.log");
    ASSERT_EQ(WaitExit(second, 60000), std::optional<int>(0));
    EXPECT_EQ(WaitExit(Editor, 60000), std::optional<int>(0)) << test::ReadText(Dir + "editor.log");
  }
  void Shot(const std::string& Name) {
    if (test::HaveTool("import")) test::Run("DISPLAY=" + Display + " import -window root /tmp/" + Name + " 2>/dev/null");
  }
  // The editor started in a new home with its main window shown.
  void StartShown(pid_t& Editor, std::string& Main, const std::string& Args = "") {
    Editor = StartEditor(Main, Args);
    ASSERT_GT(Editor, 0);
    ASSERT_FALSE(Main.empty()) << test::ReadText(Dir + "editor.log");
  }
  // The main window, maximised as it starts, given its normal size by the
  // window manager (its restore button).
  void UnmaximiseByTheWindowManager(const std::string& Main) {
    ASSERT_TRUE(WaitFor([&] { return test::NetWmMaximized(Display, Main); }, 10000)) << test::NetWmState(Display, Main);
    ASSERT_TRUE(test::RequestNetWmState(Display, Main, false, "_NET_WM_STATE_MAXIMIZED_VERT",
                                        "_NET_WM_STATE_MAXIMIZED_HORZ"));
    ASSERT_TRUE(WaitFor([&] { return !test::NetWmMaximized(Display, Main); }, 10000));
  }
  // The editor started in a new home, its main window maximised as it
  // starts, and that window's frame.
  void StartMaximised(pid_t& Editor, std::string& Main, test::TFrameRect& Whole) {
    ASSERT_NO_FATAL_FAILURE(StartShown(Editor, Main));
    ASSERT_TRUE(WaitFor([&] { return test::NetWmMaximized(Display, Main); }, 10000)) << test::NetWmState(Display, Main);
    ASSERT_TRUE(WaitFor([&] { return test::FrameRect(Display, Main).Width > 0; }, 10000));
    Whole = test::FrameRect(Display, Main);
  }
  // The main window's frame comes back well below the maximised one's.
  void ComesBackSmaller(const std::string& Main, const test::TFrameRect& Whole) {
    test::TFrameRect normal;
    EXPECT_TRUE(WaitFor(
        [&] {
          normal = test::FrameRect(Display, Main);
          return normal.Width > 0 && normal.Width < Whole.Width - 100 && normal.Height < Whole.Height - 100;
        },
        10000))
        << normal.Width << " x " << normal.Height << " of " << Whole.Width << " x " << Whole.Height;
  }
  // Whether Upper comes to stand above Lower in the stacking order.
  bool ComesAbove(const std::string& Upper, const std::string& Lower) {
    return WaitFor([&] { return test::StackingPlace(Display, Upper) > test::StackingPlace(Display, Lower); }, 5000);
  }
  // Opens a window by the main window's menu keys (pressed again while the
  // welcome window still settles); its id, empty when it did not show.
  std::string ByMenu(const std::string& Main, pid_t Editor, const std::string& Menu, const std::string& Keys,
                     const std::string& Title) {
    std::string id;
    for (int attempt = 0; attempt < 5 && id.empty(); ++attempt) {
      Xdo("windowfocus --sync " + Main);
      Xdo("key --clearmodifiers " + Menu);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      Xdo("key --clearmodifiers " + Keys);
      id = WaitWindow(Title, Editor, 5000);
    }
    return id;
  }
};

// A new user's main window starts maximised; un-maximised by the window
// manager (its restore button) it stays so, and the stored state says so.
TEST_F(WindowManagerDisplay, MainWindowRestoredByTheWindowManagerStaysRestored) {
  std::string main;
  pid_t editor = 0;
  ASSERT_NO_FATAL_FAILURE(StartShown(editor, main));
  ASSERT_NO_FATAL_FAILURE(UnmaximiseByTheWindowManager(main));
  // The program took it back at once when it did: a second is plenty.
  EXPECT_FALSE(WaitFor([&] { return test::NetWmMaximized(Display, main); }, 1000)) << test::NetWmState(Display, main);
  Shot("kv_restored_main.png");
  QuitEditor(editor);
  // "ShowCmd" of the main window's placement: 1, shown normal (3 would be maximised).
  const std::string hive = test::ReadText(Dir + "config/kavrelin/HKEY_CURRENT_USER.reg");
  const size_t section = hive.find("\\Tform1]");
  ASSERT_NE(section, std::string::npos) << hive;
  const size_t show = hive.find("\"ShowCmd\"=", section);
  ASSERT_NE(show, std::string::npos) << hive;
  EXPECT_EQ(hive.substr(show, hive.find('\n', show) - show), "\"ShowCmd\"=\"1\"");
}

// An image window's title bar shows the program's icon: Qt's own (a green
// square saying "Qt") stood there for good once a window had been painted
// before the program's icon came.
TEST_F(WindowManagerDisplay, ImageWindowTitleShowsTheProgramIcon) {
  if (!test::HaveTool("import")) GTEST_SKIP() << "ImageMagick missing";
  // A picture of one colour the title bar has none of, wide enough for the
  // title bar to hold its title beside the icon.
  std::string ppm = "P6\n400 60\n255\n";
  for (int i = 0; i < 400 * 60; ++i) ppm += std::string("\x80\x80\x80", 3);
  test::WriteText(Dir + "grey.ppm", ppm);
  std::string main;
  pid_t editor = 0;
  ASSERT_NO_FATAL_FAILURE(StartShown(editor, main, " " + Dir + "grey.ppm"));
  const std::string shot = Dir + "screen.png";
  const auto counts = [&](const std::string& Colour) {
    const std::string n = test::RunCapture("convert " + shot + " -fill black +opaque '" + Colour +
                                           "' -fill white -opaque '" + Colour +
                                           "' -format '%[fx:int(mean*w*h+0.5)]' info: 2>/dev/null");
    return n.empty() ? 0 : std::atoi(n.c_str());
  };
  // The picture shown, and the program's icon come in its title bar (it
  // follows the start's paints, within a second or two).
  const bool shown = WaitFor(
      [&] {
        if (test::Run("DISPLAY=" + Display + " import -window root " + shot + " 2>/dev/null") != 0) return false;
        return counts("#808080") > 400 * 60 / 2 && counts("#41CD52") == 0;
      },
      10000);
  Shot("kv_image_window_title.png");
  EXPECT_TRUE(shown) << "Qt's icon pixels: " << counts("#41CD52") << ", picture pixels: " << counts("#808080");
  QuitEditor(editor);
}

// The colour of one pixel of a picture, as ImageMagick reads it.
std::string PixelAt(const std::string& File, int X, int Y) {
  return test::RunCapture("convert " + File + " -format '%[pixel:p{" + std::to_string(X) + "," + std::to_string(Y) +
                          "}]' info: 2>/dev/null");
}

// "Datei" › "Einlesen" › "Webcam ...": without a picture the keys pass over
// the items that need one; "Webcam ..." is the sixth of its submenu.
const std::string VideoMenuKeys = "Down Down Down Right Down Down Down Down Down Return";

// A value the settings file holds in a section of the program's storage.
std::string StoredValue(const std::string& Hive, const std::string& Section, const std::string& Name) {
  const size_t section = Hive.find("\\" + Section + "]");
  const size_t end = section == std::string::npos ? section : Hive.find("\n[", section);
  const size_t at = section == std::string::npos ? section : Hive.find("\"" + Name + "\"=\"", section);
  if (at == std::string::npos || at > end) return "";
  const size_t from = at + Name.size() + 4;
  return Hive.substr(from, Hive.find('"', from) - from);
}

// A value of the main window's stored placement.
std::string MainPlacement(const std::string& Hive, const std::string& Name) { return StoredValue(Hive, "Tform1", Name); }

// The width and height of a stored "left,top,right,bottom".
std::pair<int, int> StoredSize(const std::string& Rect) {
  int l = 0, t = 0, r = 0, b = 0;
  if (std::sscanf(Rect.c_str(), "%d,%d,%d,%d", &l, &t, &r, &b) != 4) return {0, 0};
  return {r - l, b - t};
}

// Quit maximised (as a new user's main window starts), the editor stores the
// size it has shown normal: at the next start the window manager's
// un-maximise gives the window back that size, not the screen's. Maximised by
// the window manager and quit, it stores its normal size again.
TEST_F(WindowManagerDisplay, MainWindowQuitMaximisedIsUnmaximisedAtTheNextStart) {
  std::string main;
  pid_t editor = 0;
  test::TFrameRect whole;
  ASSERT_NO_FATAL_FAILURE(StartMaximised(editor, main, whole));
  QuitEditor(editor);
  const std::string hive = Dir + "config/kavrelin/HKEY_CURRENT_USER.reg";
  EXPECT_EQ(MainPlacement(test::ReadText(hive), "ShowCmd"), "3");
  const auto [storedW, storedH] = StoredSize(MainPlacement(test::ReadText(hive), "NormPos"));
  EXPECT_GT(storedW, 0);
  EXPECT_LT(storedW, whole.Width - 100) << test::ReadText(hive);
  EXPECT_LT(storedH, whole.Height - 100) << test::ReadText(hive);

  // The second start: maximised as it was left, then un-maximised by the window manager.
  ASSERT_NO_FATAL_FAILURE(StartShown(editor, main));
  ASSERT_NO_FATAL_FAILURE(UnmaximiseByTheWindowManager(main));
  ComesBackSmaller(main, whole);
  Shot("kv_second_start_unmaximised.png");
  // Maximised by the window manager (its button), then quit.
  ASSERT_TRUE(test::RequestNetWmState(Display, main, true, "_NET_WM_STATE_MAXIMIZED_VERT",
                                      "_NET_WM_STATE_MAXIMIZED_HORZ"));
  ASSERT_TRUE(WaitFor([&] { return test::NetWmMaximized(Display, main); }, 10000));
  ASSERT_TRUE(WaitFor([&] { return test::FrameRect(Display, main).Width == whole.Width; }, 10000));
  QuitEditor(editor);
  EXPECT_EQ(MainPlacement(test::ReadText(hive), "ShowCmd"), "3");
  const auto [againW, againH] = StoredSize(MainPlacement(test::ReadText(hive), "NormPos"));
  EXPECT_LT(againW, whole.Width - 100) << test::ReadText(hive);
  EXPECT_LT(againH, whole.Height - 100) << test::ReadText(hive);
}

// A window manager may keep, as the size to come back to, the size the
// window was asked for while maximised (a request racing its maximise, as on
// a loaded machine): un-maximised, the main window still comes back to the
// size it has shown normal, not to the screen's.
TEST_F(WindowManagerDisplay, MainWindowComesBackToItsNormalSizeWhateverTheWindowManagerKept) {
  std::string main;
  pid_t editor = 0;
  test::TFrameRect whole;
  ASSERT_NO_FATAL_FAILURE(StartMaximised(editor, main, whole));
  Xdo("windowsize " + main + " " + std::to_string(whole.Width) + " " + std::to_string(whole.Height));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_NO_FATAL_FAILURE(UnmaximiseByTheWindowManager(main));
  ComesBackSmaller(main, whole);
  Shot("kv_unmaximised_despite_the_window_manager.png");
  QuitEditor(editor);
}

// Resized again and again faster than it paints (a user dragging the frame,
// sizes beyond the screen among them), the main window gets a new screen
// buffer at each size while the last one is still being brought in beside:
// each is let go only once the helper is done with it, the window is painted
// whole at its last size, and the editor ends cleanly.
TEST_F(WindowManagerDisplay, MainWindowResizedFasterThanItPaintsEndsCleanly) {
  const std::string picture = Dir + "ramp.ppm";
  std::string ppm = "P6\n640 480\n255\n";
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) ppm += {char(x / 3), char(y / 2), char((x + y) / 5)};
  test::WriteText(picture, ppm);
  std::string main;
  pid_t editor = 0;
  ASSERT_NO_FATAL_FAILURE(StartShown(editor, main, " " + picture));
  ASSERT_NO_FATAL_FAILURE(UnmaximiseByTheWindowManager(main));
  for (int round = 0; round < 3; ++round) {
    std::string sizes;
    for (const auto& [w, h] : {std::pair{1600, 1300}, std::pair{300, 200}, std::pair{1279, 1000}, std::pair{700, 900},
                               std::pair{2000, 400}, std::pair{1024, 768}, std::pair{500, 1500}, std::pair{900, 650},
                               std::pair{700, 500}, std::pair{1020, 780}})
      sizes += " windowsize " + main + " " + std::to_string(w) + " " + std::to_string(h);
    Xdo(sizes.substr(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(round * 5));
  }
  // Painted whole at its last size, Qt's own menu bar too: its top rows hold
  // (next to) no black, the colour of a new buffer nothing was painted into.
  if (test::HaveTool("import")) {
    const std::string shot = Dir + "resized.png";
    int black = -1;
    const bool painted = WaitFor(
        [&] {
          if (test::Run("DISPLAY=" + Display + " import -window " + main + " -crop 1000x24+0+0 +repage " + shot +
                        " 2>/dev/null") != 0)
            return false;
          const std::string n = test::RunCapture("convert " + shot +
                                                 " -fill white +opaque black -format '%[fx:int((1-mean)*w*h+0.5)]' "
                                                 "info: 2>/dev/null");
          black = n.empty() ? -1 : std::atoi(n.c_str());
          return black >= 0 && black < 1000 * 24 / 20;
        },
        5000);
    Shot("kv_resized_main.png");
    EXPECT_TRUE(painted) << black << " black pixels in the top rows";
  }
  QuitEditor(editor);
}

// A modal dialog opened while the drawing window ("Zeichnen", the main
// window's tool window, kept above it) is shown comes above it; once the
// dialog is gone the drawing window is above the main window still.
TEST_F(WindowManagerDisplay, ModalDialogComesAboveTheDrawingWindow) {
  std::string main;
  pid_t editor = 0;
  ASSERT_NO_FATAL_FAILURE(StartShown(editor, main));
  // "Ansicht" › "Zeichnen Fenster"
  const std::string drawing = ByMenu(main, editor, "alt+a", "Down Down Down Down Down Return", "^Zeichnen$");
  ASSERT_FALSE(drawing.empty()) << test::ReadText(Dir + "editor.log");
  EXPECT_TRUE(ComesAbove(drawing, main));
  // "Hilfe" › "Über das Programm...", the menu's last item: a modal form.
  const std::string about = ByMenu(main, editor, "alt+h", "Up Return", "^Über das Programm$");
  ASSERT_FALSE(about.empty()) << test::ReadText(Dir + "editor.log");
  EXPECT_TRUE(ComesAbove(about, drawing))
      << "the drawing window covers the dialog";
  Shot("kv_modal_over_drawing.png");
  Xdo("windowfocus --sync " + about);
  Xdo("key --clearmodifiers Escape");
  ASSERT_TRUE(WaitFor([&] { return test::StackingPlace(Display, about) < 0; }, 10000));
  // The main window clicked: its tool window stays above it.
  Xdo("windowactivate --sync " + main);
  EXPECT_TRUE(ComesAbove(drawing, main))
      << "the drawing window went below the main window";
  QuitEditor(editor);
}

// The drawing window is the main window's tool window, not one above all the
// program's windows: the Video window (the webcam's), opened centred after
// it, is not covered by it, also not once the main window was clicked; and
// its two preview panes show their background to the corner.
TEST_F(WindowManagerDisplay, DrawingWindowLeavesTheVideoWindowUncovered) {
  std::string main;
  pid_t editor = 0;
  ASSERT_NO_FATAL_FAILURE(StartShown(editor, main));
  const std::string drawing = ByMenu(main, editor, "alt+a", "Down Down Down Down Down Return", "^Zeichnen$");
  ASSERT_FALSE(drawing.empty()) << test::ReadText(Dir + "editor.log");
  // "Datei" › "Einlesen" › "Webcam ..."
  const std::string video = ByMenu(main, editor, "alt+d", VideoMenuKeys, "^Video$");
  ASSERT_FALSE(video.empty()) << test::ReadText(Dir + "editor.log");
  EXPECT_TRUE(ComesAbove(video, drawing))
      << "the drawing window covers the Video window";
  Xdo("windowactivate --sync " + main);
  Xdo("windowactivate --sync " + video);
  EXPECT_TRUE(ComesAbove(video, drawing))
      << "the drawing window covers the Video window";
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Shot("kv_video_and_drawing.png");
  // The preview panes (designed at 8,8 and 8,230) at their top-left corner
  // and further in: the same colour, no square of another.
  const std::string panes = "/tmp/kv_video_panes_" + std::to_string(::getpid()) + ".png";
  test::Run("DISPLAY=" + Display + " import -window " + video + " " + panes + " 2>/dev/null");
  const double scale = DesktopFontScale();  // the window is laid out at the desktop font
  for (const int top : {8, 230}) {
    SCOPED_TRACE(top);
    const int x = int(8 * scale), y = int(top * scale);
    const std::string corner = PixelAt(panes, x + 8, y + 8), inside = PixelAt(panes, x + 60, y + 60);
    EXPECT_FALSE(corner.empty());
    EXPECT_EQ(corner, inside);
  }
  std::remove(panes.c_str());
  QuitEditor(editor);
}

// A pixel that draws a line or a glyph, not a face or a highlight.
bool Dark(const TBitmap& B, int32_t X, int32_t Y, int Below = 140) {
  const TBGRPixel p = static_cast<const TBGRPixel*>(B.ScanLine(Y))[X];
  return (p.r * 3 + p.g * 6 + p.b) / 10 < Below;
}

// The fill-pattern bar of the drawing window as its grab shows it: the middle
// row of its first glyph (the filled square), and the dark runs (the buttons'
// edges) in a row between that glyph and the buttons' bottom, each as the x of
// its middle. Row stays -1 when no filled square shows.
struct TBarLook {
  int32_t Row = -1;
  std::vector<int32_t> Edges;
};
TBarLook LookAtFillBar(const TBitmap& B, double Scale) {
  TBarLook look;
  const int32_t side = int32_t(4 * Scale);  // the filled square is larger than any stroke
  for (int32_t y = 0; y + side < B.Height() / 2 && look.Row < 0; ++y)
    for (int32_t x = 0, run = 0; x < B.Width() / 3; ++x) {
      run = Dark(B, x, y, 80) ? run + 1 : 0;
      if (run < side) continue;
      bool solid = true;
      for (int32_t dy = 1; dy < side && solid; ++dy)
        for (int32_t dx = 0; dx < side && solid; ++dx) solid = Dark(B, x - dx, y + dy, 80);
      if (!solid) continue;
      int32_t bottom = y;
      while (bottom + 1 < B.Height() && Dark(B, x, bottom + 1, 80)) ++bottom;
      look.Row = (y + bottom) / 2;
      break;
    }
  if (look.Row < 0) return look;
  const int32_t row = std::min(B.Height() - 1, look.Row + int32_t(9 * Scale));
  for (int32_t x = 0; x < B.Width(); ++x) {
    if (!Dark(B, x, row)) continue;
    int32_t end = x;
    while (end + 1 < B.Width() && (Dark(B, end + 1, row) || (end + 2 < B.Width() && Dark(B, end + 2, row)))) ++end;
    look.Edges.push_back((x + end) / 2);
    x = end;
  }
  return look;
}

// Stored at one desktop font and shown at a larger one, the drawing window
// (sizeable, its fill-pattern bar of 32 x 28 buttons) comes back in its
// designed layout at the new font: as large as its controls have grown, and
// its buttons side by side, none over another. Stored pixels of the smaller
// font would keep the window small, a group outside it, and the grown buttons
// at their old places over each other.
TEST_F(WindowManagerDisplay, DrawingWindowStoredAtOneDesktopFontComesBackDesignedAtALargerOne) {
  if (!test::HaveTool("import")) GTEST_SKIP() << "ImageMagick missing";
  std::filesystem::create_directories(Dir + "config");
  TBitmap white(200, 150, pf24bit);
  test::FillFlat24(white, TBGRPixel{255, 255, 255});
  SaveToolPicture(Dir + "weiss.png", white);
  // A desktop whose font setting the program reads.
  ExtraEnv = "XDG_CURRENT_DESKTOP=KDE KDE_SESSION_VERSION=5";
  const auto desktopFont = [&](int Points) {
    test::WriteText(Dir + "config/kdeglobals",
                    "[General]\nfont=DejaVu Sans," + std::to_string(Points) + ",-1,5,50,0,0,0,0,0\n");
  };
  const std::string hive = Dir + "config/kavrelin/HKEY_CURRENT_USER.reg";
  const auto storedScale = [&] {
    return std::atoi(StoredValue(test::ReadText(hive), "TdrawingoptionsForm", "FontScalePercent").c_str()) / 100.0;
  };
  const std::string grab = Dir + "drawing.png";
  // The magic wand ("Bearbeiten" › "Mauszeiger", its sixth tool) shows the
  // fill page alone; the drawing window by "Ansicht" › "Zeichnen Fenster".
  const auto showFillBar = [&](const std::string& Main, pid_t Editor, double Scale, TBitmap& Shot) {
    std::string drawing;
    for (int attempt = 0; attempt < 5; ++attempt) {
      Xdo("windowfocus --sync " + Main);
      Xdo("key --clearmodifiers alt+b");
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      Xdo("key --clearmodifiers m");
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      Xdo("key --clearmodifiers Down Down Down Down Down Return");
      if (drawing.empty()) drawing = ByMenu(Main, Editor, "alt+a", "Down Down Down Down Down Return", "^Zeichnen$");
      if (drawing.empty()) continue;
      std::this_thread::sleep_for(std::chrono::milliseconds(1000));
      if (test::Run("DISPLAY=" + Display + " import -window " + drawing + " " + grab + " 2>/dev/null") != 0) continue;
      LoadToolPicture(grab, Shot);
      if (LookAtFillBar(Shot, Scale).Row >= 0) break;
    }
    return drawing;
  };

  desktopFont(8);
  std::string main;
  pid_t editor = 0;
  ASSERT_NO_FATAL_FAILURE(StartShown(editor, main, " " + Dir + "weiss.png"));
  TBitmap before;
  const std::string drawing = showFillBar(main, editor, 1, before);
  ASSERT_FALSE(drawing.empty()) << test::ReadText(Dir + "editor.log");
  Xdo("windowmove " + drawing + " 40 300");  // no "--sync": a window already there never reports a move
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  QuitEditor(editor);
  const double small = storedScale();

  desktopFont(14);
  ASSERT_NO_FATAL_FAILURE(StartShown(editor, main, " " + Dir + "weiss.png"));
  TBitmap after;
  ASSERT_FALSE(showFillBar(main, editor, 2, after).empty()) << test::ReadText(Dir + "editor.log");
  Shot("kv_drawing_at_a_larger_font.png");
  QuitEditor(editor);
  const double large = storedScale();
  ASSERT_GT(large, small) << "the larger font did not scale the forms more";
  // The window as designed at the new scale: its controls inside it.
  EXPECT_NEAR(after.Width(), 300 * large, 300 * large * 0.03) << "stored at " << small << ", shown at " << large;
  EXPECT_NEAR(after.Height(), 260 * large, 260 * large * 0.03);
  // Eight buttons side by side leave seven gaps of a button's width between
  // their edges; buttons over each other leave none so wide.
  const TBarLook look = LookAtFillBar(after, large);
  ASSERT_GE(look.Row, 0) << "no fill-pattern bar shows";
  int wideGaps = 0;
  std::string edges;
  for (size_t i = 0; i < look.Edges.size(); ++i) {
    edges += std::to_string(look.Edges[i]) + " ";
    if (i > 0 && look.Edges[i] - look.Edges[i - 1] >= 32 * large * 0.9) ++wideGaps;
  }
  EXPECT_GE(wideGaps, 7) << "edges at " << edges;
}

}  // namespace
}  // namespace kv

#endif  // KV_PROGRAM_DIR
