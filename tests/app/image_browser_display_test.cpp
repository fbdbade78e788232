// The image browser of the built program on a real X display (KV_TEST_DISPLAY,
// Xvfb in CI), opened from the main window's menu as a user opens it: a new
// user's browser shows the user's own pictures, a folder typed into its combo
// is shown, a picture deleted there leaves the thumbnail cache and goes to
// the user's trash, cells show
// the window colour around and behind their pictures. Skipped without a
// display.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "app/tools/tool_files.h"
#include "platform/graphics/bitmap.h"
#include "support/bitmap_patterns.h"
#include "support/display_session.h"
#include "support/temp_files.h"

#ifdef KV_PROGRAM_DIR

namespace kv {
namespace {

class BrowserDisplay : public test::TDisplaySessionTest {
 protected:
  // Whether the thumbnail cache holds an entry for a picture of that name.
  bool Cached(const std::string& Name) const {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(Dir + DataFolder + "kavrelin/Cache", ec))
      if (e.path().filename().string().find(Name) != std::string::npos) return true;
    return false;
  }

  // A picture of that colour in a folder of the test's home.
  void Picture(const std::string& Path, TBGRPixel Colour) {
    std::filesystem::create_directories(std::filesystem::path(Path).parent_path());
    TBitmap b(40, 30, pf24bit);
    test::FillFlat24(b, Colour);
    SaveToolPicture(Path, b);
  }
  // The browser's window as the screen shows it now; false when it could not be taken.
  bool Grab(const std::string& Browser, TBitmap& Shot) const {
    const std::string file = Dir + "browser.png";
    if (test::Run("DISPLAY=" + Display + " import -window " + Browser + " " + file + " 2>/dev/null") != 0) return false;
    LoadToolPicture(file, Shot);
    return true;
  }
  // Starts the program for a new user whose pictures folder is "Bilder" and
  // opens the browser as a user does: "Ansicht" › "Bilder Browser ...", the
  // menu's last entry. Env ("NAME=value ...") comes last in the program's
  // environment. The browser's window, empty when it did not show.
  std::string OpenBrowser(pid_t& Pid, const std::string& Env = "") {
    std::filesystem::create_directories(Dir + "Bilder");
    std::filesystem::create_directories(Dir + "config");
    test::WriteText(Dir + "config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    Pid = StartCommand("env " + Env + " " + KV_PROGRAM_DIR + "kavrelin", Log());
    if (Pid <= 0) return {};
    // A new user is welcomed first, inside the main window.
    const std::string main = WaitWindow("^Kavrelin$", Pid, 60000);
    if (main.empty()) return {};
    std::string browser;
    WaitFor(
        [&] {
          Xdo("windowfocus --sync " + main);
          Xdo("key --clearmodifiers alt+a");
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
          Xdo("key --clearmodifiers Up Return");
          browser = WaitWindow("Browser$", Pid, 3000);
          return !browser.empty();
        },
        60000);
    return browser;
  }
  // Clicks at a point of the window's own. No "--sync": xdotool waits for a
  // move that never comes when the pointer is there already.
  void Click(const std::string& Window, int32_t X, int32_t Y, int32_t Button) {
    Xdo("mousemove --window " + Window + " " + std::to_string(X) + " " + std::to_string(Y));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Xdo("click " + std::to_string(Button));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  // Types Text into the folder combo above the tree and presses Enter there,
  // until Done holds: the welcome window, settling in the main window, may
  // take the focus back from the browser at first.
  bool TypeIntoCombo(const std::string& Browser, const std::string& Text, const std::function<bool()>& Done) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      Xdo("windowfocus --sync " + Browser);
      // The combo spans the top of the folder side, below the buttons and the bar.
      Click(Browser, 100, 86, 1);
      Xdo("key --clearmodifiers ctrl+a");
      Xdo("type --delay 10 '" + Text + "'");
      Xdo("key --clearmodifiers Return");
      if (WaitFor(Done, 10000)) return true;
    }
    return false;
  }
  std::string Log() const { return Dir + "kavrelin.log"; }
  // Deletes the first thumbnail's picture through its menu: the fourth entry is "Löschen".
  void DeleteFirstPicture(const std::string& Browser) {
    Click(Browser, 290, 140, 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Xdo("key --clearmodifiers Down Down Down Down Return");
  }
  std::string DataFolder = "data/";  // the data folder in the home, as the program takes it
};

TEST_F(BrowserDisplay, ANewUsersBrowserOpensOnTheirPictures) {
  Picture(Dir + "Bilder/urlaub.png", TBGRPixel{30, 160, 220});
  pid_t pid = 0;
  ASSERT_FALSE(OpenBrowser(pid).empty()) << test::ReadText(Log());
  // The grid draws the pictures of the folder it shows: the user's, not the desktop's.
  EXPECT_TRUE(WaitFor([&] { return Cached("urlaub.png"); }, 30000)) << test::ReadText(Log());
}

// A folder typed into the combo and Enter: the tree goes there and the grid
// lists its pictures. A path that names nothing is refused with a message,
// and the text stays: Enter once more says so again.
TEST_F(BrowserDisplay, AFolderTypedIntoTheComboIsShown) {
  Picture(Dir + "Bilder/urlaub.png", TBGRPixel{30, 160, 220});
  Picture(Dir + "ziel/gesucht.png", TBGRPixel{220, 160, 30});
  pid_t pid = 0;
  const std::string browser = OpenBrowser(pid);
  ASSERT_FALSE(browser.empty()) << test::ReadText(Log());
  ASSERT_TRUE(WaitFor([&] { return Cached("urlaub.png"); }, 30000)) << test::ReadText(Log());
  EXPECT_TRUE(TypeIntoCombo(browser, Dir + "ziel", [&] { return Cached("gesucht.png"); })) << test::ReadText(Log());

  std::string box;
  const auto warned = [&] { return !(box = Xdo("search --onlyvisible --name '^Warnung$'")).empty(); };
  ASSERT_TRUE(TypeIntoCombo(browser, Dir + "gibt-es-nicht", warned)) << test::ReadText(Log());
  const auto answer = [&] {
    Xdo("windowfocus --sync " + box.substr(0, box.find('\n')));
    Xdo("key --clearmodifiers Return");
    return WaitFor([&] { return !warned(); }, 10000);
  };
  ASSERT_TRUE(answer());
  // The focus is back in the combo with the typed text: Enter says it again.
  Xdo("key --clearmodifiers Return");
  EXPECT_TRUE(WaitFor(warned, 10000)) << "the typed text was not kept; " << test::ReadText(Log());
  if (warned()) answer();
}

// "Löschen" from the thumbnail's menu: the picture goes to the trash and its
// thumbnail leaves the cache with it.
TEST_F(BrowserDisplay, APictureDeletedInTheBrowserLeavesTheThumbnailCache) {
  Picture(Dir + "Bilder/weg.png", TBGRPixel{30, 160, 220});
  pid_t pid = 0;
  const std::string browser = OpenBrowser(pid);
  ASSERT_FALSE(browser.empty()) << test::ReadText(Log());
  ASSERT_TRUE(WaitFor([&] { return Cached("weg.png"); }, 30000)) << test::ReadText(Log());
  DeleteFirstPicture(browser);
  EXPECT_TRUE(WaitFor([&] { return !Cached("weg.png"); }, 30000)) << test::ReadText(Log());
  EXPECT_FALSE(std::filesystem::exists(Dir + "Bilder/weg.png"));
  EXPECT_TRUE(std::filesystem::exists(Dir + "data/Trash/files/weg.png"));
}

// A relative XDG_DATA_HOME is ignored, as the base directory rules say: the
// program keeps its data in ~/.local/share, and a picture deleted goes to the
// trash there too, where the browser's "Papierkorb" and the desktop's show
// it, not to a folder beneath the program's working folder.
TEST_F(BrowserDisplay, ARelativeDataFolderSettingSendsNothingElsewhere) {
  Picture(Dir + "Bilder/weg.png", TBGRPixel{30, 160, 220});
  DataFolder = ".local/share/";
  pid_t pid = 0;
  const std::string browser = OpenBrowser(pid, "XDG_DATA_HOME=daten");
  ASSERT_FALSE(browser.empty()) << test::ReadText(Log());
  ASSERT_TRUE(WaitFor([&] { return Cached("weg.png"); }, 30000)) << test::ReadText(Log());
  DeleteFirstPicture(browser);
  EXPECT_TRUE(WaitFor([&] { return !std::filesystem::exists(Dir + "Bilder/weg.png"); }, 30000)) << test::ReadText(Log());
  EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(Dir + ".local/share/Trash/files/weg.png"); }, 10000))
      << test::ReadText(Log());
}

