// What the image tools do to files, run by the program itself from a batch:
// a tile folder that holds the user's files, links to a JPEG that is turned,
// a picture one pixel wide split into eyes, a palette picture repaired, and a
// text comment without a picture.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "app/batch/batch_escapes.h"
#include "app/batch/run_status.h"
#include "app/tools/lossless_jpeg.h"
#include "app/tools/tool_files.h"
#include "command_fixture.h"
#include "imaging/processing/mesh3d.h"
#include "platform/rtl/file_utils.h"
#include "platform/ui/messages.h"
#include "support/fifo_guard.h"
#include "support/other_user.h"
#include "support/outside_tools.h"
#include "support/program_batch.h"

namespace kv {
namespace {

using namespace kv::test;
namespace fs = std::filesystem;

class ToolFiles : public CommandTest {
 protected:
  struct TRun {
    int Status = -1;
    std::string Output;
  };
  // The lines as a batch file, run by the built program in the scratch folder;
  // Env ("NAME=value ...") adds to its environment.
  TRun Program(const std::vector<std::string>& Lines, const std::string& Env = "") {
#ifdef KV_PROGRAM_DIR
    std::vector<std::string> lines = Lines;
    lines.push_back("QUIT");
    const TProgramRun r = RunProgramBatch(Dir, lines, 300, 0, Env);
    return {r.Status, r.Output};
#else
    (void)Lines;
    (void)Env;
    return {};
#endif
  }
  void SetUp() override {
    CommandTest::SetUp();
#ifndef KV_PROGRAM_DIR
    GTEST_SKIP() << "the program is not built";
#endif
  }
  void Picture(const std::string& Name, int32_t W, int32_t H, const TPixelAt& Colour) {
    SaveToolPicture(Dir + Name, *Make24(W, H, Colour));
  }
  std::string Mosaic(const std::string& Tiles, const std::string& More = "") const {
    const std::string Pics = Dir + "pics";
    return "MOSAIC Columns=4 Rows=3 CellWidth=8 CellHeight=6 Generate=1 SourceMode=1 Dir=\"" + Pics + "\" thumbdir=\"" + Tiles +
           "\"" + More;
  }
};

TEST_F(ToolFiles, MosaicTilesNeverReplaceTheUsersFiles) {
  fs::create_directories(Dir + "pics");
  fs::create_directories(Dir + "mine");
  Picture("src.png", 40, 30, [](int32_t x, int32_t y) { return TBGRPixel{uint8_t(x * 6), uint8_t(y * 8), 60}; });
  for (int i = 0; i < 3; ++i)
    Picture("pics/p" + std::to_string(i) + ".png", 20, 15, [i](int32_t x, int32_t) { return Gray(uint8_t(i * 80 + x)); });
  for (int i = 0; i < 6; ++i) WriteText(Dir + "mine/" + std::to_string(i) + ".bmp", "mine " + std::to_string(i));
  const std::string open = "OPEN FileName=\"" + Dir + "src.png\"";

  // A folder of the user's own: refused before anything is written or removed,
  // and left as it was, without even a lock file.
  TRun r = Program({open, Mosaic(Dir + "mine")});
  EXPECT_NE(r.Output.find("enthält schon andere Dateien"), std::string::npos) << r.Output;
  for (int i = 0; i < 6; ++i) EXPECT_EQ(ReadText(Dir + "mine/" + std::to_string(i) + ".bmp"), "mine " + std::to_string(i));
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir + "mine"), fs::directory_iterator()), 6);
  EXPECT_FALSE(fs::exists(fs::symlink_status(Dir + "mine/.kavrelin-tiles.lock")));

  // A new folder takes the tiles; a later, smaller run replaces them and removes only its own extra ones.
  r = Program({open, Mosaic(Dir + "tiles"), "SAVEAS FileName=\"" + Dir + "one.bmp\""});
  ASSERT_EQ(r.Status, 0) << r.Output;
  EXPECT_TRUE(FileExists(Dir + "one.bmp"));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(FileExists(Dir + "tiles/" + std::to_string(i) + ".bmp")) << i;
  fs::remove(Dir + "pics/p2.png");
  // A run killed while it wrote a tile left that write's temporary file: the
  // folder is still the tiles', and the next save there clears it away.
  WriteText(Dir + "tiles/.2.bmp.999999-1f.tmp", "half a tile");
  r = Program({open, Mosaic(Dir + "tiles"), "SAVEAS FileName=\"" + Dir + "two.bmp\""});
  ASSERT_EQ(r.Status, 0) << r.Output;
  EXPECT_TRUE(FileExists(Dir + "tiles/1.bmp"));
  EXPECT_FALSE(FileExists(Dir + "tiles/2.bmp"));
  EXPECT_FALSE(FileExists(Dir + "tiles/.2.bmp.999999-1f.tmp"));
  // Once the user put something of his own there, the folder is his.
  WriteText(Dir + "tiles/notes.txt", "keep");
  const std::vector<uint8_t> tile = ReadBytes(Dir + "tiles/0.bmp");
  r = Program({open, Mosaic(Dir + "tiles")});
  EXPECT_NE(r.Output.find("enthält schon andere Dateien"), std::string::npos) << r.Output;
  EXPECT_EQ(ReadBytes(Dir + "tiles/0.bmp"), tile);
  EXPECT_EQ(ReadText(Dir + "tiles/notes.txt"), "keep");

  // No rows is no size at all, not too large a one.
  r = Program({open, "MOSAIC Columns=4 Rows=0 CellWidth=8 CellHeight=6 thumbdir=\"" + Dir + "tiles\""});
  EXPECT_NE(r.Output.find("mindestens 1"), std::string::npos) << r.Output;
  EXPECT_EQ(r.Output.find("zu groß"), std::string::npos) << r.Output;
}

