// Printing for real: the dialog's settings give the command line, the
// interpreter's "Print" with it writes a PDF through Qt whose page, as
// pdftoppm rasterises it, is the dialog's preview; and the program itself
// prints a batch's "Print" through a CUPS queue whose PDF shows the same page.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/batch/batch_escapes.h"
#include "app/child/child_window.h"
#include "app/dialogs/size_frames.h"
#include "app/params/param_strings.h"
#include "app/workflows/print_dialog.h"
#include "command_fixture.h"
#include "platform/rtl/pascal_math.h"
#include "platform/rtl/strings.h"
#include "platform/system/printer.h"
#include "platform/ui/button.h"
#include "platform/ui/check_list_box.h"
#include "platform/ui/speed_button.h"
#include "platform/ui/std_controls.h"
#include "support/file_size_limit.h"
#include "support/netpbm_io.h"
#include "support/outside_tools.h"
#include "support/temp_files.h"

namespace kv {
namespace {

using namespace kv::test;
namespace fs = std::filesystem;

// Blocks of colour: the edges between them are all a nearest-pixel and an
// averaging scaler may disagree on.
TBGRPixel Blocks(int32_t X, int32_t Y) {
  const int32_t i = X / 10 + 4 * (Y / 10);
  return TBGRPixel{uint8_t(40 * (i % 6)), uint8_t(200 - 30 * (i % 5)), uint8_t(255 - 50 * (i % 4))};
}

// Share of pixels of Expect (at its size, from Left, Top of Page) off by more than Tolerance in a channel.
double MismatchShare(TBitmap& Page, int32_t Left, int32_t Top, TBitmap& Expect, int Tolerance) {
  int64_t off = 0, all = 0;
  for (int32_t y = 0; y < Expect.Height() && y + Top < Page.Height(); ++y) {
    const auto* e = static_cast<const uint8_t*>(Expect.ScanLine(y));
    const auto* p = static_cast<const uint8_t*>(Page.ScanLine(y + Top)) + size_t(Left) * 3;
    for (int32_t x = 0; x < Expect.Width() && x + Left < Page.Width(); ++x, ++all)
      for (int c = 0; c < 3; ++c)
        if (std::abs(int(e[x * 3 + c]) - int(p[x * 3 + c])) > Tolerance) {
          ++off;
          break;
        }
  }
  return all ? double(off) / double(all) : 1.0;
}

// The first page of a PDF at Dpi, or an empty bitmap.
void Rasterise(const std::string& Pdf, int32_t Dpi, const std::string& Prefix, TBitmap& Out) {
  RunTool("pdftoppm -r " + std::to_string(Dpi) + " -f 1 -l 1 -singlefile '" + Pdf + "' '" + Prefix + "' 2>&1");
  ReadPnm(Prefix + ".ppm", Out);
  fs::remove(Prefix + ".ppm");
}

class PrintOutput : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    if (!HaveTool("pdftoppm")) GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    TPrinter& p = Printer();
    p.SetOutputFileName(Dir + "out.pdf");
    p.SetPaper(pkA4);
    p.SetOrientation(poPortrait);
    p.SetMarginsMM(5, 8, 5, 8);
    p.SetResolution(100);
  }
  void TearDown() override {
    Printer().SetOutputFileName("");
    CommandTest::TearDown();
  }
};