// The cells of a portrait picture and of one whose right half is transparent
// show the window colour beside and behind the picture, as the folder tree
// beside them shows it: no coloured padding, no black half.
TEST_F(BrowserDisplay, ThumbnailsShowTheWindowColourAroundAndBehindThePicture) {
  if (!test::HaveTool("convert") || !test::HaveTool("import")) GTEST_SKIP() << "ImageMagick missing";
  std::filesystem::create_directories(Dir + "Bilder");
  ASSERT_EQ(test::Run("convert -size 50x140 xc:red PNG24:'" + Dir + "Bilder/hoch.png'"), 0);
  ASSERT_EQ(test::Run("convert -size 200x140 xc:none -fill red -draw 'rectangle 0,0 99,139' PNG32:'" + Dir +
                      "Bilder/halb.png'"),
            0);
  pid_t pid = 0;
  const std::string browser = OpenBrowser(pid);
  ASSERT_FALSE(browser.empty()) << test::ReadText(Log());
  ASSERT_TRUE(WaitFor([&] { return Cached("hoch.png") && Cached("halb.png"); }, 30000)) << test::ReadText(Log());
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  TBitmap b;
  ASSERT_TRUE(Grab(browser, b));
  // The window colour as the program shows it: the grid's empty corner.
  const TColor window = b.GetPixelColor(b.Width() - 10, b.Height() - 10);
  const auto red = [&](int32_t X, int32_t Y) {
    const TColor c = b.GetPixelColor(X, Y);
    return GetRValue(c) > 200 && GetGValue(c) < 60 && GetBValue(c) < 60;
  };
  // The middle row of the thumbnails (70 pixels high, from the first row
  // with 20 red pixels in a row: the bar's red icons are smaller).
  int32_t top = -1;
  for (int32_t y = 0; y < b.Height() && top < 0; ++y)
    for (int32_t x = 0, run = 0; x < b.Width() && top < 0; ++x)
      if ((run = red(x, y) ? run + 1 : 0) >= 20) top = y;
  ASSERT_GE(top, 0) << "no thumbnail shows";
  const int32_t row = top + 35;
  int32_t pictures = 0;
  for (int32_t x = 1; x < b.Width(); ++x) {
    if (!red(x - 1, row) || red(x, row)) continue;
    ++pictures;  // the right edge of a picture: then 40 pixels of its cell
    TColor beside = window;
    for (int32_t dx = 5; dx <= 40 && x + dx < b.Width() && beside == window; dx += 5)
      beside = b.GetPixelColor(x + dx, row);
    EXPECT_EQ(beside, window) << "beside the picture ending at " << x;
  }
  EXPECT_EQ(pictures, 2);
}

