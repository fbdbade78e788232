// The fuzz targets linked into one program, looked up by name.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kv::fuzz {
struct TFuzzTarget {
  const char* Name;
  int (*Run)(const uint8_t*, size_t);
  int (*Init)(int*, char***);  // null where the target has none
};
// Ends with an entry whose name is null.
extern const TFuzzTarget kTargets[];
}  // namespace kv::fuzz
