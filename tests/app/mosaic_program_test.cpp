// The photo mosaic run by the program from a batch: it holds one tile at a
// time, however many the folder has, and draws the same mosaic as before.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/tools/tool_files.h"
#include "platform/graphics/bitmap.h"
#include "support/bitmap_patterns.h"
#include "support/peak_memory.h"
#include "support/program_batch.h"
#include "support/temp_files.h"

#if defined(KV_PROGRAM_DIR) && defined(KV_FIXTURES_DIR)

namespace kv {
namespace {

using namespace kv::test;
namespace fs = std::filesystem;

class MosaicProgram : public TTempFolderTest {
 protected:
  void Picture(const std::string& Name, int32_t W, int32_t H, const TPixelAt& Colour) {
    SaveToolPicture(Dir + Name, *Make24(W, H, Colour));
  }
  std::string Open() const { return "OPEN FileName=\"" + Dir + "src.bmp\""; }
};

// Peak memory of a mosaic from a folder of 640 x 480 tiles does not grow with
// the number of tiles: 40 tiles cost no more than 2 but for a few MB (all of
// them at once would be 35 MB more). The sanitizer keeps no freed blocks here.
TEST_F(MosaicProgram, PeakMemoryStaysFlatAsTheTilesGrow) {
  Picture("src.bmp", 64, 48, [](int32_t x, int32_t y) { return TBGRPixel{uint8_t(x * 4), uint8_t(y * 5), 90}; });
  for (int i = 0; i < 4; ++i)
    Picture("tile" + std::to_string(i) + ".bmp", 640, 480,
            [i](int32_t x, int32_t y) { return TBGRPixel{uint8_t(x + i * 60), uint8_t(y + i * 40), uint8_t(i * 70)}; });
  const auto peak = [&](int Tiles) {
    const std::string folder = Dir + "tiles" + std::to_string(Tiles) + "/";
    fs::create_directories(folder);
    for (int i = 0; i < Tiles; ++i)
      fs::copy_file(Dir + "tile" + std::to_string(i % 4) + ".bmp", folder + std::to_string(i) + ".bmp");
    const std::string out = Dir + "out" + std::to_string(Tiles) + ".bmp";
    const TMeasuredRun r = RunMeasured(
        "cd " + Dir + " && " +
        ProgramBatchCommand(Dir,
                            {Open(), "MOSAIC Columns=2 Rows=2 CellWidth=640 CellHeight=480 thumbdir=\"" + folder + "\"",
                             "SAVEAS FileName=\"" + out + "\"", "QUIT"},
                            300, "ASAN_OPTIONS=$ASAN_OPTIONS:quarantine_size_mb=0") +
        " >" + Dir + "log.txt 2>&1");
    EXPECT_TRUE(WIFEXITED(r.Status) && WEXITSTATUS(r.Status) == 0) << ReadText(Dir + "log.txt");
    EXPECT_TRUE(fs::exists(out));
    return r.PeakBytes;
  };
  const int64_t few = peak(2), many = peak(40);
  EXPECT_LT(many - few, int64_t(12) << 20) << "2 tiles: " << (few >> 20) << " MB, 40 tiles: " << (many >> 20) << " MB";
}

// The mosaic drawn cell by cell is the one drawn before from tiles held in
// memory: generated tiles (Lanczos3, colour adjustment, frames) and tiles of
// another size taken from a folder.
TEST_F(MosaicProgram, DrawsTheSameMosaicAsBefore) {
  Picture("src.bmp", 40, 30, [](int32_t x, int32_t y) { return TBGRPixel{uint8_t(x * 6), uint8_t(y * 8), 60}; });
  fs::create_directories(Dir + "pics");
  fs::create_directories(Dir + "folder");
  for (int i = 0; i < 3; ++i) {
    Picture("pics/p" + std::to_string(i) + ".bmp", 20, 15,
            [i](int32_t x, int32_t y) { return TBGRPixel{uint8_t(i * 80 + x), uint8_t(y * 9), uint8_t(200 - i * 50)}; });
    Picture("folder/" + std::to_string(i) + ".bmp", 10 + i, 9,
            [i](int32_t x, int32_t y) { return TBGRPixel{uint8_t(x * 20), uint8_t(i * 90 + y), uint8_t(i * 40)}; });
  }
  struct TCase {
    std::string Line, Expected;
  };
  for (const TCase& c :
       {TCase{"MOSAIC Columns=4 Rows=3 CellWidth=8 CellHeight=6 Filter=5 Adjust=50 border=1 Generate=1 SourceMode=1 Dir=\"" +
                  Dir + "pics\" thumbdir=\"" + Dir + "tiles\"",
              "mosaic_generated.bmp"},
        TCase{"MOSAIC Columns=5 Rows=4 CellWidth=8 CellHeight=6 Filter=1 thumbdir=\"" + Dir + "folder\"",
              "mosaic_folder.bmp"}}) {
    SCOPED_TRACE(c.Expected);
    const TProgramRun r =
        RunProgramBatch(Dir, {Open(), c.Line, "SAVEAS FileName=\"" + Dir + "made_" + c.Expected + "\"", "QUIT"});
    ASSERT_EQ(r.Status, 0) << r.Output;
    TBitmap made, expected;
    LoadToolPicture(Dir + "made_" + c.Expected, made);
    LoadToolPicture(std::string(KV_FIXTURES_DIR) + "/mosaic/" + c.Expected, expected);
    ASSERT_EQ(made.Width(), expected.Width());
    ASSERT_EQ(made.Height(), expected.Height());
    for (int32_t y = 0; y < made.Height(); ++y)
      ASSERT_EQ(std::memcmp(made.ScanLine(y), expected.ScanLine(y), size_t(made.Width()) * 3), 0) << "row " << y;
  }
}

}  // namespace
}  // namespace kv

#endif
