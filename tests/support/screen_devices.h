// The devices a window platform with a screen of its own draws on: where this
// user may drive a graphics card, eglfs and vkkhrdisplay would show on the
// machine's own screen, and tests that expect them to fail are skipped.
#pragma once
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace kv::test {

inline bool GraphicsCardHere() {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/dev/dri", ec))
    if (e.path().filename().string().rfind("card", 0) == 0 && ::access(e.path().c_str(), R_OK | W_OK) == 0) return true;
  return false;
}

}  // namespace kv::test
