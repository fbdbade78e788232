// Running a program where memory runs out: a shell command that starts
// Command with at most about Bytes to allocate. Plainly built, the address
// space is limited (ulimit -v); AddressSanitizer reserves terabytes of it up
// front, so there each single allocation over Bytes fails instead, as the
// sanitizer's allocator returns null for it rather than ending the program.
#pragma once
#include <cstdint>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define KV_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_TEST_ASAN 1
#endif
#endif

namespace kv::test {

inline std::string MemoryLimitedCommand(const std::string& Command, int64_t Bytes) {
#ifdef KV_TEST_ASAN
  return "ASAN_OPTIONS=\"$ASAN_OPTIONS:allocator_may_return_null=1:max_allocation_size_mb=" +
         std::to_string(Bytes >> 20) + "\" " + Command;
#else
  return "(ulimit -v " + std::to_string(Bytes >> 10) + " && " + Command + ")";
#endif
}

}  // namespace kv::test
