// An X display of a test's own, of the screen size the test needs (a
// laptop's 1366 x 768, a 1920 x 1080 monitor), with openbox on it as on a
// user's desktop: Xvfb started on the first free display number from
// KV_TEST_OWN_DISPLAY_FROM (200 unless set), both stopped at the end.
// Name() is empty when no server could be started.
#pragma once
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/outside_tools.h"

namespace kv::test {

class TOwnXDisplay {
 public:
  TOwnXDisplay(int Width, int Height) {
    if (!HaveTool("Xvfb")) return;
    const char* from = std::getenv("KV_TEST_OWN_DISPLAY_FROM");
    const int first = from && *from ? std::atoi(from) : 200;
    const std::string screen = std::to_string(Width) + "x" + std::to_string(Height) + "x24";
    for (int n = first; n < first + 40 && FName.empty(); ++n) {
      const std::string number = std::to_string(n);
      if (Exists("/tmp/.X" + number + "-lock") || Exists("/tmp/.X11-unix/X" + number)) continue;
      FServer = Start({"Xvfb", ":" + number, "-screen", "0", screen, "-nolisten", "tcp", "-noreset"}, "");
      // Another test may have taken the number meanwhile: the server then ends.
      bool up = false;
      for (int i = 0; i < 200 && !up && Alive(FServer); ++i) {
        up = Exists("/tmp/.X11-unix/X" + number);
        if (!up) ::usleep(25000);
      }
      if (up && Alive(FServer)) FName = ":" + number;
      else Stop(FServer);
    }
    if (FName.empty() || !HaveTool("openbox")) return;
    FManager = Start({"openbox"}, FName);
    const std::string probe = "DISPLAY=" + FName + " xdotool search --name '^Openbox$' >/dev/null 2>&1";
    for (int i = 0; i < 200 && std::system(probe.c_str()) != 0; ++i) ::usleep(25000);
  }
  ~TOwnXDisplay() {
    Stop(FManager);
    Stop(FServer);
  }
  TOwnXDisplay(const TOwnXDisplay&) = delete;
  TOwnXDisplay& operator=(const TOwnXDisplay&) = delete;

  const std::string& Name() const { return FName; }

 private:
  static bool Exists(const std::string& Path) {
    struct stat st;
    return ::stat(Path.c_str(), &st) == 0;
  }
  static bool Alive(pid_t Pid) { return Pid > 0 && ::waitpid(Pid, nullptr, WNOHANG) == 0; }
  static pid_t Start(const std::vector<std::string>& Args, const std::string& Display) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setsid();
      if (!Display.empty()) ::setenv("DISPLAY", Display.c_str(), 1);
      std::vector<char*> argv;
      for (const std::string& a : Args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execvp(argv[0], argv.data());
      ::_exit(127);
    }
    return pid;
  }
  static void Stop(pid_t& Pid) {
    if (Pid <= 0) return;
    ::kill(Pid, SIGTERM);
    for (int i = 0; i < 100 && ::waitpid(Pid, nullptr, WNOHANG) == 0; ++i) ::usleep(20000);
    if (::waitpid(Pid, nullptr, WNOHANG) == 0) {
      ::kill(Pid, SIGKILL);
      ::waitpid(Pid, nullptr, 0);
    }
    Pid = 0;
  }

  std::string FName;
  pid_t FServer = 0;
  pid_t FManager = 0;
};

}  // namespace kv::test
