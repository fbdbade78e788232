// The image tools' lines as their windows build them, run in the main window
// and then from a batch file by the program itself: both runs must make the
// same files. The inputs (eye pictures, a mesh, tile pictures, a scan, a
// memory card) are generated here.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "app/batch/batch_escapes.h"
#include "app/catalog/image_source_frame.h"
#include "components/controls/file_dir_edit.h"
#include "app/tools/lossless_jpeg.h"
#include "app/tools/mosaic_tool.h"
#include "app/tools/numbered_copies.h"
#include "app/tools/stereo_tool.h"
#include "components/controls/kv_spin.h"
#include "app/tools/stuck_pixel_tool.h"
#include "app/tools/tool_files.h"
#include "command_fixture.h"
#include "imaging/processing/mesh3d.h"
#include "platform/rtl/string_list.h"
#include "platform/ui/button.h"
#include "platform/ui/memo.h"
#include "platform/ui/std_controls.h"
#include "platform/rtl/file_utils.h"
#include "support/display_session.h"
#include "support/outside_tools.h"

namespace kv {
namespace {

using namespace kv::test;

namespace fs = std::filesystem;

// Fixture that writes the inputs under Dir + "in", builds the command lines from the tool windows
// and gathers what the lines leave under Dir + "out". The test calls MakeInputs before Lines and
// before the second run, and reads each run's files with Outputs.
class ImageToolsBatch : public CommandTest {
 protected:
  // The whole input folder is removed first, so the second call before the batch run starts from
  // exactly the same files as the first.
  void MakeInputs() {
    fs::remove_all(Dir + "in");
    fs::create_directories(Dir + "in/pics");
    fs::create_directories(Dir + "in/card/DCIM");
    // Each picture is 24-bit, W x H, with every pixel taken from the given function of x and y.
    auto save = [&](const std::string& Name, int32_t W, int32_t H, const TPixelAt& C) {
      SaveToolPicture(Dir + "in/" + Name, *Make24(W, H, C));
    };
    // The two eyes differ in size, 60 x 40 against 64 x 42. The ramps stay inside a byte: x * 4
    // peaks at 236 and y * 6 at 234.
    save("left.png", 60, 40, [](int32_t x, int32_t y) { return TBGRPixel{uint8_t(x * 4), uint8_t(y * 6), 90}; });
    save("right.png", 64, 42, [](int32_t x, int32_t y) { return TBGRPixel{40, uint8_t(x * 3), uint8_t(y * 5)}; });
    save("photo.jpg", 64, 48, [](int32_t x, int32_t y) { return TBGRPixel{uint8_t(x * 4), uint8_t(y * 5), uint8_t(x + y)}; });
    // Six pictures, 30 to 35 pixels wide, each a grey ramp starting at i * 40; the brightest, for
    // i = 5 and x = 34, is 234.
    for (int i = 0; i < 6; ++i)
      save("pics/p" + std::to_string(i) + ".png", 30 + i, 20, [i](int32_t x, int32_t) { return Gray(uint8_t(i * 40 + x)); });
    // A card picture with a sound file of the same stem beside it; the test expects them as
    // copies/DSC0001.JPG and copies/DSC0001.JPG.wav.
    save("card/DCIM/DSC0001.JPG", 16, 16, [](int32_t, int32_t) { return Gray(5); });
    WriteText(Dir + "in/card/DCIM/DSC0001.WAV", "memo");
    // A scan turned by 12 degrees, with stuck pixels.
    save("scan.png", 220, 200, [](int32_t x, int32_t y) {
      // The angle is in radians, and dx, dy measure each pixel's centre from the middle (110, 100)
      // of the 220 x 200 picture.
      const double a = 12 * M_PI / 180, dx = x + 0.5 - 110, dy = y + 0.5 - 100;
      // u and v are the pixel's place turned back by the angle. Inside the 120 x 80 rectangle red
      // is 80 + (u + 60) mod 50, a ramp from 80 to 129; everything outside is white. At the middle
      // pixel u is about 0.39, so red is 80 + 60 % 50 = 90.
      const double u = dx * std::cos(a) - dy * std::sin(a), v = dx * std::sin(a) + dy * std::cos(a);
      if (std::fabs(u) <= 60 && std::fabs(v) <= 40) return TBGRPixel{uint8_t(80 + int(u + 60) % 50), 60, 120};
      return Gray(255);
    });
    // The mesh is a cube of size 60, written as ASC text.
    std::ofstream(Dir + "in/cube.asc", std::ios::binary) << WriteAscMesh("cube", MakeCubeMesh(60));
    // A scanned sheet at 127 dpi (0.5 cm is 25 pixels) holding three photos on white.
    SaveToolPicture(Dir + "in/sheet.png", *Make24(420, 220, [](int32_t x, int32_t y) {
      // Three photos: 100 x 100 at (30, 30), 100 x 130 at (180, 40) and 60 x 140 at (330, 50),
      // with at least 50 white pixels between them and the edges.
      const bool photo = (x >= 30 && x < 130 && y >= 30 && y < 130) || (x >= 180 && x < 280 && y >= 40 && y < 170) ||
                         (x >= 330 && x < 390 && y >= 50 && y < 190);
      // No photo pixel can be white, because green is always 80 and red lies between 120 and 169.
      return photo ? TBGRPixel{uint8_t(120 + y % 50), 80, uint8_t(40 + x % 60)} : Gray(255);
    }), 127);
  }