TEST_F(PrintOutput, DialogLineThroughTheInterpreterPrintsThePreviewedPage) {
  Tchild& child = MakeChild(40, 30, Blocks);
  Tprintform dialog(nullptr, 0, child.imager1, nullptr);
  dialog.printFrame1->SetBounds(0, 0, 400, 600);
  dialog.FormShow(nullptr);
  dialog.FitButton->Click();
  dialog.CutLinesBox->SetChecked(true);
  dialog.InfoList->SetChecked(5, true);  // picture width
  dialog.InfoList->SetChecked(6, true);  // and height
  dialog.printFrame1->QualityBox->Select(pqMax);
  dialog.PrintButton->Click();
  const std::string line = dialog.Command();
  // The keys in their order, with the choices made.
  size_t at = 0;
  for (const char* key : {"Print ", " Mode=0", " Specialsize=1", " DirectionPos=10", " NumPrints=1", " Withoffset=0",
                          " left=", " vleft=0", " top=", " vtop=0", " width=", " vwidth=0", " height=", " vheight=0",
                          " cutlines=1", " FontColor=", " ImageInfoSet=96"}) {
    const size_t found = line.find(key, at);
    ASSERT_NE(found, std::string::npos) << key << " in " << line;
    at = found;
  }
  TPrinter& p = Printer();
  // Fitted: as wide as the printable area, the edits show the layout.
  EXPECT_NEAR(ReadParamFloat(line, "width", 0), p.PageWidth(), 0.01);
  EXPECT_NEAR(ReadParamFloat(line, "height", 0), p.PageWidth() * 30.0 / 40.0, 0.01);
  TprintFrame& frame = *dialog.printFrame1;
  ASSERT_TRUE(frame.LayoutError.empty()) << frame.LayoutError;
  ASSERT_DOUBLE_EQ(frame.PreviewScale, 1.0);
  TBitmap& preview = frame.Image1->Bitmap();
  ASSERT_EQ(preview.Width(), p.PageWidth());

  ASSERT_TRUE(Line(line)) << line;
  TBitmap page;
  Rasterise(Dir + "out.pdf", 100, Dir + "page", page);
  ASSERT_FALSE(page.Empty());
  EXPECT_NEAR(page.Width(), p.PhysicalWidth(), 1);  // the paper in whole pixels, rounded either way
  EXPECT_LT(MismatchShare(page, p.PhysicalOffsetX(), p.PhysicalOffsetY(), preview, 40), 0.02);
  // The same picture, scaled: not a blank or shifted page.
  TBitmap blank(preview.Width(), preview.Height());
  FillFlat24(blank, Gray(255));
  EXPECT_GT(MismatchShare(page, p.PhysicalOffsetX(), p.PhysicalOffsetY(), blank, 40), 0.5);
}

TEST_F(PrintOutput, PosterAndCopiesMakeTheirPagesAndBadLinesMakeNoJob) {
  MakeChild(50, 20, Blocks);
  const int32_t w = Printer().PageWidth(), h = Printer().PageHeight();
  // 2.5 pages wide, one high: three pages, each its part of the picture.
  ASSERT_TRUE(Line("Print Mode=2" + WriteParamFloat("width", 2.5 * w) + WriteParamFloat("height", h)));
  if (HaveTool("pdfinfo")) {
    EXPECT_NE(RunCapture("pdfinfo '" + Dir + "out.pdf'").find("Pages:           3"), std::string::npos);
  }
  ASSERT_TRUE(Line("Print NumPrints=2 width=100 height=100"));
  if (HaveTool("pdfinfo")) {
    EXPECT_NE(RunCapture("pdfinfo '" + Dir + "out.pdf'").find("Pages:           2"), std::string::npos);
  }
  fs::remove(Dir + "out.pdf");
  EXPECT_FALSE(Line("Print width=0 height=100"));
  EXPECT_FALSE(Line("Print Mode=2 width=100000000 height=100"));
  // Copies of which none fits wholly on the page: no empty page printed as done.
  EXPECT_FALSE(Line("Print Mode=1" + WriteParamFloat("width", w + 1) + WriteParamFloat("height", 100)));
  EXPECT_FALSE(fs::exists(Dir + "out.pdf"));
  EXPECT_FALSE(Printer().Printing());
}

// A PDF printed over an earlier one replaces it only when it is whole: on a
// full disk (a file-size limit stands in for it) the line fails, saying that
// the file could not be written, and the earlier PDF stays byte for byte,
// with nothing left beside it.
TEST_F(PrintOutput, PdfOnAFullDiskFailsTheLineAndKeepsTheEarlierFile) {
  MakeChild(40, 30, Blocks);
  ASSERT_TRUE(Line("Print width=100 height=75"));
  const std::vector<uint8_t> earlier = ReadBytes(Dir + "out.pdf");
  ASSERT_FALSE(earlier.empty());
  // Noise does not compress: the page is far larger than the limit.
  MakeChild(400, 300, [](int32_t X, int32_t Y) {
    uint32_t h = uint32_t(X) * 2654435761u ^ uint32_t(Y) * 2246822519u;
    h ^= h >> 15;
    h *= 2654435761u;
    return TBGRPixel{uint8_t(h), uint8_t(h >> 8), uint8_t(h >> 16)};
  });
  test::TFileSizeLimit fullDisk(65536);
  ASSERT_TRUE(fullDisk.Active());
  std::string failure = "(none)";
  try {
    RunLine("Print width=800 height=600");
  } catch (const Exception& e) {
    failure = e.Message();
  }
  fullDisk.Lift();
  EXPECT_NE(failure.find("\"" + Dir + "out.pdf\" kann nicht geschrieben werden"), std::string::npos) << failure;
  EXPECT_EQ(ReadBytes(Dir + "out.pdf"), earlier);
  for (const auto& e : fs::directory_iterator(Dir))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  EXPECT_FALSE(Printer().Printing());
}

