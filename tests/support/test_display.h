// The real X displays of the tests that drive shown windows (KV_TEST_DISPLAY,
// one or more Xvfb servers in CI). Keys go to whichever window has the focus,
// so a display serves one test at a time; the server's own lock file is the lock.
// A key whose window vanished on its press is never released by xdotool and
// repeats for the next test, so the holder starts and ends with every key up.
// The tests meet a desktop as users do, with a window manager: openbox is
// started on the display when none runs there (KV_TEST_NO_WM=1 leaves the
// display bare), and stays for the display's life.
#pragma once
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/outside_tools.h"

namespace kv::test {

class TTestDisplayLock {
 public:
  // Waits until no other test holds one of Displays (":n" or ":n.s"; several
  // separated by spaces, one a core in CI, so that tests which mostly wait for
  // windows wait side by side) and takes the first that comes free. While it
  // is held, KV_TEST_DISPLAY names that display alone, for children too.
  explicit TTestDisplayLock(const std::string& Displays) {
    std::vector<std::string> names;
    for (size_t at = 0; at < Displays.size();) {
      const size_t end = std::min(Displays.find(' ', at), Displays.size());
      if (end > at) names.push_back(Displays.substr(at, end - at));
      at = end + 1;
    }
    if (names.empty()) names.push_back(Displays);
    std::vector<int> locks;
    for (const std::string& name : names) {
      const std::string number = name.substr(name.find(':') + 1);
      locks.push_back(::open(("/tmp/.X" + number.substr(0, number.find('.')) + "-lock").c_str(), O_RDONLY | O_CLOEXEC));
    }
    size_t chosen = 0;
    if (names.size() == 1) {
      if (locks[0] >= 0) ::flock(locks[0], LOCK_EX);
    } else {
      // A display whose lock file cannot be read is taken as it is, as a single one is.
      for (bool taken = false; !taken;) {
        for (size_t i = 0; i < names.size() && !taken; ++i)
          if (locks[i] < 0 || ::flock(locks[i], LOCK_EX | LOCK_NB) == 0) chosen = i, taken = true;
        if (!taken) ::usleep(50000);
      }
    }
    for (size_t i = 0; i < locks.size(); ++i)
      if (i != chosen && locks[i] >= 0) ::close(locks[i]);
    FLock = locks[chosen];
    FDisplay = names[chosen];
    if (const char* all = std::getenv("KV_TEST_DISPLAY")) FAll = all, FHadAll = true;
    ::setenv("KV_TEST_DISPLAY", FDisplay.c_str(), 1);
    EnsureWindowManager();
    ReleaseKeys();
  }
  ~TTestDisplayLock() {
    ReleaseKeys();
    if (FHadAll) ::setenv("KV_TEST_DISPLAY", FAll.c_str(), 1);
    else ::unsetenv("KV_TEST_DISPLAY");
    if (FLock >= 0) ::close(FLock);
  }
  TTestDisplayLock(const TTestDisplayLock&) = delete;
  TTestDisplayLock& operator=(const TTestDisplayLock&) = delete;
  // The display taken.
  const char* Name() const { return FDisplay.c_str(); }

 private:
  void EnsureWindowManager() const {
    if (const char* bare = std::getenv("KV_TEST_NO_WM"); bare && *bare && std::string(bare) != "0") return;
    const std::string probe = "DISPLAY=" + FDisplay + " xdotool search --name '^Openbox$' >/dev/null 2>&1";
    if (std::system(probe.c_str()) == 0) return;
    if (std::system("command -v openbox >/dev/null 2>&1") != 0) return;
    // Its own session, so that killing a test's programs leaves it running.
    const std::string start = "DISPLAY=" + FDisplay + " setsid openbox >/dev/null 2>&1 &";
    if (std::system(start.c_str()) != 0) return;
    for (int i = 0; i < 100 && std::system(probe.c_str()) != 0; ++i) ::usleep(50000);
  }
  void ReleaseKeys() const {
    const std::string command = "DISPLAY=" + FDisplay +
                                " xdotool keyup Escape Return space Tab Up Down Left Right Shift_L Shift_R Control_L "
                                "Control_R Alt_L Alt_R Super_L >/dev/null 2>&1";
    [[maybe_unused]] const int status = std::system(command.c_str());
  }
  std::string FDisplay;
  std::string FAll;
  bool FHadAll = false;
  int FLock = -1;
};

// Runs one test of this same test binary as a child on the X display (the
// parent holds the display lock) and returns what it printed. Env goes before
// the binary (VAR='value' ...), Before is shell run first in the background
// (keys typed into the child's window). Qt under X leaves libdbus allocations
// behind at exit; they are not ours, so the child does not scan for leaks.
inline std::string RunThisTestOnDisplay(const std::string& Display, const std::string& Filter, const std::string& Env,
                                        const std::string& Before = "") {
  return RunCapture("export DISPLAY=" + Display + "; " + Before + " ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=xcb " +
                    Env + " /proc/" + std::to_string(::getpid()) + "/exe --gtest_filter=" + Filter + " 2>&1");
}

}  // namespace kv::test