  // The lines, built by the windows where there is one.
  std::vector<std::string> Lines() {
    // Lines runs before any line does, so out/ is still empty here. The windows are only given
    // paths; files such as pair.bmp exist only once the lines run.
    const std::string in = Dir + "in/", out = Dir + "out/";
    std::vector<std::string> lines;
    {
      // Each window is filled in and clicked as a user would. The test keeps its ResultLine and
      // adds a SAVEAS for the image that line makes.
      Tanaglyphform w(nullptr, 0, "Auge Links / Rechts -> 3D-Bild ...");
      w.LeftEdit->SetText(in + "left.png");
      w.RightEdit->SetText(in + "right.png");
      w.mycombobox1->SetItemIndex(2);
      w.MoveX->SetText("3");
      w.RunButton->Click();
      lines.push_back(w.ResultLine);
      lines.push_back("SAVEAS FileName=\"" + out + "make3d.bmp\"");
    }
    // Written by hand, not by a window; the pair.bmp it saves is the input of the next window.
    lines.push_back("MAKE3D left=\"" + in + "left.png\" right=\"" + in + "right.png\" Mode=4");
    lines.push_back("SAVEAS FileName=\"" + out + "pair.bmp\"");
    {
      Tanaglyphform w(nullptr, 1, "3D-Bild -> Auge Links / Rechts ...");
      w.Pic3DEdit->SetText(out + "pair.bmp");
      w.mycombobox1->SetItemIndex(4);
      w.RunButton->Click();
      lines.push_back(w.ResultLine);
      lines.push_back("SAVEAS FileName=\"" + out + "lefteye.bmp\"");
      // The right eye's window comes to the front when the left eye's closes.
      lines.push_back("CLOSE");
      lines.push_back("SAVEAS FileName=\"" + out + "righteye.bmp\"");
    }
    {
      Tanaglyphform w(nullptr, 2, "3D-Gitter ...");
      w.MeshEdit->SetText(in + "cube.asc");
      w.OutWidth->SetText("160");
      w.OutHeight->SetText("120");
      w.TurnY->SetText("30");
      w.RunButton->Click();
      lines.push_back(w.ResultLine);
      lines.push_back("SAVEAS FileName=\"" + out + "mesh.bmp\"");
    }
    // Each photo of the sheet becomes a window of its own; the sheet stays behind them.
    lines.push_back("OPEN FileName=\"" + in + "sheet.png\"");
    // The pieces come as windows in front of the sheet. Each SAVEAS and CLOSE takes the front one,
    // so the names run down from piece3, and after three closes the sheet is saved as it stands.
    lines.push_back("EFFECT Name=Seperate Param1=20 Param2=0.5 Param3=16777215");
    for (const char* piece : {"piece3", "piece2", "piece1"}) {
      lines.push_back("SAVEAS FileName=\"" + out + piece + ".bmp\"");
      lines.push_back("CLOSE");
    }
    lines.push_back("SAVEAS FileName=\"" + out + "sheet.bmp\"");
    lines.push_back("OPEN FileName=\"" + in + "scan.png\"");
    // The scan is straightened and saved, then CutBorder and HotPixel run with no save of their
    // own. Their result reaches repaired.bmp through the stuck-pixel window's line.
    lines.push_back("EFFECT Name=StraightenBorder Param1=20 Param2=16777215");
    lines.push_back("SAVEAS FileName=\"" + out + "straight.bmp\"");
    lines.push_back("EFFECT Name=CutBorder Param1=30 Param2=16777215 Param3=0");
    lines.push_back("EFFECT Name=HotPixel Param1=38 Param2=1");
    {
      Tdefpixform w(nullptr, Form.get());
      TStringList p;
      // Two points for the stuck-pixel window, the second written with a space after the comma.
      p.Add("3,3");
      p.Add("4, 3");
      w.Memo1->SetLines(p);
      w.RunButton->Click();
      lines.push_back(w.ResultLine);
      lines.push_back("SAVEAS FileName=\"" + out + "repaired.bmp\"");
    }
    {
      // 220 x 200 is the size of the scan, the current image at this point.
      Tmosaicform w(nullptr, 220, 200);
      w.ProportionalBox->SetChecked(false);
      w.ColumnsEdit->SetText("5");
      w.RowsEdit->SetText("4");
      w.CellWidthEdit->SetText("16");
      w.CellHeightEdit->SetText("12");
      w.AdjustEdit->SetText("50");
      w.BorderBox->SetChecked(true);
      w.imageSourceframe1->DirectoryEdit1->SetText(in + "pics");
      // MakeInputs does not create in/tiles. Outputs reads only out/, so whatever lands there is
      // never compared.
      w.ThumbDirEdit->SetText(in + "tiles");
      w.RunButton->Click();
      lines.push_back(w.ResultLine);
      lines.push_back("SAVEAS FileName=\"" + out + "mosaic.bmp\"");
    }
    {
      // No SAVEAS follows: this line works on in/photo.jpg itself, which is why Outputs also reads
      // that file.
      Tlosslessjpgform w(nullptr);
      w.FileEdit->SetText(in + "photo.jpg");
      w.OpenBox->SetChecked(false);
      w.RunButton->Click();
      lines.push_back(w.ResultLine);
    }
    {
      Tdiginform w(nullptr);
      w.TargetEdit->SetText(out + "copies");
      w.imageSourceframe1->DirectoryEdit1->SetText(in + "card");
      w.imageSourceframe1->CheckBox6->SetChecked(true);
      w.BrowserBox->SetChecked(false);
      w.RunButton->Click();
      lines.push_back(w.ResultLine);
    }
    return lines;
  }

