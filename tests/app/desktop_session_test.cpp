// The real program on a real X display, driven as a user drives it: the
// display is a server the test run provides (KV_TEST_DISPLAY, Xvfb in CI),
// the keyboard and mouse are xdotool's. Without either the tests are skipped.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "support/display_session.h"
#include "support/outside_tools.h"
#include "support/temp_files.h"

#ifdef KV_PROGRAM_DIR

namespace kv {
namespace {

using test::NowMs;

class DesktopSession : public test::TDisplaySessionTest {
 protected:
  // Starts a program of the program folder in the test's folder; its output goes to Log.
  pid_t Start(const std::string& Program, const std::string& Args, const std::string& Log) {
    return StartCommand(std::string(KV_PROGRAM_DIR) + Program + " " + Args, Log);
  }

  // The first visible window whose title matches Pattern, once one shows;
  // empty when none has by the deadline or the program ended meanwhile.
  std::string WaitWindow(const std::string& Pattern, pid_t Pid, uint64_t TimeoutMs) {
    const uint64_t end = NowMs() + TimeoutMs;
    while (NowMs() < end) {
      std::string id = Xdo("search --onlyvisible --name '" + Pattern + "'");
      if (const size_t nl = id.find('\n'); nl != std::string::npos) id.resize(nl);
      if (!id.empty()) return id;
      if (!Running(Pid)) return {};
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
  }

  // The editor started in a new home, and its main window once shown.
  pid_t StartEditor(std::string& Main) {
    test::WriteText(Dir + "quit.atp", "QUIT\r\n");
    const pid_t editor = Start("kavrelin", "", Dir + "editor.log");
    Main = editor > 0 ? WaitWindow("^Kavrelin$", editor, 60000) : std::string();
    return editor;
  }
  // A second start with the quit batch ends the editor, cleanly.
  void QuitEditor(pid_t Editor) {
    const pid_t second = Start("kavrelin", "quit.atp", Dir + "second.log");
    ASSERT_EQ(WaitExit(second, 60000), std::optional<int>(0));
    EXPECT_EQ(WaitExit(Editor, 60000), std::optional<int>(0)) << test::ReadText(Dir + "editor.log");
  }
  // A value of the window's geometry ("X", "Y", "WIDTH", "HEIGHT"); -1 when unknown.
  int32_t Geometry(const std::string& Window, const std::string& Name) {
    const std::string geometry = Xdo("getwindowgeometry --shell " + Window);
    const size_t at = geometry.find(Name + "=");
    return at == std::string::npos ? -1 : std::atoi(geometry.c_str() + at + Name.size() + 1);
  }

  bool AnswerDialogWithEscape(const std::string& Window) { return PressUntilGone(Window, "Escape"); }
  bool AnswerBox(const std::string& Window) { return PressUntilGone(Window, "Return"); }

  // Presses a key in a dialog, as the user does after clicking into it. A
  // dialog just mapped may not take the key yet: it is pressed again until
  // the dialog is gone.
  bool PressUntilGone(const std::string& Window, const std::string& Key) {
    const uint64_t end = NowMs() + 30000;
    while (NowMs() < end) {
      // Given the focus, as a click would; the key goes where the focus is.
      Xdo("windowfocus --sync " + Window);
      Xdo("key --clearmodifiers " + Key);
      for (int i = 0; i < 20; ++i) {
        if (("\n" + Xdo("search --onlyvisible --name '.'")).find("\n" + Window + "\n") == std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
    return false;
  }
};

// The player and the screen saver with no "show.ini" to play, and the screen
// saver started for its settings (no switch, or "/c"), say so in a box and
// end with their code once it is answered; the preview and password switches
// end at once without one. No crash on the way out.
TEST_F(DesktopSession, RunModesEndWithTheirCodeAfterTheirBox) {
  struct TCase {
    const char* Program;
    std::string Args;
    bool Box;
    int Exit;
  };
  const TCase cases[] = {
      {"show", "", true, 1},
      {"kavrelin.scr", "", true, 0},
      {"kavrelin.scr", "/c", true, 0},
      {"kavrelin.scr", "/s", true, 1},
      {"kavrelin.scr", "/p:0", false, 0},
      {"kavrelin.scr", "/a:77", false, 0},
  };
  for (const TCase& c : cases) {
    const std::string what = std::string(c.Program) + " " + c.Args;
    const std::string log = Dir + "mode.log";
    const pid_t pid = Start(c.Program, c.Args, log);
    ASSERT_GT(pid, 0);
    if (c.Box) {
      const std::string box = WaitWindow("^Error", pid, 60000);
      ASSERT_FALSE(box.empty()) << what << ": no box; " << test::ReadText(log);
      EXPECT_TRUE(AnswerBox(box)) << what;
    }
    const std::optional<int> exit = WaitExit(pid, 60000);
    ASSERT_TRUE(exit.has_value()) << what << " still runs";
    EXPECT_EQ(*exit, c.Exit) << what << ": " << test::ReadText(log);
  }
}

// After any box of a session, quitting ends the editor with 0.
TEST_F(DesktopSession, QuitAfterAMessageBoxEndsCleanly) {
  test::WriteText(Dir + "broken.png", "not a picture");
  test::WriteText(Dir + "quit.atp", "QUIT\r\n");
  const std::string log = Dir + "editor.log";
  const pid_t editor = Start("kavrelin", "broken.png", log);
  ASSERT_GT(editor, 0);
  const std::string box = WaitWindow("^Fehler", editor, 60000);
  ASSERT_FALSE(box.empty()) << test::ReadText(log);
  ASSERT_TRUE(AnswerBox(box));
  // The second start on this display hands its batch over; the batch quits.
  const pid_t second = Start("kavrelin", "quit.atp", Dir + "second.log");
  const std::optional<int> handed = WaitExit(second, 60000);
  ASSERT_TRUE(handed.has_value());
  EXPECT_EQ(*handed, 0) << test::ReadText(Dir + "second.log");
  const std::optional<int> exit = WaitExit(editor, 60000);
  ASSERT_TRUE(exit.has_value()) << "the editor did not quit";
  EXPECT_EQ(*exit, 0) << test::ReadText(log);
}

// A JPEG cut short opens with grey below the rows that arrived: a box says so
// once, when it opens, and the editor goes on.
TEST_F(DesktopSession, AJpegCutShortSaysSoInABoxWhenItOpens) {
  if (!test::HaveTool("convert") || !test::HaveTool("cjpeg")) GTEST_SKIP() << "ImageMagick or cjpeg missing";
  ASSERT_EQ(test::Run("convert -size 320x240 xc:gray +noise Random " + Dir + "src.ppm && cjpeg -outfile " + Dir +
                      "whole.jpg " + Dir + "src.ppm && head -c 20000 " + Dir + "whole.jpg > " + Dir + "cut.jpg"),
            0);
  test::WriteText(Dir + "quit.atp", "QUIT\r\n");
  const std::string log = Dir + "editor.log";
  const pid_t editor = Start("kavrelin", Dir + "cut.jpg", log);
  ASSERT_GT(editor, 0);
  const std::string box = WaitWindow("^Warnung$", editor, 60000);
  ASSERT_FALSE(box.empty()) << test::ReadText(log);
  ASSERT_TRUE(AnswerBox(box));
  EXPECT_FALSE(WaitFor([&] { return !Xdo("search --onlyvisible --name '^Warnung$'").empty(); }, 1500))
      << "said twice";
  EXPECT_FALSE(WaitWindow("^Kavrelin", editor, 30000).empty()) << test::ReadText(log);
  const pid_t second = Start("kavrelin", "quit.atp", Dir + "second.log");
  EXPECT_EQ(WaitExit(second, 60000), std::optional<int>(0)) << test::ReadText(Dir + "second.log");
  EXPECT_EQ(WaitExit(editor, 60000), std::optional<int>(0)) << test::ReadText(log);
}

// A photo large enough to be shown from its eighth while it loads, opened
// and saved at once by a batch on the display: the file written is the full
// picture, pixel for pixel as djpeg decodes it, never the eighth.
TEST_F(DesktopSession, ALargeJpegSavedAsSoonAsItOpensIsSavedWhole) {
  if (!test::HaveTool("convert") || !test::HaveTool("cjpeg") || !test::HaveTool("djpeg"))
    GTEST_SKIP() << "ImageMagick or the JPEG tools missing";
  ASSERT_EQ(test::Run("convert -size 2400x1800 gradient:red-blue -depth 8 " + Dir + "src.ppm && cjpeg -quality 90 -outfile " +
                      Dir + "foto.jpg " + Dir + "src.ppm && djpeg -outfile " + Dir + "ref.ppm " + Dir + "foto.jpg"),
            0);
  test::WriteText(Dir + "job.atp", "OPEN FileName=\"" + Dir + "foto.jpg\"\r\nSAVEAS FileName=\"" + Dir +
                                       "kopie.ppm\"\r\nQUIT\r\n");
  const std::string log = Dir + "editor.log";
  const pid_t editor = Start("kavrelin", "job.atp", log);
  ASSERT_GT(editor, 0);
  ASSERT_EQ(WaitExit(editor, 120000), std::optional<int>(0)) << test::ReadText(log);
  EXPECT_EQ(test::RunCapture("convert " + Dir + "kopie.ppm -format '%wx%h' info: 2>&1"), "2400x1800");
  EXPECT_EQ(test::RunCapture("compare -metric AE " + Dir + "ref.ppm " + Dir + "kopie.ppm null: 2>&1"), "0");
}

// The first speed button of a new user's bar opens a picture: a click on it
// brings up the open dialog, as the menu entry does.
TEST_F(DesktopSession, SpeedButtonClickRunsItsAction) {
  std::string main;
  const pid_t editor = StartEditor(main);
  ASSERT_GT(editor, 0);
  ASSERT_FALSE(main.empty()) << test::ReadText(Dir + "editor.log");
  // The bar lies below the menu bar, "Öffnen" first. The point is given in
  // the window's own coordinates: under a window manager the frame moves it.
  std::string dialog;
  // The welcome window may still be settling: the click is repeated until it took.
  for (int attempt = 0; attempt < 5 && dialog.empty(); ++attempt) {
    Xdo("mousemove --sync --window " + main + " 20 32 click 1");
    dialog = WaitWindow("^Öffnen$", editor, 5000);
  }
  ASSERT_FALSE(dialog.empty()) << "the speed button did not open the dialog; " << test::ReadText(Dir + "editor.log");
  ASSERT_TRUE(AnswerDialogWithEscape(dialog));
  QuitEditor(editor);
}


// A speed button's hint comes after the hint pause (500 ms), names the key of
// its action ("Öffnen" is Ctrl+O from the settings every new user gets) and
// goes after the main window's 5000 ms. The hint window's title is its text.
TEST_F(DesktopSession, SpeedButtonHintComesAfterThePauseWithItsKey) {
  std::string main;
  const pid_t editor = StartEditor(main);
  ASSERT_GT(editor, 0);
  ASSERT_FALSE(main.empty()) << test::ReadText(Dir + "editor.log");
  const std::string hint = "^Öffnen \\(Strg\\+O\\)$";
  uint64_t shownAfter = 0, hiddenAfter = 0;
  // The welcome window may still be settling: the mouse comes again until a hint showed.
  for (int attempt = 0; attempt < 5 && !shownAfter; ++attempt) {
    Xdo("mousemove --window " + main + " 600 600");
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    const uint64_t start = NowMs();
    // No "--sync": xdotool waits for a move that never comes when the pointer is there already.
    Xdo("mousemove --window " + main + " 20 32");
    std::string id;
    if (WaitFor([&] { return !(id = Xdo("search --onlyvisible --name '" + hint + "'")).empty(); }, 3000)) {
      const uint64_t shown = NowMs();
      shownAfter = shown - start;
      if (WaitFor([&] { return Xdo("search --onlyvisible --name '" + hint + "'").empty(); }, 10000))
        hiddenAfter = NowMs() - shown;
    }
  }
  ASSERT_GT(shownAfter, 0u) << "no hint with the key; " << test::ReadText(Dir + "editor.log");
  EXPECT_GE(shownAfter, 450u);
  EXPECT_LT(shownAfter, 2000u);
  EXPECT_GE(hiddenAfter, 4500u);
  EXPECT_LT(hiddenAfter, 7000u);
  QuitEditor(editor);
}

// The strip at the foot of the main window is the progress bar: a long load
// fills it in the style's highlight colour (the blue of its bar), and it is
// empty again once the picture is there.
TEST_F(DesktopSession, TheProgressBarFillsWhileAPictureLoads) {
  if (!test::HaveTool("convert") || !test::HaveTool("import")) GTEST_SKIP() << "ImageMagick is not installed";
  // A PNG of 16-bit samples reports its rows as they are inflated, on one
  // core: about a second for this size on a fast machine, so the screenshots
  // below cannot miss the load (a plain TIFF of this size is read in a tenth
  // of a second, a progressive JPEG reports only its last pass).
  ASSERT_EQ(std::system(("convert -size 9000x7000 gradient:red-blue -depth 16 " + Dir + "gross.png").c_str()), 0);
  test::WriteText(Dir + "quit.atp", "QUIT\r\n");
  const std::string log = Dir + "editor.log";
  const pid_t editor = Start("kavrelin", Dir + "gross.png", log);
  ASSERT_GT(editor, 0);
  const std::string main = WaitWindow("^Kavrelin$", editor, 60000);
  ASSERT_FALSE(main.empty()) << test::ReadText(log);
  // The red share of the bar's own row: the filled part is blue, the empty trough light.
  const auto barRed = [&] {
    const int32_t h = Geometry(main, "HEIGHT");
    const std::string shot = Dir + "bar.png";
    test::RunCapture("DISPLAY=" + Display + " import -window " + main + " -crop 400x6+2+" + std::to_string(h - 9) +
               " +repage " + shot + " 2>/dev/null");
    const std::string red = test::RunCapture("convert " + shot + " -format '%[fx:mean.r]' info: 2>/dev/null");
    return red.empty() ? -1.0 : std::atof(red.c_str());
  };
  double lowest = 2;
  const uint64_t end = NowMs() + 60000;
  while (NowMs() < end && lowest > 0.5) {
    const double r = barRed();
    if (r >= 0) lowest = std::min(lowest, r);
  }
  EXPECT_LT(lowest, 0.5) << "the bar never filled; " << test::ReadText(log);
  // The picture is held at 8 bits a channel: a box says so once it has loaded.
  const std::string box = WaitWindow("^Warnung$", editor, 60000);
  ASSERT_FALSE(box.empty()) << test::ReadText(log);
  ASSERT_TRUE(AnswerBox(box));
  // Loaded (the picture's window lies inside the main window): the bar is
  // back at 0, an empty light trough.
  EXPECT_TRUE(WaitFor([&] { return barRed() > 0.8; }, 60000));
  QuitEditor(editor);
}

// "Hilfethemen" shows the program's help in a window of its own, with no
// outside program: no viewer is installed in the test's folders.
TEST_F(DesktopSession, HelpOpensInAWindowOfItsOwn) {
  test::WriteText(Dir + "quit.atp", "QUIT\r\n");
  const std::string log = Dir + "editor.log";
  const pid_t editor = Start("kavrelin", "", log);
  ASSERT_GT(editor, 0);
  const std::string main = WaitWindow("^Kavrelin$", editor, 60000);
  ASSERT_FALSE(main.empty()) << test::ReadText(log);
  std::string help;
  // The menu by its keys, as a user opens it; the welcome window may still
  // take the first keys, so they are pressed again until the help shows.
  for (int attempt = 0; attempt < 5 && help.empty(); ++attempt) {
    Xdo("windowactivate --sync " + main);
    Xdo("key --clearmodifiers alt+h");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Xdo("key --clearmodifiers Return");
    help = WaitWindow("^Kavrelin - Hilfe$", editor, 5000);
  }
  ASSERT_FALSE(help.empty()) << "no help window; " << test::ReadText(log);
  EXPECT_EQ(test::ReadText(log).find("kein Programm"), std::string::npos);
  const pid_t second = Start("kavrelin", "quit.atp", Dir + "second.log");
  ASSERT_EQ(WaitExit(second, 60000), std::optional<int>(0));
  EXPECT_EQ(WaitExit(editor, 60000), std::optional<int>(0)) << test::ReadText(log);
}

// "Ansicht > Zeichnen Fenster" opens the drawing window below the main
// window's menu and tool bars (not over them at 0,0).
TEST_F(DesktopSession, DrawingWindowOpensBelowTheMenu) {
  std::string main;
  const pid_t editor = StartEditor(main);
  ASSERT_GT(editor, 0);
  ASSERT_FALSE(main.empty()) << test::ReadText(Dir + "editor.log");
  std::string drawing;
  for (int attempt = 0; attempt < 5 && drawing.empty(); ++attempt) {
    Xdo("windowfocus --sync " + main);
    Xdo("key --clearmodifiers alt+a");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Xdo("key --clearmodifiers Down Down Down Down Down Return");
    drawing = WaitWindow("^Zeichnen$", editor, 5000);
  }
  ASSERT_FALSE(drawing.empty()) << "the menu did not open the drawing window; " << test::ReadText(Dir + "editor.log");
  // The menu bar alone is some 20 pixels high, the tool bar below it more.
  EXPECT_GE(Geometry(drawing, "Y"), Geometry(main, "Y") + 40);
  QuitEditor(editor);
}

}  // namespace
}  // namespace kv

#endif  // KV_PROGRAM_DIR
