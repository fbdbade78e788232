// JPEG files as users meet them, through the built program (a batch file in a
// temporary home): a photo saved back keeps about the quality it came with,
// and a file cut short says so when it opens. ImageMagick and djpeg judge.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/graphics/bitmap.h"
#include "support/bitmap_patterns.h"
#include "support/netpbm_io.h"
#include "support/outside_tools.h"
#include "support/program_batch.h"
#include "support/temp_files.h"

#ifdef KV_PROGRAM_DIR

namespace kv {
namespace {

using namespace kv::test;

class JpegProgram : public TTempFolderTest {
 protected:
  void SetUp() override {
    TTempFolderTest::SetUp();
    for (const char* tool : {"cjpeg", "djpeg", "identify"})
      if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  // A photo-like picture of W x H written by cjpeg with Options as Name.
  void Cjpeg(const std::string& Name, int32_t W, int32_t H, const std::string& Options) {
    WritePnm(Dir + "src.ppm", *Make24(W, H, [](int32_t x, int32_t y) {
      const uint32_t n = uint32_t(x * 7919 + y * 104729) * 2654435761u >> 27;
      return TBGRPixel{uint8_t(x + n), uint8_t(y * 2 + n), uint8_t((x ^ y) + n)};
    }));
    ASSERT_EQ(test::Run("cjpeg " + Options + " -outfile " + Dir + Name + " " + Dir + "src.ppm"), 0);
  }
  int Quality(const std::string& Name) { return std::atoi(RunCapture("identify -format %Q " + Dir + Name).c_str()); }
  std::string Open(const std::string& Name) const { return "OPEN FileName=\"" + Dir + Name + "\""; }
};

// Changed and saved back with Ctrl+S (SAVEALL) or SAVEAS without format keys:
// the quality the file had, not the record's default. A new picture keeps
// the default.
TEST_F(JpegProgram, APhotoSavedBackKeepsItsQuality) {
  Cjpeg("ctrl_s.jpg", 320, 240, "-quality 90");
  Cjpeg("coarse.jpg", 320, 240, "-quality 35");
  ASSERT_EQ(Quality("ctrl_s.jpg"), 90);
  const TProgramRun r = RunProgramBatch(
      Dir, {Open("ctrl_s.jpg"), "EFFECT Name=Invert", "SAVEALL", "CLOSE", Open("coarse.jpg"), "EFFECT Name=Invert",
            "SAVEAS FileName=\"" + Dir + "coarse_out.jpg\"", "CLOSE", "NEWIMAGE Width=40 Height=30",
            "SAVEAS FileName=\"" + Dir + "new.jpg\"", "QUIT"});
  EXPECT_EQ(r.Status, 0) << r.Output;
  EXPECT_EQ(Quality("ctrl_s.jpg"), 90) << r.Output;
  EXPECT_EQ(Quality("coarse_out.jpg"), 35) << r.Output;
  EXPECT_EQ(Quality("new.jpg"), 50) << r.Output;
}

// A download that broke off: the rows that arrived and grey below. The run
// says once, on standard error, from which row on the picture is grey, and
// it is neither a failed line nor a question.
TEST_F(JpegProgram, AFileCutShortSaysFromWhichRowItIsGrey) {
  Cjpeg("whole.jpg", 640, 480, "-quality 95");
  const std::vector<uint8_t> whole = ReadBytes(Dir + "whole.jpg");
  ASSERT_EQ(test::Run("head -c " + std::to_string(whole.size() / 2) + " " + Dir + "whole.jpg > " + Dir + "cut.jpg"), 0);
  const TProgramRun r = RunProgramBatch(Dir, {Open("whole.jpg"), "CLOSE", Open("cut.jpg"), "QUIT"});
  EXPECT_EQ(r.Status, 0) << r.Output;
  const std::string said = "Die Datei " + Dir + "cut.jpg ist unvollständig: ab Zeile ";
  const size_t at = r.Output.find(said);
  ASSERT_NE(at, std::string::npos) << r.Output;
  EXPECT_EQ(r.Output.find(said, at + 1), std::string::npos) << "said twice: " << r.Output;
  EXPECT_EQ(r.Output.find("whole.jpg ist"), std::string::npos) << r.Output;
  const int row = std::atoi(r.Output.c_str() + at + said.size());
  EXPECT_NE(r.Output.find(std::to_string(row) + " ist das Bild grau.", at), std::string::npos) << r.Output;

  // djpeg fills the missing rows with the same grey: from the row said on,
  // within the row of blocks the data broke off in (and the one row the
  // smoothing of the colours reaches), every row is grey.
  test::Run("djpeg -outfile " + Dir + "cut.ppm " + Dir + "cut.jpg 2>/dev/null");
  TBitmap ref;
  ASSERT_TRUE(ReadPnm(Dir + "cut.ppm", ref));
  int32_t firstGrey = ref.Height();
  for (int32_t y = ref.Height() - 1; y >= 0; --y) {
    const auto* p = static_cast<const uint8_t*>(ref.ScanLine(y));
    bool grey = true;
    for (int32_t i = 0; i < ref.Width() * 3 && grey; ++i) grey = p[i] == 128;
    if (!grey) break;
    firstGrey = y;
  }
  EXPECT_GT(row, 0);
  EXPECT_GE(firstGrey, row);
  EXPECT_LE(firstGrey, row + 17);
}

}  // namespace
}  // namespace kv

#endif  // KV_PROGRAM_DIR
