// One batch, run under the locales of different desktops: a decimal comma
// (German), a decimal point (English) and C. It gives the same pictures under
// each, whatever numbers pass on the way: the filter parameters the batch
// holds, and the SVG the metafile converters write through the C library.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/tools/tool_files.h"
#include "platform/graphics/bitmap.h"
#include "support/outside_tools.h"
#include "support/program_batch.h"
#include "support/same_pixels.h"
#include "support/temp_files.h"

namespace kv {
namespace {

using namespace kv::test;

class ProgramLocale : public TProgramBatchTest {
 protected:
  // The environment of a desktop in Name ("de_DE"): the locale is made in
  // the test's folder where the machine has it not installed (a few seconds);
  // "" where it cannot be made.
  std::string LocaleEnv(const std::string& Name) {
    if (!RunCapture("locale -a 2>/dev/null | grep -ix '" + Name + ".utf-\\?8'").empty())
      return "LC_ALL=" + Name + ".UTF-8";
    if (test::Run("mkdir -p '" + Dir + "locales' && localedef -i " + Name + " -f UTF-8 '" + Dir + "locales/" + Name +
                  ".UTF-8' >/dev/null 2>&1") != 0)
      return "";
    // The C library keeps the search path LOCPATH names for the life of the
    // process, which the leak checker of a sanitizer build reports.
    WriteText(Dir + "lsan.txt", "leak:argz_add_sep\n");
    return "LOCPATH=" + Dir + "locales LC_ALL=" + Name + ".UTF-8 LSAN_OPTIONS=suppressions=" + Dir + "lsan.txt";
  }
  // The picture the lines save to Out, run under Env.
  void RunAndLoad(const std::vector<std::string>& Lines, const std::string& Env, const std::string& Out,
                  TBitmap& Picture) {
    const TProgramRun r = Run(Lines, 120, Env);
    ASSERT_EQ(r.Status, 0) << Env << "\n" << r.Output;
    LoadToolPicture(Out, Picture);
  }
};

TEST_F(ProgramLocale, MetafilesDrawTheSameUnderADecimalComma) {
#if defined(KV_PROGRAM_DIR) && defined(KV_METAFILE_WRITER)
  const std::string german = LocaleEnv("de_DE");
  if (german.empty()) GTEST_SKIP() << "no German locale can be made here";
  // Edges off the grid of the drawn size, so the converters write fractions.
  const std::string rects = " 0 0 61 47 255 0 0 100 31 187 89 0 0 255";
  for (const char* kind : {"wmf", "emf"}) {
    SCOPED_TRACE(kind);
    const std::string plan = Dir + "plan." + kind, out = Dir + "plan.png";
    ASSERT_EQ(test::Run(std::string(KV_METAFILE_WRITER) + " " + kind + " '" + plan + "' 193 97" + rects), 0);
    const std::vector<std::string> lines = {"OPEN FileName=\"" + plan + "\"", "SAVEAS FileName=\"" + out + "\"",
                                            "QUIT"};
    TBitmap plain, comma;
    RunAndLoad(lines, "LC_ALL=C.UTF-8", out, plain);
    RunAndLoad(lines, german, out, comma);
    ASSERT_GT(plain.Width(), 100);
    EXPECT_TRUE(SamePixels(plain, comma));
  }
#else
  GTEST_SKIP() << "the program or the metafile writer is not built";
#endif
}

// A filter parameter with a decimal comma, as a German desktop writes it,
// and one with a point read alike under every locale.
TEST_F(ProgramLocale, FilterParametersReadTheSameUnderEveryLocale) {
  const std::string german = LocaleEnv("de_DE"), english = LocaleEnv("en_US");
  if (german.empty() || english.empty()) GTEST_SKIP() << "no German or English locale can be made here";
  Photo("photo.png");
  const std::string out = Dir + "gamma.png";
  TBitmap original, expected;
  LoadToolPicture(Dir + "photo.png", original);
  RunAndLoad({Open("photo.png"), "EFFECT Name=Gamma Param1=\"1.5\"", "SAVEAS FileName=\"" + out + "\"", "QUIT"},
             "LC_ALL=C.UTF-8", out, expected);
  ASSERT_FALSE(SamePixels(original, expected));
  for (const char* value : {"1,5", "1.5"})
    for (const std::string& env : {std::string("LC_ALL=C.UTF-8"), german, english}) {
      SCOPED_TRACE(std::string(value) + " " + env);
      TBitmap got;
      RunAndLoad({Open("photo.png"), "EFFECT Name=Gamma Param1=\"" + std::string(value) + "\"",
                  "SAVEAS FileName=\"" + out + "\"", "QUIT"},
                 env, out, got);
      EXPECT_TRUE(SamePixels(expected, got));
    }
}

}  // namespace
}  // namespace kv