#ifdef KV_PROGRAM_DIR
// The program prints Line on the picture File through the CUPS queue (set up
// by .ci/run: CUPS_SERVER and KV_CUPS_QUEUE), whose PDF printer writes the
// file into the user's home; returns that PDF, "" when none came.
std::string PrintThroughQueue(const std::string& Dir, const std::string& Queue, const std::string& File,
                              const std::string& Line) {
  // cups-pdf writes into the submitting user's home, named after the job's title (the file).
  const passwd* pw = getpwuid(getuid());
  if (!pw) return {};
  const std::string outDir = std::string(pw->pw_dir) + "/PDF/";
  const std::string base = fs::path(File).stem().string();
  WriteText(Dir + "job.atp", "OPEN FileName=\"" + File + "\"\r\n" + EscapeBatchLine(Line) + "\r\nQUIT\r\n");
  const TToolRun run = RunTool("cd " + Dir + " && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM PRINTER=" +
                               Queue + " XDG_RUNTIME_DIR=" + Dir + " XDG_CONFIG_HOME=" + Dir + "config HOME=" + Dir +
                               " timeout 300 " + KV_PROGRAM_DIR + "kavrelin job.atp 2>&1");
  EXPECT_TRUE(WIFEXITED(run.Status) && WEXITSTATUS(run.Status) == 0) << run.Output;
  // The queue works on its own time: wait for the file with a deadline.
  std::string pdf;
  for (int i = 0; i < 600 && pdf.empty(); ++i) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(outDir, ec))
      if (e.path().filename().string().find(base) != std::string::npos && e.path().extension() == ".pdf") {
        // cups-pdf renames the finished file into place.
        pdf = e.path().string();
      }
    if (pdf.empty()) RunTool("sleep 0.1");
  }
  return pdf;
}

// The first page of a PDF the queue wrote, at Dpi, waiting while it is still being written; the file is removed.
void QueuePage(const std::string& Pdf, int32_t Dpi, const std::string& Prefix, TBitmap& Page) {
  for (int i = 0; i < 300 && Page.Empty(); ++i) {
    Rasterise(Pdf, Dpi, Prefix, Page);
    if (Page.Empty()) RunTool("sleep 0.1");
  }
  fs::remove(Pdf);
}
#endif

// The program prints a batch's line through a real CUPS queue whose PDF
// shows the page as the program laid it out for that queue.
TEST_F(PrintOutput, ProgramPrintsThroughTheCupsQueue) {
#ifndef KV_PROGRAM_DIR
  GTEST_SKIP() << "the program is not built";
#else
  const char* queue = std::getenv("KV_CUPS_QUEUE");
  if (!queue || !*queue || !std::getenv("CUPS_SERVER")) GTEST_SKIP() << "no CUPS queue (.ci/run starts one)";
  const std::string file = Dir + "kvprint" + std::to_string(getpid()) + ".png";
  MakeChild(40, 30, Blocks);
  ASSERT_TRUE(Line("SAVEAS FileName=\"" + file + "\""));
  const std::string line = "Print Specialsize=1 DirectionPos=0 cutlines=1 ImageInfoSet=1";
  const std::string pdf = PrintThroughQueue(Dir, queue, file, line);
  ASSERT_FALSE(pdf.empty()) << "no PDF from the queue";
  // The page as the program laid it out for that queue.
  TPrinter p;
  p.SetPrinterName(queue);
  TBitmap expect(p.PageWidth(), p.PageHeight());
  FillFlat24(expect, Gray(255));
  {
    TCanvas c(expect);
    TPrintDevice dev = PrintDeviceOf(p);
    dev.Printer = nullptr;
    PrintWithLayout(PrintSourceOf(*Form->getimager()), &c, p.PageWidth(), p.PageHeight(), 1, true, line, dev);
  }
  TBitmap page;
  QueuePage(pdf, p.Resolution(), Dir + "queue", page);
  ASSERT_FALSE(page.Empty());
  EXPECT_LT(MismatchShare(page, p.PhysicalOffsetX(), p.PhysicalOffsetY(), expect, 48), 0.03);
#endif
}