// The folder side comes back as wide as designed for the desktop's font,
// and dragged wider, as wide again at the next start when the font has
// changed in between, both ways: a width in pixels of the one font applied
// at the other (or the designed width applied as pixels) would leave the
// folder side too narrow or too wide.
TEST_F(BrowserDisplay, TheFolderSideKeepsItsWidthUnderAnotherDesktopFont) {
  if (!test::HaveTool("import")) GTEST_SKIP() << "ImageMagick missing";
  test::WriteText(Dir + "quit.atp", "QUIT\r\n");
  // A desktop whose font setting the program reads.
  ExtraEnv = "XDG_CURRENT_DESKTOP=KDE KDE_SESSION_VERSION=5";
  // The browser's width and its folder side's, in the window's pixels.
  struct TLook {
    int32_t Window = 0, Side = 0;
    double Share() const { return double(Side) / Window; }
  };
  const auto look = [&](const std::string& Browser, TLook& Look) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    TBitmap b;
    ASSERT_TRUE(Grab(Browser, b));
    // The window colour behind the tree and the grid; the tree's right edge
    // is the first other colour right of its left border, in lower rows,
    // where the tree lists nothing.
    const TColor window = b.GetPixelColor(b.Width() - 10, b.Height() - 10);
    Look = TLook{b.Width(), 0};
    for (const int32_t y : {b.Height() * 6 / 10, b.Height() * 7 / 10, b.Height() * 8 / 10}) {
      int32_t x = 12;
      while (x < b.Width() && b.GetPixelColor(x, y) == window) ++x;
      Look.Side = std::max(Look.Side, x);
    }
  };
  const auto startAt = [&](int Points, TLook& Look, TLook* Dragged) {
    std::filesystem::create_directories(Dir + "config");
    test::WriteText(Dir + "config/kdeglobals",
                    "[General]\nfont=DejaVu Sans," + std::to_string(Points) + ",-1,5,50,0,0,0,0,0\n");
    pid_t pid = 0;
    const std::string browser = OpenBrowser(pid);
    ASSERT_FALSE(browser.empty()) << test::ReadText(Log());
    ASSERT_NO_FATAL_FAILURE(look(browser, Look));
    if (Dragged) {
      // The splitter right of the tree, 150 pixels to the right.
      const std::string y = std::to_string(Look.Window / 3);
      Xdo("mousemove --window " + browser + " " + std::to_string(Look.Side + 3) + " " + y);
      Xdo("mousedown 1");
      for (int dx = 30; dx <= 150; dx += 30)
        Xdo("mousemove --window " + browser + " " + std::to_string(Look.Side + 3 + dx) + " " + y);
      Xdo("mouseup 1");
      ASSERT_NO_FATAL_FAILURE(look(browser, *Dragged));
    }
    const pid_t quit = StartCommand(std::string(KV_PROGRAM_DIR) + "kavrelin quit.atp", Dir + "quit.log");
    ASSERT_EQ(WaitExit(quit, 60000), std::optional<int>(0));
    EXPECT_EQ(WaitExit(pid, 60000), std::optional<int>(0)) << test::ReadText(Log());
  };
  TLook small, dragged, large, again;
  ASSERT_NO_FATAL_FAILURE(startAt(8, small, &dragged));
  ASSERT_GT(dragged.Side, small.Side + 100) << "the splitter was not dragged";
  ASSERT_NO_FATAL_FAILURE(startAt(10, large, nullptr));
  ASSERT_NO_FATAL_FAILURE(startAt(8, again, nullptr));
  ASSERT_GT(large.Window, small.Window * 11 / 10) << "the larger font did not make the browser larger";
  // Designed 220 of 800 pixels.
  EXPECT_NEAR(small.Share(), 220.0 / 800, 0.01) << small.Side << " of " << small.Window;
  EXPECT_NEAR(large.Share(), dragged.Share(), 0.01)
      << "dragged to " << dragged.Side << " of " << dragged.Window << ", then " << large.Side << " of " << large.Window;
  EXPECT_NEAR(again.Side, dragged.Side, 3) << "back at the first font";
}

