// Where the program keeps its sockets, locks and marks for a user whose home
// is the test's: the tests plant things there, or look at what it holds.
#pragma once
#include <unistd.h>

#include <string>

namespace kv::test {

// The runtime folder for the home Home (with its trailing "/") on this machine.
inline std::string RuntimeFolderIn(const std::string& Home) {
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0 || !host[0]) return Home + ".cache/kavrelin/runtime-localhost/";
  std::string name;
  for (const char* c = host; *c; ++c) name += *c == '/' ? '_' : *c;
  return Home + ".cache/kavrelin/runtime-" + name + "/";
}

}  // namespace kv::test
