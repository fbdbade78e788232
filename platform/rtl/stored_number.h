// Numbers as a settings file holds them, whatever the locale of the moment:
// written with '.', and read with '.' or with the one decimal comma of a file
// written under a locale that has one.
#pragma once
#include <algorithm>
#include <string>
#include <string_view>

#include "platform/rtl/strings.h"

namespace kv {

inline bool TryStoredTextToFloat(std::string_view S, double& Value) {
  std::string t = Trim(S);
  if (t.find('.') == std::string::npos && std::count(t.begin(), t.end(), ',') == 1) t[t.find(',')] = '.';
  // With '.' alone the text reads the same under every decimal separator.
  return TryStrToFloat(t, Value);
}

}  // namespace kv
