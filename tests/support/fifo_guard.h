// A named pipe for tests of code that must never wait on one. Should the code
// under test open it for reading and wait after all, the guard comes in as a
// writer after a while and leaves at once, so the reader sees an empty file
// and the test fails on what the code then did, rather than hanging.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace kv::test {

class TFifoGuard {
 public:
  explicit TFifoGuard(std::string Path, std::chrono::milliseconds After = std::chrono::seconds(5))
      : FPath(std::move(Path)) {
    FMade = ::mkfifo(FPath.c_str(), 0600) == 0;
    if (!FMade) return;
    FWatch = std::thread([this, After] {
      const auto due = std::chrono::steady_clock::now() + After;
      while (!FStop) {
        if (std::chrono::steady_clock::now() >= due) {
          // Succeeds only while a reader has the pipe open.
          const int fd = ::open(FPath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
          if (fd >= 0) {
            FReleased = true;
            ::close(fd);
          }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
  }
  ~TFifoGuard() {
    FStop = true;
    if (FWatch.joinable()) FWatch.join();
  }
  TFifoGuard(const TFifoGuard&) = delete;
  TFifoGuard& operator=(const TFifoGuard&) = delete;

  bool Made() const { return FMade; }
  // Whether somebody waited on the pipe and had to be let go.
  bool Released() const { return FReleased; }

 private:
  std::string FPath;
  bool FMade = false;
  std::atomic<bool> FStop{false}, FReleased{false};
  std::thread FWatch;
};

}  // namespace kv::test
