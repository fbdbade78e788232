// The main window's stored options: each name with its default and, for a
// number, the range the options dialog offers for it. The main window's store
// holds every number to its range as it reads the settings file, so the
// windows that read the options by name never meet a number out of range.
#pragma once
#include <string_view>
#include <vector>

#include "platform/rtl/variant.h"

namespace kv {

struct TMainSetting {
  const char* Name;
  TVariant Default;
  // Numbers only (Ranged): the least and the most value, whole unless Decimals.
  bool Ranged = false;
  double Min = 0;
  double Max = 0;
  bool Decimals = false;
};

const std::vector<TMainSetting>& MainSettings();
// The entry of Name (compared without case); nullptr for a name not listed.
const TMainSetting* FindMainSetting(std::string_view Name);

}  // namespace kv
