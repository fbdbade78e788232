// The reference of the batch commands (docs/batch.md) keeps up with the
// interpreter: every keyword of its table has a section, and every key a
// command reads is named, so that a new command or key cannot go unlisted.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "app/interpreter/interpreter.h"
#include "platform/rtl/strings.h"
#include "support/temp_files.h"

namespace kv {
namespace {

const std::string kSourceRoot = std::string(KV_FIXTURES_DIR) + "/../../";

// The files whose code reads the keys of a batch line: the commands, and the
// tools, layouts and sources they hand the whole line to.
const char* const kKeyReaders[] = {
    "app/interpreter/commands_draw.cpp",   "app/interpreter/commands_edit.cpp",
    "app/interpreter/commands_file.cpp",   "app/interpreter/commands_filter.cpp",
    "app/interpreter/commands_image.cpp",  "app/interpreter/commands_misc.cpp",
    "app/interpreter/commands_plugin.cpp", "app/interpreter/commands_scan.cpp",
    "app/interpreter/commands_tools.cpp",  "app/tools/mosaic_tool.cpp",
    "app/tools/numbered_copies.cpp",       "app/tools/lossless_jpeg.cpp",
    "app/tools/stereo_tool.cpp",           "app/tools/mesh_tool.cpp",
    "app/tools/stuck_pixel_tool.cpp",      "app/catalog/image_source.cpp",
    "app/params/format_params.cpp",        "app/params/param_strings.cpp",
    "app/workflows/print_layout.cpp",      "app/workflows/slide_settings.cpp",
};

std::set<std::string> KeysReadIn(const std::string& Source) {
  // Run.Int("Width", …), ReadParamBool(Line, "Resample", …), ReadBool(Text,
  // "Subdirs", …) and the save format tables' {"Quality", kkInt, …}.
  static const std::regex read(R"re(\b(?:Run\.(?:Str|Int|Float|Bool|List)|Read(?:Param)?(?:String|Int|IntIn|Float|FloatIn|Bool|Strings|SortKey|ImageInfoset))\(\s*(?:\w+,\s*)?"(\w+)")re");
  static const std::regex table(R"re(\{"(\w+)", kk\w+,)re");
  std::set<std::string> keys;
  for (const std::regex* re : {&read, &table})
    for (std::sregex_iterator it(Source.begin(), Source.end(), *re), end; it != end; ++it) keys.insert((*it)[1]);
  return keys;
}

TEST(BatchReference, EveryCommandAndEveryKeyItReadsIsListed) {
  const std::string reference = test::ReadText(kSourceRoot + "docs/batch.md");
  ASSERT_FALSE(reference.empty());
  const std::string upper = UpperCase(reference);
  for (const TCommandEntry& entry : CommandTable()) {
    const std::string keyword = entry.Keyword;
    const std::regex heading("\n### (?:[A-Z0-9]+, )*" + keyword + "(?:,|\n)");
    EXPECT_TRUE(std::regex_search(reference, heading)) << keyword << " has no section in docs/batch.md";
  }
  size_t seen = 0;
  for (const char* file : kKeyReaders) {
    const std::string source = test::ReadText(kSourceRoot + file);
    ASSERT_FALSE(source.empty()) << file;
    for (const std::string& key : KeysReadIn(source)) {
      ++seen;
      // Keys are read without regard to case; the reference writes them in backquotes.
      EXPECT_NE(upper.find("`" + UpperCase(key) + "`"), std::string::npos)
          << "the key " << key << " read in " << file << " is not listed in docs/batch.md";
    }
  }
  EXPECT_GT(seen, 100u);  // the patterns still find the reads
}

}  // namespace
}  // namespace kv