  // Every regular file under out/ is keyed by its path relative to out/, plus in/photo.jpg. The
  // files are read before out/ is emptied and made again for the next run.
  std::map<std::string, std::vector<uint8_t>> Outputs() {
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& e : fs::recursive_directory_iterator(Dir + "out"))
      if (e.is_regular_file()) files[e.path().lexically_relative(Dir + "out").string()] = ReadBytes(e.path().string());
    files["photo.jpg"] = ReadBytes(Dir + "in/photo.jpg");
    fs::remove_all(Dir + "out");
    fs::create_directories(Dir + "out");
    return files;
  }
};

TEST_F(ImageToolsBatch, WindowLinesAndTheProgramsBatchMakeTheSameFiles) {
  MakeInputs();
  // MakeInputs does not create out/, and the SAVEAS lines need it before the first line runs.
  fs::create_directories(Dir + "out");
  const std::vector<std::string> lines = Lines();
  for (const std::string& l : lines) {
    ASSERT_FALSE(l.empty());
    // Each line runs in this test's main window. Pump lets the windows and events it starts settle
    // before the next line.
    ASSERT_TRUE(CommandTest::Line(l)) << l;
    Pump();
  }
  // No dialog may appear. The streamed message is evaluated only on failure, so back() is called
  // only when the list is not empty.
  EXPECT_TRUE(Shown().empty()) << Shown().back().Text;
  const auto first = Outputs();
  // Every file the lines must make; the pieces and the sheet are checked apart below.
  for (const char* name : {"make3d.bmp", "pair.bmp", "lefteye.bmp", "righteye.bmp", "mesh.bmp", "straight.bmp", "repaired.bmp",
                           "mosaic.bmp", "copies/DSC0001.JPG", "copies/DSC0001.JPG.wav"})
    EXPECT_TRUE(first.count(name)) << name;
  // Three pieces side by side, one photo each, and then the sheet itself.
  auto size = [&](const std::string& Name) {
    // The stored bytes go back through a file because LoadToolPicture reads from a path.
    WriteBytes(Dir + "size.bmp", first.at(Name));
    TBitmap b;
    LoadToolPicture(Dir + "size.bmp", b);
    return std::pair{b.Width(), b.Height()};
  };
  // The sheet keeps its full 420 x 220 size after the pieces are taken from it.
  EXPECT_EQ(size("sheet.bmp"), std::pair(420, 220));
  int32_t widths = 0;
  for (const char* piece : {"piece1.bmp", "piece2.bmp", "piece3.bmp"}) {
    ASSERT_TRUE(first.count(piece)) << piece;
    const auto [w, h] = size(piece);
    // The photos are 100, 100 and 60 wide and 100, 130 and 140 high. The bounds leave room for a
    // margin but not for a piece spanning two photos, and the total width may not pass the sheet's
    // 420.
    EXPECT_TRUE(w >= 60 && w < 200 && h >= 100 && h <= 220) << piece << " " << w << " x " << h;
    widths += w;
  }
  EXPECT_LE(widths, 420);

#ifdef KV_PROGRAM_DIR
  MakeInputs();
  std::string job;
  // Each line is escaped for a batch file and ended with CR LF, and QUIT ends the job so the
  // program exits.
  for (const std::string& l : lines) job += EscapeBatchLine(l) + "\r\n";
  WriteText(Dir + "job.atp", job + "QUIT\r\n");
  // The program runs in Dir with no display variables set, its runtime, config and home folders
  // inside Dir, and at most 300 seconds; stderr is merged into the output kept for the failure
  // message.
  const TToolRun run = RunTool("cd " + Dir + " && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR=" +
                               Dir + " XDG_CONFIG_HOME=" + Dir + "config HOME=" + Dir + " timeout 300 " + KV_PROGRAM_DIR +
                               "kavrelin job.atp 2>&1");
  // The program must end by itself with status 0; a kill by timeout or a signal fails here.
  ASSERT_TRUE(WIFEXITED(run.Status) && WEXITSTATUS(run.Status) == 0) << run.Output;
  const auto again = Outputs();
  // The batch run must leave the same set of files, each byte for byte equal to the first run's.
  ASSERT_EQ(again.size(), first.size());
  for (const auto& [name, bytes] : first) {
    ASSERT_TRUE(again.count(name)) << name;
    EXPECT_TRUE(again.at(name) == bytes) << name << " differs";
  }
#endif
}

#ifdef KV_PROGRAM_DIR
// SHOWMESHDEMO from a batch, run by the program on the test display: the
// demo window comes up and draws the sample mesh while the batch waits, and
// the batch goes on once the window is closed with Escape.
class MeshDemoProgram : public TDisplaySessionTest {
 protected:
  // Whether the window shows a line of the red-blue picture: full red with no
  // green over the purple of the grey drawing (the glasses ramps have no blue).
  bool ShowsRedLine(const std::string& Window) {
    // Any old shot is removed, so a failed capture is not mistaken for a fresh one.
    const std::string shot = Dir + "shot.png";
    std::filesystem::remove(shot);
    // ImageMagick's import captures the window with this id into the PNG.
    RunCapture("DISPLAY=" + Display + " import -window " + Window + " '" + shot + "' 2>/dev/null");
    if (!FileExists(shot)) return false;
    TBitmap b;
    LoadToolPicture(shot, b);
    for (int32_t y = 0; y < b.Height(); ++y)
      for (int32_t x = 0; x < b.Width(); ++x) {
        const TBGRPixel p = static_cast<const TBGRPixel*>(b.ScanLine(y))[x];
        // The colour test: red at least 230, green at most 30 and blue at least 100.
        if (p.r >= 230 && p.g <= 30 && p.b >= 100) return true;
      }
    return false;
  }
};

TEST_F(MeshDemoProgram, BatchWaitsForTheDemoWindow) {
  if (!HaveTool("import")) GTEST_SKIP() << "ImageMagick's import is not installed";
  // after.bmp is written only by the lines after SHOWMESHDEMO, so its presence shows that the
  // batch went past the demo.
  WriteText(Dir + "job.atp", "SHOWMESHDEMO\r\nHIDDEN NEWIMAGE Width=7 Height=5 FillColor=0\r\nSAVEAS FileName=\"" + Dir +
                                 "after.bmp\"\r\nQUIT\r\n");
  const std::string log = Dir + "kavrelin.log";
  // The program's output goes to the log, which the failure messages show.
  const pid_t pid = StartCommand(std::string(KV_PROGRAM_DIR) + "kavrelin job.atp", log);
  ASSERT_GT(pid, 0);
  // Waits for a window of this process whose title starts with "3D-Gitter" and returns its id, or
  // an empty string.
  const std::string demo = WaitWindow("^3D-Gitter", pid);
  ASSERT_FALSE(demo.empty()) << ReadText(log);
  // Up to 60000 ms for the demo to draw; the batch must still be waiting during that time.
  EXPECT_TRUE(WaitFor([&] { return ShowsRedLine(demo); }, 60000)) << "the demo draws no mesh";
  EXPECT_FALSE(FileExists(Dir + "after.bmp")) << "the batch went on past the demo";
  const bool closed = WaitFor(
      [&] {
        // Focus and Escape are sent again on every try, until the demo's id is gone from the
        // visible windows.
        Xdo("windowfocus --sync " + demo);
        Xdo("key --clearmodifiers Escape");
        // Wrapping the list and the id in newlines matches whole lines only, so an id that merely
        // contains the demo's id does not count.
        return ("\n" + Xdo("search --onlyvisible --name '.'")).find("\n" + demo + "\n") == std::string::npos;
      },
      30000);
  ASSERT_TRUE(closed) << "Escape did not close the demo";
  // Up to 60 s after the demo closes for the batch to finish and the program to exit.
  const std::optional<int> exit = WaitExit(pid, 60000);
  ASSERT_TRUE(exit.has_value()) << "the program did not end: " << ReadText(log);
  EXPECT_EQ(*exit, 0) << ReadText(log);
  EXPECT_TRUE(FileExists(Dir + "after.bmp")) << ReadText(log);
}
#endif

}  // namespace
}  // namespace kv
