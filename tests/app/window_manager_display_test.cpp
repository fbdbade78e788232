// The built program's windows under a window manager (KV_TEST_DISPLAY: Xvfb
// with openbox), as a user meets them: the main window given back its normal
// size by the window manager, and the tool windows that stay on top giving
// way to a modal dialog. Skipped without a display.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "support/display_session.h"
#include "support/outside_tools.h"
#include "support/temp_files.h"
#include "support/window_manager.h"

#ifdef KV_PROGRAM_DIR

namespace kv {
namespace {

class WindowManagerDisplay : public test::TDisplaySessionTest {
 protected:
  // The editor started in a new home, and its main window once shown.
  pid_t StartEditor(std::string& Main) {
    test::WriteText(Dir + "quit.atp", "QUIT\r\n");
    const pid_t editor = StartCommand(std::string(KV_PROGRAM_DIR) + "kavrelin", Dir + "editor.log");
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
  const pid_t editor = StartEditor(main);
  ASSERT_GT(editor, 0);
  ASSERT_FALSE(main.empty()) << test::ReadText(Dir + "editor.log");
  ASSERT_TRUE(WaitFor([&] { return test::NetWmMaximized(Display, main); }, 10000)) << test::NetWmState(Display, main);
  ASSERT_TRUE(test::RequestNetWmState(Display, main, false, "_NET_WM_STATE_MAXIMIZED_VERT",
                                      "_NET_WM_STATE_MAXIMIZED_HORZ"));
  ASSERT_TRUE(WaitFor([&] { return !test::NetWmMaximized(Display, main); }, 10000));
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

// A modal dialog opened while the drawing window ("Zeichnen", a tool window
// that stays on top) is shown comes above it; once the dialog is gone the
// drawing window stays on top of the main window again.
TEST_F(WindowManagerDisplay, ModalDialogComesAboveTheDrawingWindow) {
  std::string main;
  const pid_t editor = StartEditor(main);
  ASSERT_GT(editor, 0);
  ASSERT_FALSE(main.empty()) << test::ReadText(Dir + "editor.log");
  // "Ansicht" › "Zeichnen Fenster"
  const std::string drawing = ByMenu(main, editor, "alt+a", "Down Down Down Down Down Return", "^Zeichnen$");
  ASSERT_FALSE(drawing.empty()) << test::ReadText(Dir + "editor.log");
  ASSERT_NE(test::NetWmState(Display, drawing).find("_NET_WM_STATE_ABOVE"), std::string::npos);
  // "Hilfe" › "Über das Programm...", the menu's last item: a modal form.
  const std::string about = ByMenu(main, editor, "alt+h", "Up Return", "^Über das Programm$");
  ASSERT_FALSE(about.empty()) << test::ReadText(Dir + "editor.log");
  EXPECT_TRUE(WaitFor([&] { return test::StackingPlace(Display, about) > test::StackingPlace(Display, drawing); },
                      5000))
      << "the drawing window covers the dialog";
  EXPECT_EQ(test::NetWmState(Display, drawing).find("_NET_WM_STATE_ABOVE"), std::string::npos);
  Shot("kv_modal_over_drawing.png");
  Xdo("windowfocus --sync " + about);
  Xdo("key --clearmodifiers Escape");
  ASSERT_TRUE(WaitFor([&] { return test::StackingPlace(Display, about) < 0; }, 10000));
  EXPECT_TRUE(WaitFor(
      [&] {
        return test::NetWmState(Display, drawing).find("_NET_WM_STATE_ABOVE") != std::string::npos &&
               test::StackingPlace(Display, drawing) > test::StackingPlace(Display, main);
      },
      5000))
      << test::NetWmState(Display, drawing);
  QuitEditor(editor);
}

}  // namespace
}  // namespace kv

#endif  // KV_PROGRAM_DIR