// A JPEG whose density says a few pixels per inch prints at "Originalgröße"
// whole, at the resolution the print dialog names (the screen's), and not as
// the corner of a picture metres wide.
TEST_F(PrintOutput, PictureWithoutABelievableResolutionPrintsWholeAtTheNamedOne) {
#ifndef KV_PROGRAM_DIR
  GTEST_SKIP() << "the program is not built";
#else
  const char* queue = std::getenv("KV_CUPS_QUEUE");
  if (!queue || !*queue || !std::getenv("CUPS_SERVER")) GTEST_SKIP() << "no CUPS queue (.ci/run starts one)";
  if (!HaveTool("convert") || !HaveTool("identify")) GTEST_SKIP() << "ImageMagick is not installed";
  // Red with a blue bottom-right quarter, stating 4 pixels per inch.
  const std::string file = Dir + "kvlowres" + std::to_string(getpid()) + ".jpg";
  ASSERT_EQ(test::Run("convert -size 240x160 xc:red -fill blue -draw 'rectangle 120,80 239,159' -units PixelsPerInch "
                "-density 4 -quality 95 '" + file + "'"),
            0);
  ASSERT_EQ(RunCapture("identify -format '%x' '" + file + "'").substr(0, 1), "4");
  // What the dialog names for it.
  TPrinter p;
  p.SetPrinterName(queue);
  TPrintDevice dev = PrintDeviceOf(p);
  dev.Printer = nullptr;
  {
    ASSERT_TRUE(Line("OPEN FileName=\"" + file + "\""));
    ASSERT_EQ(Form->getimager()->IOParams().DpiX, 4);
    Tprintform dialog(nullptr, 0, Form->getimager(), nullptr);
    dialog.FormShow(nullptr);
    EXPECT_EQ(dialog.sizeframe1->orres->Caption(), IntToStr(Round(dev.ScreenPpi)) + " dpi");
  }
  const std::string pdf = PrintThroughQueue(Dir, queue, file, "Print Specialsize=3 DirectionPos=10");
  ASSERT_FALSE(pdf.empty()) << "no PDF from the queue";
  const int32_t dpi = p.Resolution();
  TBitmap page;
  QueuePage(pdf, dpi, Dir + "lowres", page);
  ASSERT_FALSE(page.Empty());
  // The picture at the screen's resolution from the printable area's corner:
  // its blue quarter lies wholly on the page, red above and left of it, white beyond.
  const double scale = dpi / dev.ScreenPpi;
  const int32_t x0 = p.PhysicalOffsetX(), y0 = p.PhysicalOffsetY();
  const int32_t w = Round32(240 * scale), h = Round32(160 * scale);
  ASSERT_LT(x0 + w + 5, page.Width());
  ASSERT_LT(y0 + h + 5, page.Height());
  auto near = [&](int32_t X, int32_t Y, TColor C) {
    const TColor got = page.GetPixelColor(X, Y);
    return std::abs(int(got & 0xFF) - int(C & 0xFF)) < 40 && std::abs(int((got >> 8) & 0xFF) - int((C >> 8) & 0xFF)) < 40 &&
           std::abs(int((got >> 16) & 0xFF) - int((C >> 16) & 0xFF)) < 40;
  };
  EXPECT_TRUE(near(x0 + w / 4, y0 + h / 4, clRed));
  EXPECT_TRUE(near(x0 + w * 3 / 4, y0 + h * 3 / 4, clBlue));
  EXPECT_TRUE(near(x0 + w - 3, y0 + h - 3, clBlue));
  EXPECT_TRUE(near(x0 + w + 5, y0 + h / 2, clWhite));
  EXPECT_TRUE(near(x0 + w / 2, y0 + h + 5, clWhite));
#endif
}

}  // namespace
}  // namespace kv