// Another user who made a folder first in the shared temporary folder, or
// planted links, decides nothing about where the tiles and their record go.
TEST_F(ToolFiles, MosaicWritesNothingThroughWhatAnotherUserPlanted) {
  if (!OtherUserAvailable()) GTEST_SKIP() << "acting as another user needs root";
  const std::string tmp = SharedFolder(Dir, "tmp");
  if (tmp.empty()) GTEST_SKIP() << "the other user cannot reach the scratch folder";
  fs::create_directories(Dir + "pics");
  Picture("src.png", 40, 30, [](int32_t x, int32_t y) { return TBGRPixel{uint8_t(x * 6), uint8_t(y * 8), 60}; });
  for (int i = 0; i < 3; ++i)
    Picture("pics/p" + std::to_string(i) + ".png", 20, 15, [i](int32_t x, int32_t) { return Gray(uint8_t(i * 80 + x)); });
  Picture("photo.bmp", 8, 6, [](int32_t x, int32_t y) { return TBGRPixel{uint8_t(x * 30), uint8_t(y * 40), 9}; });
  WriteText(Dir + "thesis.txt", "my thesis");
  const std::vector<uint8_t> photo = ReadBytes(Dir + "photo.bmp");
  // The temporary folder's tile folder, taken first with a link for the
  // record; a folder of the other user's whose forged record names a link.
  ASSERT_EQ(AsOtherUser("mkdir " + tmp + "kavrelin-mosaic && ln -s " + Dir + "thesis.txt " + tmp +
                        "kavrelin-mosaic/.kavrelin-tiles && mkdir " + tmp + "theirs && printf '0.bmp\\n1.bmp\\n' > " +
                        tmp + "theirs/.kavrelin-tiles && ln -s " + Dir + "photo.bmp " + tmp + "theirs/1.bmp"),
            0);
  ASSERT_EQ(OwnerOf(tmp + "theirs"), 65534);
  // Links in a folder of the user's own are not written through either.
  fs::create_directories(Dir + "own/record");
  fs::create_symlink(Dir + "thesis.txt", Dir + "own/record/.kavrelin-tiles");
  fs::create_directories(Dir + "own/tile");
  WriteText(Dir + "own/tile/.kavrelin-tiles", "0.bmp\n");
  fs::create_symlink(Dir + "photo.bmp", Dir + "own/tile/0.bmp");
  const std::string open = "OPEN FileName=\"" + Dir + "src.png\"";
  const std::string env = "TMPDIR=" + tmp;

  // A plain run takes the demo tiles from the user's own data folder.
  TRun r = Program({open, "MOSAIC Columns=4 Rows=3 CellWidth=8 CellHeight=6", "SAVEAS FileName=\"" + Dir + "made.bmp\""},
                   env);
  EXPECT_EQ(r.Status, 0) << r.Output;
  EXPECT_TRUE(FileExists(Dir + "made.bmp"));
  EXPECT_TRUE(FileExists(Dir + "data/kavrelin/Cache/Mosaic/0.bmp"));
  struct TCase {
    std::string Folder, Says;
  };
  for (const TCase& c : {TCase{tmp + "theirs", "gehört nicht diesem Benutzer"},
                         TCase{Dir + "own/record", "symbolischer Link"}, TCase{Dir + "own/tile", "symbolischer Link"}}) {
    r = Program({open, Mosaic(c.Folder)}, env);
    EXPECT_NE(r.Output.find(c.Says), std::string::npos) << c.Folder << ": " << r.Output;
  }
  EXPECT_EQ(ReadText(Dir + "thesis.txt"), "my thesis");
  EXPECT_EQ(ReadBytes(Dir + "photo.bmp"), photo);
}

