#pragma once
#include <cstdint>

namespace kv {

// The system's warning sound. Tests read how many beeps were asked for.
void MessageBeep(uint32_t Type = 0);
int32_t BeepCount();

// Beeps asked for while a group lives sound once, when the outermost group
// ends: a paste refused at several characters is one mistake, not several.
class TBeepGroup {
 public:
  TBeepGroup();
  ~TBeepGroup();
  TBeepGroup(const TBeepGroup&) = delete;
  TBeepGroup& operator=(const TBeepGroup&) = delete;
};

}  // namespace kv
