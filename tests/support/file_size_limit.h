// A full disk for the calling process: a file-size limit for the time of a
// scope, its signal ignored meanwhile, so that a write past it fails (EFBIG)
// as a write to a full disk does. Lift() ends it early, before a test's
// checks write files of their own.
#pragma once
#include <sys/resource.h>

#include <csignal>

namespace kv::test {

class TFileSizeLimit {
 public:
  explicit TFileSizeLimit(rlim_t Bytes) {
    if (::getrlimit(RLIMIT_FSIZE, &FOld) != 0) return;
    FOldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = FOld;
    small.rlim_cur = Bytes;
    FActive = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    if (!FActive) ::signal(SIGXFSZ, FOldHandler);
  }
  ~TFileSizeLimit() { Lift(); }
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

  bool Active() const { return FActive; }
  void Lift() {
    if (!FActive) return;
    ::setrlimit(RLIMIT_FSIZE, &FOld);
    ::signal(SIGXFSZ, FOldHandler);
    FActive = false;
  }

 private:
  rlimit FOld{};
  void (*FOldHandler)(int) = SIG_DFL;
  bool FActive = false;
};

}  // namespace kv::test
