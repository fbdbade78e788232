// The image browser of the built program on a real X display (KV_TEST_DISPLAY,
// Xvfb in CI), opened from the main window's menu as a user opens it: a new
// user's browser shows the user's own pictures. Skipped without a display.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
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

using test::NowMs;

class BrowserDisplay : public test::TDisplaySessionTest {
 protected:
  // The first visible window of the program whose title matches Pattern;
  // empty when none shows by the deadline or the program ended.
  std::string WaitWindow(const std::string& Pattern, pid_t Pid, uint64_t TimeoutMs) {
    const uint64_t end = NowMs() + TimeoutMs;
    while (NowMs() < end) {
      std::string id = Xdo("search --onlyvisible --pid " + std::to_string(Pid) + " --name '" + Pattern + "'");
      if (const size_t nl = id.find('\n'); nl != std::string::npos) id.resize(nl);
      if (!id.empty()) return id;
      if (!Running(Pid)) return {};
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {};
  }
  // Whether the thumbnail cache holds an entry for a picture of that name.
  bool Cached(const std::string& Name) const {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(Dir + "data/kavrelin/Cache", ec))
      if (e.path().filename().string().find(Name) != std::string::npos) return true;
    return false;
  }
};

TEST_F(BrowserDisplay, ANewUsersBrowserOpensOnTheirPictures) {
  std::filesystem::create_directories(Dir + "Bilder");
  TBitmap b(40, 30, pf24bit);
  test::FillFlat24(b, TBGRPixel{30, 160, 220});
  SaveToolPicture(Dir + "Bilder/urlaub.png", b);
  std::filesystem::create_directories(Dir + "config");
  test::WriteText(Dir + "config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
  const std::string log = Dir + "kavrelin.log";
  const pid_t pid = StartCommand(std::string(KV_PROGRAM_DIR) + "kavrelin", log);
  ASSERT_GT(pid, 0);
  // A new user is welcomed first; the welcome window stays beside the main window.
  ASSERT_FALSE(WaitWindow("^Willkommen$", pid, 60000).empty()) << test::ReadText(log);
  const std::string main = WaitWindow("Kavrelin", pid, 60000);
  ASSERT_FALSE(main.empty()) << test::ReadText(log);
  // "Ansicht" › "Bilder Browser ...", the menu's last entry.
  std::string browser;
  EXPECT_TRUE(WaitFor(
      [&] {
        Xdo("windowfocus --sync " + main);
        Xdo("key --clearmodifiers alt+a");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Xdo("key --clearmodifiers Up Return");
        browser = WaitWindow("Browser$", pid, 3000);
        return !browser.empty();
      },
      60000))
      << test::ReadText(log);
  // The grid draws the pictures of the folder it shows: the user's, not the desktop's.
  EXPECT_TRUE(WaitFor([&] { return Cached("urlaub.png"); }, 30000)) << test::ReadText(log);
}

}  // namespace
}  // namespace kv

#endif
