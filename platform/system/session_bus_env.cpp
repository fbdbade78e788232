#include "platform/system/session_bus_env.h"

#include "platform/system/paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kv {

namespace {
bool Given(const char* Name) {
  const char* v = std::getenv(Name);
  return v && *v;
}

// A folder that holds anything but "." and "..".
bool FolderHoldsEntries(const std::string& Path) {
  DIR* d = ::opendir(Path.c_str());
  if (!d) return false;
  bool any = false;
  while (const dirent* e = ::readdir(d))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
      any = true;
      break;
    }
  ::closedir(d);
  return any;
}

// A path as a bus address value: bytes outside the optionally escaped set go as %XX.
std::string AddressValue(const std::string& Path) {
  std::string out;
  for (const unsigned char c : Path) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || std::strchr("-_/.\\*", c)) {
      out += char(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}
}  // namespace

void AvoidSessionBusAutolaunch() {
  if (Given("DBUS_SESSION_BUS_ADDRESS") || !Given("XDG_RUNTIME_DIR")) return;
  const std::string bus = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/bus";
  struct stat st {};
  if (::lstat(bus.c_str(), &st) == 0) return;  // the library finds the user bus itself
  // A bus an earlier autolaunch started for a display is found through the files it left here.
  if (FolderHoldsEntries(HomeFolder() + ".dbus/session-bus")) return;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + AddressValue(bus)).c_str(), 1);
}

}  // namespace kv
