// Picks the fuzz target by the name the program was started under
// (<name>_fuzz, a link to this program) and hands libFuzzer its entry points.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_table.h"

namespace {
const kv::fuzz::TFuzzTarget* gTarget = nullptr;

const kv::fuzz::TFuzzTarget* FindTarget(const char* Argv0) {
  std::string name = Argv0;
  if (const auto slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
  constexpr const char kSuffix[] = "_fuzz";
  if (name.size() > sizeof kSuffix - 1 && name.compare(name.size() - (sizeof kSuffix - 1), std::string::npos, kSuffix) == 0)
    name.resize(name.size() - (sizeof kSuffix - 1));
  for (const auto* t = kv::fuzz::kTargets; t->Name; ++t)
    if (name == t->Name) return t;
  return nullptr;
}
}  // namespace

// Qt's font set-up keeps what it allocated until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig"; }

extern "C" int LLVMFuzzerInitialize(int* Argc, char*** Argv) {
  gTarget = FindTarget((*Argv)[0]);
  if (!gTarget) {
    std::fprintf(stderr, "%s: start this program through a link named <target>_fuzz; targets:\n", (*Argv)[0]);
    for (const auto* t = kv::fuzz::kTargets; t->Name; ++t) std::fprintf(stderr, "  %s_fuzz\n", t->Name);
    std::exit(2);
  }
  return gTarget->Init ? gTarget->Init(Argc, Argv) : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) { return gTarget->Run(Data, Size); }