// The browser comes back where the user left it and at the size they gave
// it: over two starts in one home, resized and moved through the window
// manager (xdotool) in the first.
TEST_F(BrowserDisplay, TheBrowserWindowComesBackWhereItWasLeft) {
  test::WriteText(Dir + "quit.atp", "QUIT\r\n");
  const auto quit = [&](pid_t Pid) {
    const pid_t q = StartCommand(std::string(KV_PROGRAM_DIR) + "kavrelin quit.atp", Dir + "quit.log");
    ASSERT_EQ(WaitExit(q, 60000), std::optional<int>(0));
    EXPECT_EQ(WaitExit(Pid, 60000), std::optional<int>(0)) << test::ReadText(Log());
  };
  const auto geometry = [&](const std::string& Window) {
    return test::RunCapture("DISPLAY=" + Display + " xwininfo -id " + Window +
                            " 2>/dev/null | grep -E 'Absolute upper-left|Width:|Height:' | tr -s ' '");
  };
  pid_t pid = 0;
  std::string browser = OpenBrowser(pid);
  ASSERT_FALSE(browser.empty()) << test::ReadText(Log());
  Xdo("windowsize --sync " + browser + " 640 420");
  Xdo("windowmove --sync " + browser + " 150 120");
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  const std::string left = geometry(browser);
  ASSERT_NE(left.find("Width: 640"), std::string::npos) << left;
  ASSERT_NO_FATAL_FAILURE(quit(pid));

  browser = OpenBrowser(pid);
  ASSERT_FALSE(browser.empty()) << test::ReadText(Log());
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  const std::string back = geometry(browser);
  if (const std::string shot = test::OutputPath("browser_placement.png"); !shot.empty())
    [[maybe_unused]] const int rc = test::Run("DISPLAY=" + Display + " import -window root '" + shot + "' 2>/dev/null");
  EXPECT_EQ(back, left);
  ASSERT_NO_FATAL_FAILURE(quit(pid));
}

}  // namespace
}  // namespace kv

#endif
