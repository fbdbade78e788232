// Every pixel format a bitmap can have, for the tests that try each.
#pragma once
#include "platform/graphics/bitmap.h"

namespace kv::test {

inline constexpr TPixelFormat kAllPixelFormats[] = {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit};

}  // namespace kv::test
