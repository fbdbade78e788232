// An X server of the test's own (Xvfb) with openbox on it, which the test can
// take away under the programs shown there, as a crash of the server, a
// logout or a dropped ssh -X does. It takes a display number that no server
// uses, from :300 up (clear of the test run's shared displays); the server
// stays with the test and never outlives it.
#pragma once
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/outside_tools.h"

namespace kv::test {

class TOwnXServer {
 public:
  TOwnXServer() = default;
  ~TOwnXServer() { Kill(); }
  TOwnXServer(const TOwnXServer&) = delete;
  TOwnXServer& operator=(const TOwnXServer&) = delete;

  // False where Xvfb is missing or no server came up.
  bool Start() {
    if (!HaveTool("Xvfb")) return false;
    for (int n = 300; n < 400 && FPid <= 0; ++n) {
      struct stat st;
      if (::stat(SocketFile(n).c_str(), &st) == 0 || ::stat(LockFile(n).c_str(), &st) == 0) continue;
      const std::string name = ":" + std::to_string(n);
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::setsid();  // a signal to the test's process group does not reach it
        ::execlp("Xvfb", "Xvfb", name.c_str(), "-nolisten", "tcp", "-screen", "0", "1280x1024x24", "-noreset",
                 static_cast<char*>(nullptr));
        ::_exit(127);
      }
      if (pid < 0) return false;
      // Up once a client gets through; gone at once where the number was
      // taken after all (a listener without a socket file).
      for (int i = 0; i < 200; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) break;
        if (Run("DISPLAY=" + name + " xdotool getdisplaygeometry >/dev/null 2>&1") == 0) {
          FPid = pid;
          FNumber = n;
          FName = name;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (FPid <= 0 && ::waitpid(pid, nullptr, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
    }
    if (FPid <= 0) return false;
    if (HaveTool("openbox")) {
      // Its own session: it ends with the server.
      Run("DISPLAY=" + FName + " setsid openbox >/dev/null 2>&1 &");
      const std::string probe = "DISPLAY=" + FName + " xdotool search --name '^Openbox$' >/dev/null 2>&1";
      for (int i = 0; i < 100 && Run(probe) != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }

  // ":312".
  const std::string& Name() const { return FName; }

  // The server ends as a crashed one does, with SIGKILL; its lock and socket
  // files, which only a server that ends itself removes, go with it.
  void Kill() {
    if (FPid <= 0) return;
    ::kill(FPid, SIGKILL);
    ::waitpid(FPid, nullptr, 0);
    ::unlink(LockFile(FNumber).c_str());
    ::unlink(SocketFile(FNumber).c_str());
    FPid = -1;
  }

 private:
  static std::string SocketFile(int N) { return "/tmp/.X11-unix/X" + std::to_string(N); }
  static std::string LockFile(int N) { return "/tmp/.X" + std::to_string(N) + "-lock"; }

  pid_t FPid = -1;
  int FNumber = -1;
  std::string FName;
};

}  // namespace kv::test
