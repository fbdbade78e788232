// A display number of this machine on which something listens where an X
// server would (Linux's abstract socket), without being one: enough for the
// checks that ask whether a display is there before Qt connects to it.
#pragma once
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace kv::test {

class TListeningDisplay {
 public:
  TListeningDisplay() {
    for (int n = 300; n < 400 && FFd < 0; ++n) {
      const std::string path = "/tmp/.X11-unix/X" + std::to_string(n);
      struct stat st;
      if (::stat(path.c_str(), &st) == 0) continue;  // a real server's, or one that was
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::memcpy(addr.sun_path + 1, path.data(), path.size());
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + path.size());
      if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), length) == 0 && ::listen(fd, 8) == 0) {
        FFd = fd;
        FName = ":" + std::to_string(n);
      } else if (fd >= 0) {
        ::close(fd);
      }
    }
  }
  ~TListeningDisplay() {
    if (FFd >= 0) ::close(FFd);
  }
  TListeningDisplay(const TListeningDisplay&) = delete;
  TListeningDisplay& operator=(const TListeningDisplay&) = delete;
  // ":312"; "" where none could be made.
  const std::string& Name() const { return FName; }

 private:
  int FFd = -1;
  std::string FName;
};

}  // namespace kv::test
