#include "platform/system/display_env.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/system/paths.h"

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

// The choice's parts as Qt reads them: the platform's name (Qt takes it
// without case) and its options, all separated by colons.
std::vector<std::string> ChoiceParts(const std::string& Choice) {
  std::vector<std::string> parts;
  for (size_t start = 0; start <= Choice.size();) {
    const size_t end = std::min(Choice.find(':', start), Choice.size());
    if (end > start) parts.push_back(Choice.substr(start, end - start));
    start = end + 1;
  }
  if (!parts.empty())
    for (char& c : parts[0]) c = char(std::tolower(static_cast<unsigned char>(c)));
  return parts;
}

// Whether Qt has the platform's plug-in: plug-ins are named after the platform
// they serve, except the plain Wayland one. A name is no path.
bool PlatformPluginInstalled(const std::string& Name) {
  if (Name.find('/') != std::string::npos) return false;
  const std::string file = "libq" + (Name == "wayland" ? std::string("wayland-generic") : Name) + ".so";
  for (const std::string& folder : QtPlatformPluginFolders())
    if (::access((folder + file).c_str(), F_OK) == 0) return true;
  return false;
}

// Whether the kernel gives this user a graphics card to drive a screen
// directly, as eglfs and vkkhrdisplay need.
bool GraphicsCardUsable() {
  DIR* dir = ::opendir("/dev/dri");
  if (!dir) return false;
  bool usable = false;
  while (const dirent* e = ::readdir(dir))
    if (std::strncmp(e->d_name, "card", 4) == 0 &&
        ::access((std::string("/dev/dri/") + e->d_name).c_str(), R_OK | W_OK) == 0) {
      usable = true;
      break;
    }
  ::closedir(dir);
  return usable;
}

// Whether the frame buffer linuxfb would draw on is there for this user: the
// one its "fb=" option names, else the first; over a graphics card instead
// where QT_QPA_FB_DRM asks for it.
bool FrameBufferUsable(const std::vector<std::string>& Parts) {
  if (std::atoi(Variable("QT_QPA_FB_DRM").c_str()) != 0) return GraphicsCardUsable();
  for (size_t i = 1; i < Parts.size(); ++i)
    if (Parts[i].rfind("fb=", 0) == 0) return ::access(Parts[i].c_str() + 3, R_OK) == 0;
  return ::access("/dev/fb0", R_OK) == 0 || ::access("/dev/graphics/fb0", R_OK) == 0;
}

// Whether a platform that brings a screen of its own finds the device it
// draws on. Qt ends the process when such a platform cannot start, so where
// that is cheap to tell beforehand, it is told here; eglfs with a device
// integration chosen on purpose is left to try.
bool OwnScreenDeviceThere(const std::vector<std::string>& Parts) {
  const std::string& name = Parts[0];
  if (name == "eglfs") return !Variable("QT_QPA_EGLFS_INTEGRATION").empty() || GraphicsCardUsable();
  if (name == "vkkhrdisplay") return GraphicsCardUsable();
  if (name == "linuxfb") return FrameBufferUsable(Parts);
  return true;
}

}  // namespace

std::vector<std::string> QtPlatformPluginFolders() {
  std::vector<std::string> folders;
  const auto add = [&folders](std::string Folder) {
    if (Folder.empty()) return;
    if (Folder.back() != '/') Folder += '/';
    if (std::find(folders.begin(), folders.end(), Folder) == folders.end()) folders.push_back(std::move(Folder));
  };
  add(Variable("QT_QPA_PLATFORM_PLUGIN_PATH"));
  const std::string paths = Variable("QT_PLUGIN_PATH");
  for (size_t start = 0; start < paths.size();) {
    const size_t end = std::min(paths.find(':', start), paths.size());
    if (end > start) add(paths.substr(start, end - start) + "/platforms");
    start = end + 1;
  }
  add(ProgramFolder() + "platforms");
  add(KV_QT_PLUGINS_DIR "/platforms");
  return folders;
}

bool UnseenWindowPlatform(const std::string& Platform) {
  const std::string first = Platform.substr(0, Platform.find(';'));
  const std::string name = first.substr(0, first.find(':'));
  return name == "offscreen" || name == "minimal";
}

bool SeenDisplayInEnvironment() {
  const std::string platform = Variable("QT_QPA_PLATFORM");
  if (platform.empty()) return XDisplayReachable() || WaylandDisplayReachable();
  // Qt takes the first choice of the list that starts, and passes over one
  // whose plug-in it does not have.
  for (size_t start = 0; start <= platform.size();) {
    const size_t end = std::min(platform.find(';', start), platform.size());
    const std::vector<std::string> parts = ChoiceParts(platform.substr(start, end - start));
    start = end + 1;
    if (parts.empty() || !PlatformPluginInstalled(parts[0])) continue;
    const std::string& name = parts[0];
    if (UnseenWindowPlatform(name)) return false;
    if (name == "xcb") {
      if (XDisplayReachable()) return true;
    } else if (name.rfind("wayland", 0) == 0) {
      if (WaylandDisplayReachable()) return true;
    } else if (OwnScreenDeviceThere(parts)) {
      return true;  // a screen of its own (frame buffer, VNC), asked for on purpose
    }
  }
  return false;
}

}  // namespace kv
