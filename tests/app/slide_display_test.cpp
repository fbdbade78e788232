// The player and the wallpaper changer on a real X display (KV_TEST_DISPLAY,
// Xvfb in CI), started by their names as users start them: the show fills
// the screen and ends on Escape; the changer sets the wallpaper from
// "wallp.ini" through the desktop's gsettings, with its icon in a tray panel
// or, without one, no icon at all. Skipped without a display.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <vector>

#include "app/batch/batch_escapes.h"
#include "app/catalog/image_source_frame.h"
#include "app/tools/tool_files.h"
#include "app/workflows/slide_form.h"
#include "components/controls/file_dir_edit.h"
#include "components/controls/kv_spin.h"
#include "platform/system/registry_hive.h"
#include "platform/ui/std_controls.h"
#include "platform/graphics/bitmap.h"
#include "platform/system/sound.h"
#include "support/alsa_test_env.h"
#include "support/bitmap_patterns.h"
#include "support/display_session.h"
#include "support/temp_files.h"
#include "support/x_window.h"

#ifdef KV_PROGRAM_DIR

namespace kv {
namespace {

using test::NowMs;

class SlideDisplay : public test::TDisplaySessionTest {
 protected:
  void SetUp() override {
    test::TDisplaySessionTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::filesystem::create_directories(Dir + "pics");
    for (int i = 0; i < 2; ++i) {
      TBitmap b(64, 48, pf24bit);
      test::FillFlat24(b, TBGRPixel{uint8_t(i * 200), 80, uint8_t(200 - i * 200)});
      SaveToolPicture(Dir + "pics/" + std::to_string(i) + ".png", b);
    }
  }
  // The program of the test; its output goes to "log" in the test folder.
  void Start(const std::string& Program, const std::string& Args) {
    FPid = StartCommand(std::string(KV_PROGRAM_DIR) + Program + " " + Args, Dir + "log");
  }
  std::optional<int> WaitExit(uint64_t TimeoutMs) { return TDisplaySessionTest::WaitExit(FPid, TimeoutMs); }
  // The changer's show in the user's data folder, and a gsettings of the
  // test's own that notes what the changer asks of the desktop.
  void InstallWallpaperShow() {
    std::filesystem::create_directories(Dir + "bin");
    test::WriteText(Dir + "bin/gsettings", "#!/bin/sh\necho \"$@\" >> \"" + Dir + "gsettings.log\"\n");
    ::chmod((Dir + "bin/gsettings").c_str(), 0755);
    std::filesystem::create_directories(Dir + "data/kavrelin");
    test::WriteText(Dir + "data/kavrelin/wallp.ini",
                    "SlideShow Interval=60.00000000 SourceMode=1 Dir=\"" + Dir + "pics\"\n");
  }
  bool WallpaperSet() const {
    return std::filesystem::exists(Dir + "gsettings.log") &&
           test::ReadText(Dir + "gsettings.log").find("picture-uri file://" + Dir + "data/kavrelin/wallp.bmp") !=
               std::string::npos;
  }
  // The first visible window whose title matches Pattern; empty when none shows by the deadline.
  std::string WaitWindow(const std::string& Pattern, uint64_t TimeoutMs) {
    std::string id;
    WaitFor(
        [&] {
          id = Xdo("search --onlyvisible --name '" + Pattern + "'");
          if (const size_t nl = id.find('\n'); nl != std::string::npos) id.resize(nl);
          return !id.empty();
        },
        TimeoutMs);
    return id;
  }
  // Presses Key in the windows matching Pattern, as a user does after
  // clicking into them, until none is left.
  bool PressUntilGone(const std::string& Pattern, const std::string& Key) {
    return WaitFor(
        [&] {
          const std::string ids = Xdo("search --onlyvisible --name '" + Pattern + "'");
          if (ids.empty()) return true;
          std::istringstream lines(ids);
          for (std::string id; std::getline(lines, id);)
            if (!id.empty()) {
              Xdo("windowfocus --sync " + id);
              Xdo("key --clearmodifiers --window " + id + " " + Key);
            }
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
          return Xdo("search --onlyvisible --name '" + Pattern + "'").empty();
        },
        60000);
  }
  // The setup window as the user left it last time: the test's pictures, one
  // second per picture, no effects. Written by the window itself into the
  // settings of the test's user.
  void PresetSetupWindow() {
    SetRegistryFolder(Dir + "config/kavrelin/");
    {
      Tslideform f(nullptr);
      f.Show();
      f.imageSourceframe1->DirectoryEdit1->SetText(Dir + "pics");
      f.EffectsCheck->SetChecked(false);
      f.IntervalEdit->SetValue(1);
      f.Close();
    }
    SetRegistryFolder("");
  }
  void MusicRepeatsUntilEscape(const std::string& Start_);
  pid_t FPid = -1;
};

TEST_F(SlideDisplay, ShowFillsTheScreenAndEndsOnEscape) {
  test::WriteText(Dir + "slides.ini", "SLIDESHOW Interval=1.00000000 forever=1 Effects=0 Canvasmode=0 SourceMode=1 Dir=\"" +
                                          Dir + "pics\"\n");
  Start("show", Dir + "slides.ini");
  // Every check looks the show's window up again by its name rather than
  // keeping an id that may have gone.
  const auto windows = [&] {
    std::vector<std::string> ids;
    std::istringstream lines(Xdo("search --onlyvisible --name '^Diashow$'"));
    for (std::string id; std::getline(lines, id);)
      if (!id.empty()) ids.push_back(id);
    return ids;
  };
  const std::string screen = Xdo("getdisplaygeometry");
  const std::string full = "Geometry: " + screen.substr(0, screen.find(' ')) + "x";
  std::string window;
  EXPECT_TRUE(WaitFor(
      [&] {
        for (const std::string& id : windows())
          if (Xdo("getwindowgeometry " + id).find(full) != std::string::npos) {
            window = id;
            return true;
          }
        return false;
      },
      60000))
      << "no full-screen show window; screen " << screen << "\n" << test::ReadText(Dir + "log");
  ASSERT_TRUE(Running(FPid)) << "the show ended before Escape\n" << test::ReadText(Dir + "log");
  // Escape is pressed until the show takes it; a loaded machine may take long
  // for the first key to reach the window.
  std::optional<int> exit;
  const uint64_t end = NowMs() + 90000;
  while (!exit && NowMs() < end) {
    for (const std::string& id : windows()) {
      Xdo("windowfocus " + id);
      Xdo("key --window " + id + " Escape");
    }
    exit = WaitExit(500);
  }
  ASSERT_TRUE(exit.has_value()) << "the show did not end on Escape; its state: "
                                << test::ReadText("/proc/" + std::to_string(FPid) + "/wchan") << " "
                                << test::RunCapture("grep State /proc/" + std::to_string(FPid) + "/status")
                                << " windows: " << windows().size() << "\n"
                                << test::ReadText(Dir + "log");
  EXPECT_EQ(*exit, 0) << test::ReadText(Dir + "log");
}

// A show file asking for a canvas of 16384 x 16384 plays in a window no
// larger than the screen, within a few hundred megabytes (such canvases took
// gigabytes), and ends on Escape.
TEST_F(SlideDisplay, HugeCanvasIsHeldToTheScreenAndEndsOnEscape) {
  test::WriteText(Dir + "slides.ini", "SLIDESHOW Interval=1.00000000 forever=1 Effects=1 EffectsTime=1 noBorder=1 "
                                      "Canvasmode=2 Canvasmode2width=16384 Canvasmode2height=16384 SourceMode=1 Dir=\"" +
                                          Dir + "pics\"\n");
  Start("show", Dir + "slides.ini");
  ASSERT_FALSE(WaitWindow("^Diashow$", 60000).empty()) << test::ReadText(Dir + "log");
  int screenW = 0, screenH = 0;
  ASSERT_EQ(std::sscanf(Xdo("getdisplaygeometry").c_str(), "%d %d", &screenW, &screenH), 2);
  // The largest window and the peak memory seen until the show has ended.
  int widest = 0, highest = 0;
  int64_t peakKb = 0;
  const auto look = [&] {
    std::istringstream status(test::ReadText("/proc/" + std::to_string(FPid) + "/status"));
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmHWM:", 0) == 0) peakKb = std::max<int64_t>(peakKb, std::atoll(line.c_str() + 6));
    std::istringstream ids(Xdo("search --onlyvisible --name '^Diashow$'"));
    std::vector<std::string> windows;
    for (std::string id; std::getline(ids, id);) {
      int w = 0, h = 0;
      const std::string geometry = Xdo("getwindowgeometry " + id);
      const size_t at = geometry.find("Geometry: ");
      if (at != std::string::npos && std::sscanf(geometry.c_str() + at + 10, "%dx%d", &w, &h) == 2) {
        widest = std::max(widest, w);
        highest = std::max(highest, h);
      }
      if (!id.empty()) windows.push_back(id);
    }
    return windows;
  };
  // Escape is pressed until the show takes it, as in the show that fills the screen.
  std::optional<int> exit;
  const uint64_t end = NowMs() + 90000;
  while (!exit && NowMs() < end) {
    for (const std::string& id : look()) {
      Xdo("windowfocus " + id);
      Xdo("key --window " + id + " Escape");
    }
    exit = WaitExit(500);
  }
  ASSERT_TRUE(exit.has_value()) << "the show did not end on Escape\n" << test::ReadText(Dir + "log");
  EXPECT_EQ(*exit, 0) << test::ReadText(Dir + "log");
  EXPECT_GT(widest, 0);
  EXPECT_LE(widest, screenW);
  EXPECT_LE(highest, screenH);
  EXPECT_LT(peakKb, int64_t(1) << 20) << "kB at the peak";
}

// A show started from its setup window (Extras > Diashow ...) ends on
// Escape, and the setup window takes input again: the player's window, made
// anew for the full screen, stays the modal one above it. With and without a
// window manager on the display.
TEST_F(SlideDisplay, ShowFromTheSetupWindowEndsOnEscape) {
  PresetSetupWindow();
  test::WriteText(Dir + "quit.atp", "QUIT\r\n");
  Start("kavrelin", "");
  const std::string main = WaitWindow("^Kavrelin$", 60000);
  ASSERT_FALSE(main.empty()) << test::ReadText(Dir + "log");
  std::string setup;
  for (int attempt = 0; attempt < 10 && setup.empty(); ++attempt) {
    Xdo("windowactivate --sync " + main);
    Xdo("windowfocus --sync " + main);
    Xdo("key --clearmodifiers alt+x Down Return");
    setup = WaitWindow("^Optionen für Diashow$", 3000);
    if (setup.empty()) Xdo("key --clearmodifiers Escape Escape");
  }
  ASSERT_FALSE(setup.empty()) << "no setup window; " << test::ReadText(Dir + "log");
  std::string show;
  for (int attempt = 0; attempt < 10 && show.empty(); ++attempt) {
    Xdo("windowfocus --sync " + setup);
    Xdo("key --clearmodifiers Return");
    show = WaitWindow("^Diashow$", 5000);
  }
  ASSERT_FALSE(show.empty()) << "the show did not start; " << test::ReadText(Dir + "log");
  EXPECT_TRUE(PressUntilGone("^Diashow$", "Escape")) << "the show did not end on Escape";
  // The setup window is there and answers again: "Beenden" by Escape.
  EXPECT_FALSE(WaitWindow("^Optionen für Diashow$", 1000).empty());
  EXPECT_TRUE(PressUntilGone("^Optionen für Diashow$", "Escape")) << "the setup window took no input";
  const pid_t second = StartCommand(std::string(KV_PROGRAM_DIR) + "kavrelin quit.atp", Dir + "second.log");
  EXPECT_EQ(TDisplaySessionTest::WaitExit(second, 60000), std::optional<int>(0));
  EXPECT_EQ(WaitExit(60000), std::optional<int>(0)) << test::ReadText(Dir + "log");
}

// The show's music plays again each time it ends, while the first picture
// stays up, and Escape ends the show.
void SlideDisplay::MusicRepeatsUntilEscape(const std::string& Start_) {
  const auto samples = test::TAlsaTestEnv::Pattern(400);
  ASSERT_TRUE(WriteWaveFile(Dir + "loop.wav", samples, {8000, 1}).Ok());
  test::TAlsaTestEnv sound({}, true, true);
  Start(Start_, "");
  EXPECT_TRUE(WaitFor([&] { return sound.Playings().size() >= 3; }, 60000)) << test::ReadText(Dir + "log");
  EXPECT_EQ(sound.Playings().front(), samples);
  EXPECT_TRUE(PressUntilGone("^Diashow$", "Escape")) << "the show did not end on Escape";
  EXPECT_EQ(WaitExit(60000), std::optional<int>(0)) << test::ReadText(Dir + "log");
}

constexpr const char* kMusicShow = "SLIDESHOW Interval=-1.00000000 forever=0 Effects=0 Canvasmode=0 Soundmode=1 "
                                   "SourceMode=1 Soundmode1Filename=";

// In the player started by its name, the music named beside the show file.
TEST_F(SlideDisplay, ShowMusicRepeatsInThePlayer) {
  test::WriteText(Dir + "slides.ini", kMusicShow + std::string("\"loop.wav\" Dir=\"") + Dir + "pics\"\n");
  MusicRepeatsUntilEscape("show slides.ini");
}

// From a batch of the editor, which then goes on to its next line.
TEST_F(SlideDisplay, ShowMusicRepeatsFromABatch) {
  test::WriteText(Dir + "job.atp", EscapeBatchLine(kMusicShow + ("\"" + Dir + "loop.wav\" Dir=\"") + Dir + "pics\"") +
                                       "\r\nQUIT\r\n");
  MusicRepeatsUntilEscape("kavrelin job.atp");
}

// The screen saver's preview draws into the window the settings name and
// ends when that window goes; an id that names no window ends it at once,
// as a failure, where it used to run unseen until killed.
TEST_F(SlideDisplay, ScreenSaverPreviewEndsWithItsWindow) {
  const char* old = std::getenv("DISPLAY");
  const std::string before = old ? old : "";
  ::setenv("DISPLAY", Display.c_str(), 1);
  test::TXWindow host("Kavrelin preview host", 0x336699, 160, 120);
  if (old) ::setenv("DISPLAY", before.c_str(), 1);
  else ::unsetenv("DISPLAY");
  ASSERT_NE(host.Id, 0u);
  // An id of the test's own that no window was made with.
  const uint32_t gone = xcb_generate_id(host.C);

  Start("kavrelin.scr", "/p " + std::to_string(gone));
  EXPECT_EQ(WaitExit(30000), std::optional<int>(1)) << test::ReadText(Dir + "log");

  Start("kavrelin.scr", "/p " + std::to_string(host.Id));
  const auto children = [&] {
    auto* tree = xcb_query_tree_reply(host.C, xcb_query_tree(host.C, host.Id), nullptr);
    const int n = tree ? xcb_query_tree_children_length(tree) : -1;
    free(tree);
    return n;
  };
  EXPECT_TRUE(WaitFor([&] { return children() > 0 || !Running(FPid); }, 60000));
  ASSERT_TRUE(Running(FPid)) << test::ReadText(Dir + "log");
  EXPECT_GT(children(), 0);
  xcb_destroy_window(host.C, host.Id);
  host.Sync();
  EXPECT_EQ(WaitExit(30000), std::optional<int>(0)) << test::ReadText(Dir + "log");
}

// Started by the screen saver as one of its modules, with the show installed for the user.
TEST_F(SlideDisplay, ScreenSaverModuleShowsTheInstalledShow) {
  std::filesystem::create_directories(Dir + "data/kavrelin");
  test::WriteText(Dir + "data/kavrelin/show.ini", "SLIDESHOW Interval=1.00000000 forever=1 Effects=0 Canvasmode=0 "
                                                  "SourceMode=1 Dir=\"" + Dir + "pics\"\n");
  Start("kavrelin.scr", "-root");
  EXPECT_TRUE(WaitFor([&] { return !Xdo("search --onlyvisible --name '^Diashow$'").empty(); }, 60000))
      << test::ReadText(Dir + "log");
}

TEST_F(SlideDisplay, WallpaperChangerSetsTheFirstPicture) {
  InstallWallpaperShow();
  Start("wallp", "");
  EXPECT_TRUE(WaitFor([&] { return WallpaperSet(); }, 60000)) << test::ReadText(Dir + "log");
  EXPECT_TRUE(std::filesystem::exists(Dir + "data/kavrelin/wallp.bmp"));
}

// A bare X server has no notification area: the changer goes on changing
// the wallpaper without its icon, shows no window and says nothing of it.
TEST_F(SlideDisplay, WallpaperChangerRunsOnWithoutATray) {
  // No notification area reached over the session bus either.
  ExtraEnv = "-u DBUS_SESSION_BUS_ADDRESS";
  InstallWallpaperShow();
  Start("wallp", "");
  ASSERT_TRUE(WaitFor([&] { return WallpaperSet(); }, 60000)) << test::ReadText(Dir + "log");
  EXPECT_TRUE(Running(FPid));
  EXPECT_EQ(Xdo("search --onlyvisible --pid " + std::to_string(FPid)), "");
  EXPECT_EQ(test::ReadText(Dir + "log"), "");
}

// With a notification area (a tray panel from the system's packages) the
// icon docks into it; a click opens the changer's menu, and its last entry,
// "Exit", ends the changer.
TEST_F(SlideDisplay, TrayIconOpensTheChangersMenu) {
  if (!test::HaveTool("trayer")) GTEST_SKIP() << "trayer is not installed";
  ExtraEnv = "-u DBUS_SESSION_BUS_ADDRESS";
  const pid_t tray = StartCommand("trayer --edge top --align left --widthtype pixel --width 96 --height 32 "
                                  "--SetDockType false --SetPartialStrut false --expand false", Dir + "tray.log");
  ASSERT_TRUE(WaitFor([&] { return !Xdo("search --onlyvisible --pid " + std::to_string(tray)).empty(); }, 60000))
      << test::ReadText(Dir + "tray.log");
  InstallWallpaperShow();
  Start("wallp", "");
  auto windows = [&] {
    std::vector<std::string> ids;
    std::istringstream in(Xdo("search --onlyvisible --pid " + std::to_string(FPid)));
    for (std::string id; std::getline(in, id);)
      if (!id.empty()) ids.push_back(id);
    return ids;
  };
  std::vector<std::string> shown;
  ASSERT_TRUE(WaitFor([&] { return !(shown = windows()).empty(); }, 60000)) << test::ReadText(Dir + "log");
  ASSERT_EQ(shown.size(), 1u);
  const std::string icon = shown[0];
  ASSERT_TRUE(WaitFor([&] { return WallpaperSet(); }, 60000)) << test::ReadText(Dir + "log");

  auto field = [&](const std::string& Geometry, const std::string& Name) {
    const size_t at = Geometry.find(Name + "=");
    return at == std::string::npos ? 0 : std::atoi(Geometry.c_str() + at + Name.size() + 1);
  };
  // A click on the icon opens the menu: a window of the changer that holds
  // its entries. The changer's own window comes to the foreground for it,
  // as one pixel.
  std::string menu, geometry;
  ASSERT_TRUE(WaitFor(
      [&] {
        Xdo("mousemove --window " + icon + " 4 4 click 1");
        for (int i = 0; i < 20 && menu.empty(); ++i) {
          for (const std::string& id : windows()) {
            const std::string g = Xdo("getwindowgeometry --shell " + id);
            if (id != icon && field(g, "HEIGHT") > 40) {
              menu = id;
              geometry = g;
            }
          }
          if (menu.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return !menu.empty();
      },
      60000))
      << test::ReadText(Dir + "log");
  auto line = [](std::string Text) {
    while (!Text.empty() && std::isspace(static_cast<unsigned char>(Text.back()))) Text.pop_back();
    return Text;
  };
  const std::string active = line(Xdo("getactivewindow"));
  EXPECT_EQ(line(Xdo("getwindowpid " + active)), std::to_string(FPid)) << "the foreground window is not the changer's";
  EXPECT_NE(active, icon);
  const std::string own = Xdo("getwindowgeometry --shell " + active);
  EXPECT_LE(field(own, "WIDTH") * field(own, "HEIGHT"), 1) << own;
  // Under the menu, where nobody sees it.
  EXPECT_TRUE(field(own, "X") >= field(geometry, "X") && field(own, "X") < field(geometry, "X") + field(geometry, "WIDTH") &&
              field(own, "Y") >= field(geometry, "Y") && field(own, "Y") < field(geometry, "Y") + field(geometry, "HEIGHT"))
      << own << geometry;
  auto field1 = [&](const std::string& Name) { return field(geometry, Name); };
  // "Exit" is the bottom entry.
  std::optional<int> exit;
  const uint64_t end = NowMs() + 60000;
  while (!exit && NowMs() < end) {
    Xdo("mousemove --sync " + std::to_string(field1("X") + field1("WIDTH") / 2) + " " +
        std::to_string(field1("Y") + field1("HEIGHT") - 10) + " click 1");
    exit = WaitExit(1000);
  }
  ASSERT_TRUE(exit.has_value()) << "\"Exit\" did not end the changer; " << test::ReadText(Dir + "log");
  EXPECT_EQ(*exit, 0) << test::ReadText(Dir + "log");
}

}  // namespace
}  // namespace kv

#endif
