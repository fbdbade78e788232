// Running a program where memory runs out: a shell command that starts
// Command with at most about Bytes to allocate. Plainly built, the address
// space is limited (ulimit -v); AddressSanitizer reserves terabytes of it up
// front, so there each single allocation over Bytes fails instead, as the
// sanitizer's allocator returns null for it rather than ending the program.
#pragma once
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace kv::test {

// Whether the executable File carries AddressSanitizer's runtime: the program
// under test may come from another build than the tests.
inline bool HasAddressSanitizer(const std::string& File) {
  static std::map<std::string, bool> known;
  if (auto it = known.find(File); it != known.end()) return it->second;
  std::ifstream in(File, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return known[File] = bytes.find("__asan_init") != std::string::npos;
}

inline std::string MemoryLimitedCommand(const std::string& Command, int64_t Bytes, bool Sanitized) {
  if (Sanitized)
    return "ASAN_OPTIONS=\"$ASAN_OPTIONS:allocator_may_return_null=1:max_allocation_size_mb=" +
           std::to_string(Bytes >> 20) + "\" " + Command;
  return "(ulimit -v " + std::to_string(Bytes >> 10) + " && " + Command + ")";
}

}  // namespace kv::test
