// A library opened on first use that is not there: the program says which
// one, so that the user knows what to install. The library is hidden from the
// program alone, in a mount namespace of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "support/outside_tools.h"
#include "support/program_batch.h"
#include "support/temp_files.h"

namespace kv {
namespace {

using namespace kv::test;

class MissingLibrary : public TTempFolderTest {};

// Where the dynamic loader finds Soname, the link followed; "" when nowhere.
std::string LibraryFile(const std::string& Soname) {
  const std::string line = RunCapture("ldconfig -p | grep -F '" + Soname + " ' | head -n 1");
  const size_t arrow = line.find("=> ");
  if (arrow == std::string::npos) return "";
  std::string path = line.substr(arrow + 3);
  while (!path.empty() && (path.back() == '\n' || path.back() == ' ')) path.pop_back();
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : "";
}

TEST_F(MissingLibrary, AMetafileWithoutItsConverterNamesTheLibrary) {
#if defined(KV_PROGRAM_DIR) && defined(KV_METAFILE_WRITER)
  const std::string lib = LibraryFile("libwmf-0.2.so.7");
  if (lib.empty()) GTEST_SKIP() << "libwmf is not installed";
  if (test::Run("unshare -rm true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no mount namespace can be made here";
  ASSERT_EQ(test::Run(std::string(KV_METAFILE_WRITER) + " wmf '" + Dir + "plan.wmf' 64 48 0 0 32 24 255 0 0"), 0);
  const std::string hide = "unshare -rm sh -c 'mount --bind /dev/null " + lib + " && exec \"$0\" \"$@\"'";
  const TProgramRun r = RunProgramBatch(Dir, {"OPEN FileName=\"" + Dir + "plan.wmf\"", "QUIT"}, 120, 0, hide);
  EXPECT_NE(r.Output.find("Kann Datei " + Dir + "plan.wmf nicht laden"), std::string::npos) << r.Output;
  EXPECT_NE(r.Output.find("libwmf-0.2.so.7"), std::string::npos) << r.Output;
#else
  GTEST_SKIP() << "the program or the metafile writer is not built";
#endif
}

}  // namespace
}  // namespace kv