TEST_F(ToolFiles, JpgTrafoKeepsSymbolicAndHardLinks) {
  Picture("photo.jpg", 64, 48, [](int32_t x, int32_t y) { return TBGRPixel{uint8_t(x * 4), uint8_t(y * 5), uint8_t(x + y)}; });
  const std::vector<uint8_t> original = ReadBytes(Dir + "photo.jpg");
  fs::copy_file(Dir + "photo.jpg", Dir + "plain.jpg");
  fs::copy_file(Dir + "photo.jpg", Dir + "hard.jpg");
  ASSERT_EQ(::symlink("photo.jpg", (Dir + "link.jpg").c_str()), 0);
  ASSERT_EQ(::link((Dir + "hard.jpg").c_str(), (Dir + "hard2.jpg").c_str()), 0);
  struct stat before {};
  ASSERT_EQ(::stat((Dir + "hard.jpg").c_str(), &before), 0);
  const std::string trafo = "JPGTRAFO Trafo=7 KeepDateTime=1 Open=0 File=\"";
  const TRun r = Program({trafo + Dir + "plain.jpg\"", trafo + Dir + "link.jpg\"", trafo + Dir + "hard.jpg\""});
  ASSERT_EQ(r.Status, 0) << r.Output;
  const std::vector<uint8_t> turned = ReadBytes(Dir + "plain.jpg");
  ASSERT_NE(turned, original);
  EXPECT_TRUE(fs::is_symlink(Dir + "link.jpg"));
  EXPECT_EQ(ReadBytes(Dir + "photo.jpg"), turned);
  struct stat after {};
  ASSERT_EQ(::stat((Dir + "hard2.jpg").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_nlink, 2u);
  EXPECT_EQ(ReadBytes(Dir + "hard2.jpg"), turned);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  if (HaveTool("identify")) {
    EXPECT_EQ(RunCapture("identify -format '%wx%h' '" + Dir + "hard.jpg'"), "64x48");
  }
}

// A named pipe given as the picture to turn is refused at once: the program
// neither waits for a writer nor stops answering.
// A tile record that is a pipe is not waited on: the run ends with the reason.
TEST_F(ToolFiles, MosaicRecordThatIsAPipeEndsTheRunAtOnce) {
  fs::create_directories(Dir + "pics");
  fs::create_directories(Dir + "tiles");
  Picture("src.png", 40, 30, [](int32_t x, int32_t y) { return TBGRPixel{uint8_t(x * 6), uint8_t(y * 8), 60}; });
  for (int i = 0; i < 3; ++i)
    Picture("pics/p" + std::to_string(i) + ".png", 20, 15, [i](int32_t x, int32_t) { return Gray(uint8_t(i * 80 + x)); });
  test::TFifoGuard pipe(Dir + "tiles/.kavrelin-tiles", std::chrono::seconds(10));
  ASSERT_TRUE(pipe.Made());
  const TRun r = Program({"OPEN FileName=\"" + Dir + "src.png\"", Mosaic(Dir + "tiles")});
  EXPECT_FALSE(pipe.Released()) << "the program waited on the pipe";
  EXPECT_NE(r.Output.find("gewöhnliche Datei"), std::string::npos) << r.Output;
  EXPECT_TRUE(fs::is_fifo(Dir + "tiles/.kavrelin-tiles"));
}

TEST_F(ToolFiles, JpgTrafoOfANamedPipeEndsAtOnce) {
  test::TFifoGuard pipe(Dir + "pipe.jpg", std::chrono::seconds(10));
  ASSERT_TRUE(pipe.Made());
  const TRun r = Program({"JPGTRAFO Trafo=7 KeepDateTime=1 Open=0 File=\"" + Dir + "pipe.jpg\""});
  EXPECT_FALSE(pipe.Released()) << "the program waited on the pipe";
  EXPECT_EQ(r.Status, kRunFailed) << r.Output;
  EXPECT_NE(r.Output.find(kJpgOpenFailed), std::string::npos) << r.Output;
  EXPECT_TRUE(fs::is_fifo(Dir + "pipe.jpg"));
}

// A turn that cannot be written leaves the picture byte for byte as it was
// and fails the run: on a full disk (a file-size limit stands in for it),
// whether the file is replaced or, with a second name, written in place; and
// for a write-protected file, which is refused as a save refuses it, also for
// a user whom the system lets write anything.
TEST_F(ToolFiles, JpgTrafoThatCannotWriteKeepsThePictureAndFailsTheRun) {
  // Noise: the JPEG is far larger than the limit.
  auto noise = [](int32_t x, int32_t y) {
    uint32_t h = uint32_t(x) * 2654435761u ^ uint32_t(y) * 2246822519u;
    h ^= h >> 15;
    h *= 2654435761u;
    return TBGRPixel{uint8_t(h), uint8_t(h >> 8), uint8_t(h >> 16)};
  };
  struct TCase {
    const char* Name;
    const char* Env;
    bool HardLink;
    unsigned Mode;
  };
  for (const TCase& c : {TCase{"full.jpg", "prlimit --fsize=65536", false, 0644},
                         TCase{"linked.jpg", "prlimit --fsize=65536", true, 0644},
                         TCase{"locked.jpg", "", false, 0444}}) {
    Picture(c.Name, 640, 480, noise);
    const std::string file = Dir + c.Name;
    ASSERT_GT(fs::file_size(file), 65536u) << c.Name;
    if (c.HardLink) {
      ASSERT_EQ(::link(file.c_str(), (file + ".second").c_str()), 0);
    }
    ASSERT_EQ(::chmod(file.c_str(), c.Mode), 0);
    const std::vector<uint8_t> before = ReadBytes(file);
    const TRun r = Program({"JPGTRAFO Trafo=7 KeepDateTime=1 Open=0 File=\"" + file + "\""}, c.Env);
    EXPECT_EQ(r.Status, kRunFailed) << c.Name << "\n" << r.Output;
    EXPECT_NE(r.Output.find(kJpgWriteFailed), std::string::npos) << c.Name << "\n" << r.Output;
    EXPECT_EQ(ReadBytes(file), before) << c.Name;
    for (const auto& e : fs::directory_iterator(Dir))
      EXPECT_NE(e.path().filename().string()[0], '.') << "a temporary file was left: " << e.path();
  }
}

// Escape held while the transformation runs stops it before the file is touched.
TEST_F(ToolFiles, JpgTrafoStopsOnEscape) {
  Picture("photo.jpg", 32, 32, [](int32_t x, int32_t y) { return TBGRPixel{uint8_t(x * 8), uint8_t(y * 8), 0}; });
  const std::vector<uint8_t> original = ReadBytes(Dir + "photo.jpg");
  Form->Show();
  NoteKeyState(VK_ESCAPE, true);
  const bool ran = Tlosslessjpgform::RunJpgTrafo(*Form, "JPGTRAFO Trafo=2 File=\"" + Dir + "photo.jpg\"");
  NoteKeyState(VK_ESCAPE, false);
  EXPECT_FALSE(ran);
  EXPECT_EQ(ReadBytes(Dir + "photo.jpg"), original);
  EXPECT_TRUE(Shown().empty());  // stopped by the user: no error
  EXPECT_TRUE(Tlosslessjpgform::RunJpgTrafo(*Form, "JPGTRAFO Trafo=2 File=\"" + Dir + "photo.jpg\""));
  EXPECT_NE(ReadBytes(Dir + "photo.jpg"), original);
}

TEST_F(ToolFiles, NarrowAndPalettePicturesAndCommentsWithoutAPicture) {
  Picture("one.png", 1, 5, [](int32_t, int32_t y) { return Gray(uint8_t(40 * y)); });
  std::vector<std::string> lines;
  for (int mode : {0, 4, 6, 7}) {
    const std::string n = std::to_string(mode);
    lines.push_back("GETLEFTRIGHT Pic3D=\"" + Dir + "one.png\" Mode=" + n);
    lines.push_back("SAVEAS FileName=\"" + Dir + "left" + n + ".png\"");
    lines.push_back("CLOSE");
    lines.push_back("SAVEAS FileName=\"" + Dir + "right" + n + ".png\"");
    lines.push_back("CLOSE");
  }
  TRun r = Program(lines);
  ASSERT_EQ(r.Status, 0) << r.Output;
  for (int mode : {0, 4, 6, 7})
    for (const char* eye : {"left", "right"}) {
      TBitmap b;
      LoadToolPicture(Dir + eye + std::to_string(mode) + ".png", b);
      EXPECT_EQ(b.Width(), 1) << eye << mode;
      EXPECT_EQ(b.Height(), 5) << eye << mode;
    }

  // A grey palette picture with a stuck pixel: repaired, not left as it was.
  if (HaveTool("convert")) {
    RunCapture("cd " + Dir + " && convert -size 6x1 xc:'rgb(51,51,51)' -fill white -draw 'point 2,0' -depth 8 grey.pgm");
    r = Program({"OPEN FileName=\"" + Dir + "grey.pgm\"", "STUCKPIXEL pCount=1 p0=\"2,0\"",
                 "SAVEAS FileName=\"" + Dir + "fixed.png\""});
    ASSERT_EQ(r.Status, 0) << r.Output;
    TBitmap b;
    LoadToolPicture(Dir + "fixed.png", b);
    EXPECT_EQ(static_cast<const TBGRPixel*>(b.ScanLine(0))[2], Gray(51));
  }

  // No picture named: refused, and no ".txt" lands in the working or the program folder.
  r = Program({"TEXTCOMMENT TextCount=1 Text0=\"hallo\""});
  EXPECT_NE(r.Output.find("Kein Bild für den Textkommentar"), std::string::npos) << r.Output;
  EXPECT_FALSE(FileExists(Dir + ".txt"));
#ifdef KV_PROGRAM_DIR
  EXPECT_FALSE(FileExists(std::string(KV_PROGRAM_DIR) + ".txt"));
#endif
}

// A mesh whose points lie millions of pixels off the picture draws at once.
TEST_F(ToolFiles, MeshOfFarPointsDrawsAtOnce) {
  TMeshObject far;
  for (int32_t i = 0; i < 2000; ++i)
    far.Vertices.push_back({9e6 * std::cos(i * 0.7), 9e6 * std::sin(i * 0.7), 0});
  for (int32_t i = 0; i + 2 < 2000; ++i) far.Faces.push_back({i, i + 1, i + 2, true, true, true});
  WriteText(Dir + "far.asc", WriteAscMesh("far", far));
  const auto start = std::chrono::steady_clock::now();
  const TRun r = Program({"MESH filename=\"" + Dir + "far.asc\" Width=200 Height=150",
                          "SAVEAS FileName=\"" + Dir + "far.bmp\""});
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(r.Status, 0) << r.Output;
  EXPECT_TRUE(FileExists(Dir + "far.bmp"));
  EXPECT_LT(seconds, 60);  // the start of a sanitizer build included; the walk alone took hours
}

}  // namespace
}  // namespace kv
