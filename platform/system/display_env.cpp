#include "platform/system/display_env.h"

#include <cstdlib>

namespace kv {

bool UnseenWindowPlatform(const std::string& Platform) {
  const std::string first = Platform.substr(0, Platform.find(';'));
  const std::string name = first.substr(0, first.find(':'));
  return name == "offscreen" || name == "minimal";
}

bool SeenDisplayInEnvironment() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform && *platform) return !UnseenWindowPlatform(platform);
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

}  // namespace kv
