// A batch run without a display, by the program itself: nobody can answer its
// questions, so a changed picture is never saved over its file unless the
// batch saved it, the run always ends, and standard error and the exit status
// say what was left unsaved.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/tools/tool_files.h"
#include "platform/graphics/bitmap.h"
#include "support/bitmap_patterns.h"
#include "support/program_batch.h"
#include "support/temp_files.h"

namespace kv {
namespace {

using namespace kv::test;

class HeadlessBatch : public TTempFolderTest {
 protected:
  void SetUp() override {
    TTempFolderTest::SetUp();
#ifndef KV_PROGRAM_DIR
    GTEST_SKIP() << "the program is not built";
#endif
  }
  TProgramRun Run(const std::vector<std::string>& Lines, int Seconds = 300) {
#ifdef KV_PROGRAM_DIR
    return RunProgramBatch(Dir, Lines, Seconds);
#else
    (void)Lines;
    (void)Seconds;
    return {};
#endif
  }
  void Photo(const std::string& Name) {
    SaveToolPicture(Dir + Name, *Make24(10, 10, [](int32_t x, int32_t y) {
      return TBGRPixel{uint8_t(x * 20), uint8_t(y * 20), uint8_t(200 - x * 10)};
    }));
  }
  std::string Open(const std::string& Name) const { return "OPEN FileName=\"" + Dir + Name + "\""; }
};

// Changed and left so, whether QUIT ends the batch or the batch simply ends:
// the file stays as it was, and the run says which picture went unsaved.
TEST_F(HeadlessBatch, ChangedPicturesAreNotSavedOverTheirFiles) {
  struct TCase {
    const char* File;
    const char* Change;
    bool Quit;
  };
  for (const TCase& c : {TCase{"photo.jpg", "RESIZE Width=5 Height=5", true},
                         TCase{"photo.png", "EFFECT Name=Invert", true},
                         TCase{"other.png", "EFFECT Name=Invert", false}}) {
    Photo(c.File);
    const std::vector<uint8_t> before = ReadBytes(Dir + c.File);
    std::vector<std::string> lines{Open(c.File), c.Change};
    if (c.Quit) lines.push_back("QUIT");
    const TProgramRun r = Run(lines);
    EXPECT_EQ(r.Status, 1) << c.File << "\n" << r.Output;
    EXPECT_TRUE(ReadBytes(Dir + c.File) == before) << c.File << " was written";
    EXPECT_NE(r.Output.find(Dir + c.File + " speichern? -> Nein"), std::string::npos) << r.Output;
  }
}

// Nobody can name an unnamed picture or catalog: the run does not wait for
// anyone, it ends at once and says which one it left.
TEST_F(HeadlessBatch, AnUnnamedPictureOrCatalogEndsTheRunUnsaved) {
  struct TCase {
    std::vector<std::string> Lines;
    const char* Said;
  };
  const TCase cases[] = {
      {{"NEWIMAGE Width=8 Height=8", "QUIT"}, "Datei !unbenannt1 speichern? -> Nein"},
      {{"NEWIMAGE Width=8 Height=8"}, "Datei !unbenannt1 speichern? -> Nein"},
      {{"NEWCATALOG", "ADDCATALOG filename=\"" + Dir + "a.png\"", "QUIT"}, "Änderungen von !unbenannt1 speichern? -> Nein"},
  };
  for (const TCase& c : cases) {
    const TProgramRun r = Run(c.Lines, 60);
    EXPECT_EQ(r.Status, 1) << r.Output;  // 124: the deadline ended it
    EXPECT_NE(r.Output.find(c.Said), std::string::npos) << r.Output;
  }
}

// What the batch saved is all there is to save: the run ends with 0 and asks nothing.
TEST_F(HeadlessBatch, ABatchThatSavedEverythingEndsWithZero) {
  Photo("photo.png");
  const std::vector<uint8_t> before = ReadBytes(Dir + "photo.png");
  const TProgramRun r = Run({Open("photo.png"), "EFFECT Name=Invert", "SAVEAS FileName=\"" + Dir + "negative.png\"",
                             "NEWIMAGE Width=8 Height=8", "SAVEAS FileName=\"" + Dir + "new.png\"", "QUIT"});
  EXPECT_EQ(r.Status, 0) << r.Output;
  EXPECT_EQ(r.Output.find("speichern?"), std::string::npos) << r.Output;
  EXPECT_TRUE(ReadBytes(Dir + "photo.png") == before) << "the source was written";
  TBitmap negative, fresh;
  LoadToolPicture(Dir + "negative.png", negative);
  LoadToolPicture(Dir + "new.png", fresh);
  EXPECT_EQ(negative.Width(), 10);
  EXPECT_EQ(static_cast<const TBGRPixel*>(negative.ScanLine(0))[0], (TBGRPixel{255, 255, 55}));
  EXPECT_EQ(fresh.Width(), 8);
}

}  // namespace
}  // namespace kv
