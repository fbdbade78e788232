#include "platform/system/display_env.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kv {

namespace {

std::string Variable(const char* Name) {
  const char* v = std::getenv(Name);
  return v ? v : "";
}

// Whether a server listens on the local socket Path; with Abstract, on the
// name of Linux's abstract namespace (which X servers bind beside the file).
bool LocalSocketListens(const std::string& Path, bool Abstract) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const size_t offset = Abstract ? 1 : 0;
  if (Path.empty() || Path.size() + offset >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path + offset, Path.data(), Path.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + offset + Path.size() + (Abstract ? 0 : 1));
  const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), length) == 0;
  ::close(fd);
  return ok;
}

bool LoopbackPortListens(int Port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(uint16_t(Port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

// Whether the X server DISPLAY names is there to connect to. A display of
// this machine (":1", "unix:1", "localhost:10.0" as ssh forwards it) is
// asked; one left over from a closed session or a server that ended is not
// there, and Qt would end the process over it. A display on another host is
// taken as named.
bool XDisplayReachable() {
  const std::string display = Variable("DISPLAY");
  const size_t colon = display.rfind(':');
  if (colon == std::string::npos) return false;
  const std::string host = display.substr(0, colon);
  const std::string rest = display.substr(colon + 1);
  const std::string number = rest.substr(0, rest.find('.'));
  if (number.empty() || number.size() > 4 || number.find_first_not_of("0123456789") != std::string::npos) return false;
  if (host.empty() || host == "unix") {
    const std::string socket = "/tmp/.X11-unix/X" + number;
    return LocalSocketListens(socket, true) || LocalSocketListens(socket, false);
  }
  if (host == "localhost" || host == "127.0.0.1") return LoopbackPortListens(6000 + std::atoi(number.c_str()));
  return true;
}

// Whether the Wayland compositor WAYLAND_DISPLAY names listens: a name is
// looked for in the runtime folder, a path taken as it is.
bool WaylandDisplayReachable() {
  const std::string name = Variable("WAYLAND_DISPLAY");
  if (name.empty()) return false;
  if (name[0] == '/') return LocalSocketListens(name, false);
  const std::string runtime = Variable("XDG_RUNTIME_DIR");
  return !runtime.empty() && LocalSocketListens(runtime + "/" + name, false);
}

}  // namespace

bool UnseenWindowPlatform(const std::string& Platform) {
  const std::string first = Platform.substr(0, Platform.find(';'));
  const std::string name = first.substr(0, first.find(':'));
  return name == "offscreen" || name == "minimal";
}

bool SeenDisplayInEnvironment() {
  const std::string platform = Variable("QT_QPA_PLATFORM");
  if (platform.empty()) return XDisplayReachable() || WaylandDisplayReachable();
  // Qt takes the first choice of the list that starts.
  for (size_t start = 0; start <= platform.size();) {
    const size_t end = std::min(platform.find(';', start), platform.size());
    const std::string choice = platform.substr(start, end - start);
    start = end + 1;
    const std::string name = choice.substr(0, choice.find(':'));
    if (name.empty()) continue;
    if (UnseenWindowPlatform(name)) return false;
    if (name == "xcb") {
      if (XDisplayReachable()) return true;
    } else if (name.rfind("wayland", 0) == 0) {
      if (WaylandDisplayReachable()) return true;
    } else {
      return true;  // a screen of its own (frame buffer, VNC), asked for on purpose
    }
  }
  return false;
}

}  // namespace kv
