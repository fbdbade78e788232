// A picture opened and saved back by the program, run as users run it (a
// batch file in a temporary home), is not made worse than the file was: the
// outside tools that made the file judge what comes back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/batch/run_status.h"
#include "support/bitmap_patterns.h"
#include "support/netpbm_io.h"
#include "support/outside_tools.h"
#include "support/program_batch.h"

namespace kv {
namespace {

class ProgramSaveBack : public test::TProgramBatchTest {
 protected:
  void SetUp() override {
    test::TProgramBatchTest::SetUp();
    if (IsSkipped()) return;
    for (const char* tool : {"convert", "compare", "identify", "cjpeg", "djpeg", "tiffcp", "tiffinfo", "pnmtopng",
                             "pamtogif", "pgmramp"})
      if (!test::HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  // Runs a shell command in the folder; the test fails when it does.
  void Make(const std::string& Command) {
    ASSERT_EQ(test::Run("cd " + Dir + " && (" + Command + ") >/dev/null 2>&1"), 0) << Command;
  }
  std::string Tool(const std::string& Command) { return test::RunCapture("cd " + Dir + " && " + Command + " 2>&1"); }
  // ImageMagick's signal-to-noise ratio of B against A in dB ("inf" for the same pixels: a huge number).
  double Psnr(const std::string& A, const std::string& B) {
    const std::string r = Tool("compare -metric PSNR '" + A + "' '" + B + "' null:");
    return r.rfind("inf", 0) == 0 ? 1e9 : std::atof(r.c_str());
  }
  // Pixels that differ at all, as ImageMagick counts them.
  std::string Differing(const std::string& A, const std::string& B) {
    return Tool("compare -metric AE '" + A + "' '" + B + "' null:");
  }
  std::string SaveAs(const std::string& To) const { return "SAVEAS FileName=\"" + Dir + To + "\""; }
  static size_t Count(const std::string& Text, const std::string& Part) {
    size_t n = 0;
    for (size_t at = Text.find(Part); at != std::string::npos; at = Text.find(Part, at + 1)) ++n;
    return n;
  }
};

// Fine colour detail, which chroma subsampling smears: red and blue change
// from pixel to pixel. Large enough for the writer's strips on every core.
void WriteColourDetail(const std::string& Path) {
  test::WritePnm(Path, *test::Make24(1200, 900, [](int32_t x, int32_t y) {
    const bool red = (x / 2 + y) % 3 == 0;
    return TBGRPixel{uint8_t(red ? 40 : 200 - y % 50), uint8_t((x * 7 + y) % 90), uint8_t(red ? 220 : 30 + x % 40)};
  }));
}

// The file's chroma sampling is kept, and the picture comes back about as
// close to the file as the tool that made it gets by encoding it again with
// the same settings (2 x 2 for every file took 30 dB off a 1 x 1 one).
TEST_F(ProgramSaveBack, AJpegSavedBackKeepsItsChromaSamplingAndComesCloseToTheToolsOwnReencode) {
  WriteColourDetail(Dir + "src.ppm");
  struct TCase {
    const char* File;
    std::string MakeIt;      // from src.ppm
    std::string Reencode;    // the tool's own encoding of File's pixels with the same settings, to ref-<File>
    const char* Sampling;    // as identify reports it
    double Margin;           // dB below the tool's re-encode that ours may come
  };
  const std::vector<TCase> cases = {
      {"s444.jpg", "cjpeg -sample 1x1 -quality 90 -outfile s444.jpg src.ppm",
       "djpeg s444.jpg | cjpeg -sample 1x1 -quality 90 -outfile ref-s444.jpg", "1x1,1x1,1x1", 2},
      {"s444q100.jpg", "cjpeg -sample 1x1 -quality 100 -outfile s444q100.jpg src.ppm",
       "djpeg s444q100.jpg | cjpeg -sample 1x1 -quality 100 -outfile ref-s444q100.jpg", "1x1,1x1,1x1", 2},
      {"s422.jpg", "cjpeg -sample 2x1 -quality 90 -outfile s422.jpg src.ppm",
       "djpeg s422.jpg | cjpeg -sample 2x1 -quality 90 -outfile ref-s422.jpg", "2x1,1x1,1x1", 2},
      {"s420.jpg", "cjpeg -quality 90 -outfile s420.jpg src.ppm",
       "djpeg s420.jpg | cjpeg -quality 90 -outfile ref-s420.jpg", "2x2,1x1,1x1", 2},
      {"cmyk.jpg", "convert src.ppm -colorspace CMYK -quality 90 cmyk.jpg",
       // Its colours pass through the picture's RGB and back: about 6 dB below
       // the tool's, where 2 x 2 luma sampling took off some 7 dB more.
       "convert cmyk.jpg -quality 90 -sampling-factor 1x1 ref-cmyk.jpg", "1x1,1x1,1x1,1x1", 8},
  };
  std::vector<std::string> lines;
  for (const TCase& c : cases) {
    Make(c.MakeIt);
    Make(c.Reencode);
    ASSERT_EQ(Tool(std::string("identify -format %[jpeg:sampling-factor] ") + c.File), c.Sampling) << c.File;
    lines.push_back(Open(c.File));
    lines.push_back(SaveAs(std::string("out-") + c.File));
    lines.push_back("CLOSE");
  }
  const test::TProgramRun run = Run(lines);
  EXPECT_EQ(run.Status, kRunDone) << run.Output;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    const std::string out = std::string("out-") + c.File;
    EXPECT_EQ(Tool("identify -format %[jpeg:sampling-factor] " + out), c.Sampling);
    EXPECT_EQ(Tool("identify -format %Q " + out), Tool(std::string("identify -format %Q ") + c.File));
    const double ours = Psnr(c.File, out), theirs = Psnr(c.File, std::string("ref-") + c.File);
    EXPECT_GE(ours, theirs - c.Margin) << "ours " << ours << " dB, the tool's " << theirs << " dB";
  }
}

// A gray picture saved back as gray has the same pixels, every level from 0
// to 255 (the gray of equal channels was one to three levels darker).
TEST_F(ProgramSaveBack, AGrayPictureSavedBackAsGrayKeepsItsPixels) {
  Make("pgmramp -lr 256 40 > ramp.pgm && convert ramp.pgm -compress none ramp.tif");
  const test::TProgramRun run = Run({Open("ramp.pgm"), SaveAs("out.pgm"), "CLOSE", Open("ramp.tif"),
                                     SaveAs("out-tif.pgm") + " BPS=8 SPP=1", "CLOSE"});
  EXPECT_EQ(run.Status, kRunDone) << run.Output;
  EXPECT_EQ(Tool("head -c 2 out.pgm"), "P5");
  EXPECT_EQ(Differing("ramp.pgm", "out.pgm"), "0");
  EXPECT_EQ(Differing("ramp.pgm", "out-tif.pgm"), "0");
}

// A picture of exactly 256 colours fits a palette of 256: every palette
// writer keeps its colours (PNG quantized it again to 197 of them).
TEST_F(ProgramSaveBack, APictureOf256ColoursKeepsThemInEveryPaletteFormat) {
  test::WritePnm(Dir + "src.ppm", *test::Make24(64, 64, [](int32_t x, int32_t y) {
    const int32_t i = y / 4 * 16 + x / 4;  // 256 blocks of 4 x 4, each its own colour
    return TBGRPixel{uint8_t(i * 37 % 256), uint8_t(i * 91 % 256 / 2 + i % 2 * 128), uint8_t(i)};
  }));
  Make("pnmtopng src.ppm > p8.png");
  ASSERT_EQ(Tool("identify -format '%k %[png:IHDR.color-type-orig]' p8.png"), "256 3");
  std::vector<std::string> lines;
  const char* outs[] = {"png.png", "out.gif", "out.pcx", "out.tif", "out.bmp", "out.tga"};
  for (const char* out : outs) {
    lines.push_back(Open("p8.png"));
    lines.push_back(SaveAs(out) + " BPS=8 SPP=1");
    lines.push_back("CLOSE");
  }
  const test::TProgramRun run = Run(lines);
  EXPECT_EQ(run.Status, kRunDone) << run.Output;
  for (const char* out : outs) {
    SCOPED_TRACE(out);
    EXPECT_EQ(Tool(std::string("identify -format %k ") + out), "256");
    EXPECT_EQ(Differing("src.ppm", out), "0");
  }
  // The file is still a palette PNG.
  EXPECT_EQ(Tool("identify -format %[png:IHDR.color-type-orig] png.png"), "3");
}

// Saving one picture over a file of several pages deletes all but one: it
// is asked, and with nobody to answer the file keeps its pages and the run
// says that something was left unsaved.
TEST_F(ProgramSaveBack, APictureSavedOverAFileOfSeveralPagesWithNobodyToAskKeepsTheFile) {
  Make("convert -size 40x30 xc:red a.ppm && convert -size 40x30 xc:lime b.ppm && convert -size 40x30 xc:blue c.ppm"
       " && convert a.ppm b.ppm c.ppm -compress none m.tif && convert a.ppm b.ppm c.ppm m.gif");
  ASSERT_EQ(Tool("tiffinfo m.tif | grep -c 'TIFF Directory'"), "3\n");
  ASSERT_EQ(Tool("identify m.gif | wc -l"), "3\n");
  const std::string tif = test::ReadText(Dir + "m.tif"), gif = test::ReadText(Dir + "m.gif");
  const test::TProgramRun run =
      Run({Open("m.tif"), SaveAs("m.tif"), "CLOSE", Open("m.gif"), SaveAs("m.gif"), "CLOSE"});
  EXPECT_EQ(run.Status, kRunLeftUnsaved) << run.Output;
  EXPECT_EQ(test::ReadText(Dir + "m.tif"), tif);
  EXPECT_EQ(test::ReadText(Dir + "m.gif"), gif);
  EXPECT_EQ(Count(run.Output, "hat 3 Seiten"), 1u) << run.Output;
  EXPECT_EQ(Count(run.Output, "hat 3 Einzelbilder"), 1u) << run.Output;
}

// What a save back cannot keep is said once, when the file opens, on
// standard error for a batch; the run's status is not changed by it.
TEST_F(ProgramSaveBack, WhatASaveBackCannotKeepIsSaidOnceWhenTheFileOpens) {
  Make("convert -size 40x30 gradient:red-blue -depth 16 deep.png"
       " && convert -size 40x30 gradient:red-blue -depth 8 -colorspace CMYK -compress none cmyk.tif"
       " && convert -size 40x30 gradient:red-blue -depth 8 -alpha set -channel A -evaluate set 50% +channel"
       " -type TrueColorAlpha alpha.tga"
       " && convert -size 40x30 gradient:red-blue -depth 8 plain.png");
  const test::TProgramRun run = Run({Open("deep.png"), SaveAs("deep-out.png"), "CLOSE", Open("cmyk.tif"),
                                     "CLOSE", Open("alpha.tga"), "CLOSE", Open("plain.png"), "CLOSE"});
  EXPECT_EQ(run.Status, kRunDone) << run.Output;
  EXPECT_EQ(Count(run.Output, "Beim Zurückspeichern fehlen"), 3u) << run.Output;
  const auto said = [&](const std::string& File, const std::string& What) {
    const size_t at = run.Output.find("Die Datei " + Dir + File + " wird nicht vollständig übernommen");
    return at != std::string::npos && run.Output.find(What, at) < run.Output.find('\n', at);
  };
  EXPECT_TRUE(said("deep.png", "16 Bit je Farbkanal")) << run.Output;
  EXPECT_TRUE(said("cmyk.tif", "CMYK")) << run.Output;
  EXPECT_TRUE(said("alpha.tga", "Alphakanal")) << run.Output;
  EXPECT_EQ(run.Output.find("plain.png wird"), std::string::npos) << run.Output;
}

}  // namespace
}  // namespace kv
