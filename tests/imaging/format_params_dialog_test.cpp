// The format parameters dialog, shown through the scripted dialog service:
// pages by bits, list rules, the lock, what OK, Apply and Cancel write, and
// the preview's file sizes against real files written with the same
// parameters and read by ImageMagick.
#include "imaging/views/io_previews.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <memory>
#include <string>

#include "imaging/formats/file_types.h"
#include "imaging/formats/gif_lzw.h"
#include "imaging/views/palette_dialog.h"
#include "platform/rtl/strings.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/qt_app.h"
#include "support/bitmap_patterns.h"
#include "support/outside_tools.h"
#include "support/temp_files.h"

namespace kv {
namespace {

using namespace kv::test;

class FormatParamsDialogTest : public TTempFolderTest {
 protected:
  // A missing or widget-less Qt application skips every test in this fixture rather than failing
  // it.
  void SetUp() override {
    TTempFolderTest::SetUp();
    try {
      EnsureQtApplication();
    } catch (const EInvalidOperation&) {
      GTEST_SKIP() << "a Qt application without widgets exists in this process";
    }
    // The GIF page's preview encodes through these hooks; TearDown clears them again.
    InstallGifLzwHooks();
    // A picture with gradients and edges, so that every format has work to do.
    Pic = Make24(61, 47, [](int32_t x, int32_t y) {
      return TBGRPixel{static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 5),
                       static_cast<uint8_t>((x / 8 + y / 8) % 2 ? 220 : 30)};
    });
    // The record is created without an owner. Each test seeds only the fields it checks, and Show
    // hands it to the dialog.
    Rec = std::make_unique<TIOParamsVals>(nullptr);
  }
  void TearDown() override {
    // Clears the hooks so that a later test in the same process never inherits them.
    GifLzwDecoderHook = nullptr;
    GifLzwEncoderHook = nullptr;
    TTempFolderTest::TearDown();
  }

  // Shows a fresh dialog on Rec with the page bits; Script works the form
  // and returns its modal result. Returns what Execute returned.
  bool Show(int32_t Pages, const std::function<TModalResult(TfIOPreviews&)>& Script, bool Lock = true) {
    auto form = std::make_unique<TfIOPreviews>(nullptr);
    form->SetParams(Rec.get());
    form->SetDefaultLockPreview(Lock);
    form->Imager1->Bitmap().Assign(Pic.get());
    if (!form->SetupPages(Pages)) return false;
    TScriptedDialogsScope dialogs;
    dialogs->AnswerModal([&](TCustomForm& F) { return Script(static_cast<TfIOPreviews&>(F)); });
    return form->Execute();
  }

  // The size a real file of the record's parameters has.
  int64_t RealFileSize(const std::string& Name) {
    // Saves Pic by the extension of Name, with a copy of Rec's parameters. That makes the file
    // directly comparable with the size the dialog reported.
    TImagerIO io(nullptr);
    io.AttachBitmap(Pic.get());
    io.Params().Assign(*Rec);
    io.SaveToFileByExtension(Dir + Name);
    EXPECT_FALSE(io.Aborted()) << Name << ": " << io.AbortReason();
    return static_cast<int64_t>(std::filesystem::file_size(Dir + Name));
  }

  static std::vector<std::string> VisibleTabs(TfIOPreviews& F) {
    std::vector<std::string> v;
    // Only visible sheets are listed, in tab order, so comparisons check both which pages appear
    // and their order.
    for (TTabSheet* s : F.PageControl1->VisiblePages()) v.push_back(s->Caption());
    return v;
  }

  std::unique_ptr<TBitmap> Pic;
  std::unique_ptr<TIOParamsVals> Rec;
};

TEST_F(FormatParamsDialogTest, PagesFollowTheBits) {
  // With bit 2, only the page of the record's own file type appears. Cancel makes Execute return
  // false.
  Rec->FileType = ioPCX;
  EXPECT_TRUE(Show(2, [](TfIOPreviews& F) {
    EXPECT_EQ(VisibleTabs(F), std::vector<std::string>{"PCX"});
    EXPECT_EQ(F.ActivePageKind(), ppPCX);
    return mrCancel;
  }) == false);
  // Nothing to show: the form is never shown (an unexpected show would abort).
  Rec->FileType = ioWMF;
  TfIOPreviews form(nullptr);
  form.SetParams(Rec.get());
  EXPECT_FALSE(form.SetupPages(2));
  EXPECT_TRUE(form.SetupPages(2 | 8));

  // Bit 1 shows all seven pages whatever the file type, opens on JPEG and starts with Apply
  // disabled.
  Show(1, [](TfIOPreviews& F) {
    EXPECT_EQ(VisibleTabs(F), (std::vector<std::string>{"JPEG", "TIFF", "GIF", "BMP", "PCX", "PNG", "TGA"}));
    EXPECT_EQ(F.ActivePageKind(), ppJPEG);
    EXPECT_EQ(F.Caption(), "Paramters preview");
    EXPECT_FALSE(F.ApplyButton->Enabled());
    return mrCancel;
  });
  Show(16 | 128, [](TfIOPreviews& F) {
    EXPECT_EQ(VisibleTabs(F), (std::vector<std::string>{"GIF", "PNG"}));
    return mrCancel;
  });
}

TEST_F(FormatParamsDialogTest, ColourListRules) {
  struct Case {
    int32_t Samples, Bits, Photometric, Colors;
  };
  // The third number is the TIFF photometric value: 0 is WhiteIsZero, 1 BlackIsZero, 2 RGB, 3
  // Palette, 6 YCbCr. RGB and YCbCr give the 16M entry even for a single 1- or 4-bit sample. A
  // gray interpretation of 8 bits (photometric 0, or 1 with three samples) gives 256.
  for (const Case& c : {Case{1, 1, 1, tcBW}, Case{1, 4, 3, tc16}, Case{1, 8, 3, tc256}, Case{1, 16, 3, tc65536},
                        Case{3, 8, 2, tc16M}, Case{1, 1, 2, tc16M}, Case{1, 8, 0, tc256}, Case{3, 8, 1, tc256},
                        Case{1, 4, 6, tc16M}, Case{1, 1, 0, tcBW}})
    EXPECT_EQ(TiffColorsOf(c.Samples, c.Bits, c.Photometric), c.Colors)
        << c.Samples << "x" << c.Bits << " photometric " << c.Photometric;
  EXPECT_EQ(BmpColorsOf(3, 5), bc65536);
  EXPECT_EQ(BmpColorsOf(1, 4), bc16);
  EXPECT_EQ(PcxColorsOf(1, 8), pc256);
  EXPECT_EQ(SmallColorsOf(1, 4), sc256);
  EXPECT_EQ(SmallColorsOf(1, 1), scBW);
  // CMYK asks for four samples rather than RGB's three.
  EXPECT_EQ(TiffSampleBits(tc16M, kTiffCMYK).Samples, 4);
  EXPECT_EQ(BmpSampleBits(bc16M32).Bits, 8);
  // Every entry writes what reads back as the same entry (both 16M BMP entries as 16M).
  for (int32_t e = tcBW; e <= tc16M; ++e) {
    // BlackIsZero is used only for the black-and-white entry. Every other entry asks for RGB, and
    // single-sample results are read back as palette.
    const TSampleBits sb = TiffSampleBits(e, e == tcBW ? kTiffBlackIsZero : kTiffRGB);
    const int32_t photometric = sb.Samples == 1 ? (e == tcBW ? kTiffBlackIsZero : kTiffPalette) : kTiffRGB;
    EXPECT_EQ(TiffColorsOf(sb.Samples, sb.Bits, photometric), e) << "tiff " << e;
  }
  for (int32_t e = bcBW; e <= bc16M32; ++e)
    EXPECT_EQ(BmpColorsOf(BmpSampleBits(e).Samples, BmpSampleBits(e).Bits), std::min<int32_t>(e, bc16M)) << e;
  for (int32_t e = pcBW; e <= pc16M; ++e)
    EXPECT_EQ(PcxColorsOf(PcxSampleBits(e).Samples, PcxSampleBits(e).Bits), e) << "pcx " << e;
  for (int32_t e = scBW; e <= sc16M; ++e)
    EXPECT_EQ(SmallColorsOf(SmallSampleBits(e).Samples, SmallSampleBits(e).Bits), e) << "small " << e;
}

TEST_F(FormatParamsDialogTest, TiffListsLockEachOther) {
  Rec->TiffPhotometric = kTiffRGB;
  Show(8, [](TfIOPreviews& F) {
    // Choosing 16 colours forces a palette interpretation, and black and white forces BlackIsZero.
    F.Tiff.Colors->Select(tc16);
    EXPECT_EQ(F.Tiff.Photometric->Item(F.Tiff.Photometric->ItemIndex()), "RGBPALETTE");
    F.Tiff.Colors->Select(tcBW);
    EXPECT_EQ(F.Tiff.Photometric->Item(F.Tiff.Photometric->ItemIndex()), "BLACKISZERO/Gray");
    F.Tiff.Colors->Select(tc16M);
    // In the other direction, BlackIsZero over 16M drops to 256 levels of gray, and CMYK lifts the
    // list back to 16M.
    F.Tiff.Photometric->Select(kTiffBlackIsZero);
    EXPECT_EQ(F.Tiff.Colors->ItemIndex(), tc256);
    F.Tiff.Photometric->Select(kTiffCMYK);
    EXPECT_EQ(F.Tiff.Colors->Item(F.Tiff.Colors->ItemIndex()), "16M");
    // The script clicks OK itself and returns mrNone, leaving the modal result to the button.
    F.OKButton->Click();
    return mrNone;
  });
  EXPECT_EQ(Rec->TiffPhotometric, kTiffCMYK);
  // CMYK at 16M is written as four samples of 8 bits each.
  EXPECT_EQ(Rec->SamplesPerPixel, 4);
  EXPECT_EQ(Rec->BitsPerSample, 8);
}

TEST_F(FormatParamsDialogTest, WithTheLockUpOnlyPreviewUpdatesTheResult) {
  Rec->JpegQuality = 90;
  // The last argument, false, starts with the lock up, so edits mark the result stale without
  // rendering it.
  Show(4, [](TfIOPreviews& F) {
    EXPECT_FALSE(F.LockButton->Down());
    EXPECT_TRUE(F.PreviewButton->Enabled());
    const std::string before = F.Sizes[ppJPEG].Compressed->Caption();
    EXPECT_NE(before, "---");
    const int64_t renders = F.Imager2->RenderCount();
    // Typing in the edit moves the track bar. With the lock up, however, neither the size label
    // nor Imager2's render count changes until Preview is clicked. Apply is enabled as soon as a
    // value differs.
    F.Jpeg.Quality->SetText("10");
    EXPECT_EQ(F.Jpeg.QualityTrack->Position(), 10);
    EXPECT_EQ(F.Sizes[ppJPEG].Compressed->Caption(), before);
    EXPECT_EQ(F.Imager2->RenderCount(), renders);
    EXPECT_TRUE(F.ApplyButton->Enabled());
    F.PreviewButton->Click();
    EXPECT_NE(F.Sizes[ppJPEG].Compressed->Caption(), before);
    // The track bar writes the edit; the lock pressed previews at once and disables "&Preview".
    F.Jpeg.QualityTrack->SetPosition(55);
    EXPECT_EQ(F.Jpeg.Quality->Text(), "55");
    F.LockButton->Click();
    EXPECT_TRUE(F.LockButton->Down());
    EXPECT_FALSE(F.PreviewButton->Enabled());
    return mrCancel;
  }, false);
  // Cancel discards the unapplied quality of 55.
  EXPECT_EQ(Rec->JpegQuality, 90);  // cancelled
}

// The JPEG page shows the chroma sampling the file was read with, and OK keeps the one chosen.
TEST_F(FormatParamsDialogTest, JpegPageShowsAndSetsTheChromaSampling) {
  Rec->JpegSampling = 2;
  Show(4, [](TfIOPreviews& F) {
    // Sampling value 2 is the list's third item, 4:4:4.
    EXPECT_EQ(F.Jpeg.Sampling->Item(F.Jpeg.Sampling->ItemIndex()), "1x1 (4:4:4)");
    F.Jpeg.Sampling->Select(1);
    F.OKButton->Click();
    return mrNone;
  });
  EXPECT_EQ(Rec->JpegSampling, 1);
}

TEST_F(FormatParamsDialogTest, OkWritesOnlyTheActivePage) {
  Rec->JpegQuality = 80;
  Show(1, [](TfIOPreviews& F) {
    F.Jpeg.Quality->SetText("20");
    // Switching pages leaves Apply disabled, and the quality typed on the JPEG page is not
    // written, because OK writes only the active page.
    F.PageControl1->SelectPage(F.Sheets[ppGIF]);
    EXPECT_EQ(F.ActivePageKind(), ppGIF);
    EXPECT_FALSE(F.ApplyButton->Enabled());
    // Item 3 is 16 colours, so OK stores 4 bits per sample (2^4 = 16).
    F.Gif.Colors->Select(3);  // 16 colours
    F.Gif.DelayTime->SetText("25");
    F.Gif.Interlaced->SetChecked(true);
    F.OKButton->Click();
    return mrNone;
  });
  EXPECT_EQ(Rec->JpegQuality, 80);
  EXPECT_EQ(Rec->BitsPerSample, 4);
  EXPECT_EQ(Rec->GifDelayTime, 25);
  EXPECT_TRUE(Rec->GifInterlaced);
}

TEST_F(FormatParamsDialogTest, ApplyWritesAndCancelKeepsWhatApplyWrote) {
  Rec->PngCompression = 5;
  Show(128, [](TfIOPreviews& F) {
    F.Png.Compression->Select(9);
    // Apply writes the page at once and disables itself again until the next change.
    F.ApplyButton->Click();
    EXPECT_FALSE(F.ApplyButton->Enabled());
    // This later change is dropped by Cancel, while the applied compression of 9 stays in the
    // record.
    F.Png.Filter->Select(2);
    return mrCancel;
  });
  EXPECT_EQ(Rec->PngCompression, 9);
  EXPECT_EQ(Rec->PngFilter, 0);
}

// The size shown is the size of the file written with the same parameters,
// and the file is what ImageMagick says it is.
TEST_F(FormatParamsDialogTest, CompressedSizeIsTheRealFileSize) {
  struct Case {
    int32_t Page;
    const char* File;
    std::function<void(TfIOPreviews&)> Set;
    // An empty Identify skips ImageMagick's check for that case. The 16-bit BMP case has no
    // expectation.
    const char* Identify;  // identify -format output expected, empty: not checked
    const char* Format;
  };
  const Case cases[] = {
      {ppJPEG, "q75.jpg", [](TfIOPreviews& F) { F.Jpeg.Quality->SetText("75"); }, "JPEG 75", "%m %Q"},
      {ppJPEG, "q30p.jpg", [](TfIOPreviews& F) {
         F.Jpeg.Quality->SetText("30");
         F.Jpeg.Progressive->SetChecked(true);
         F.Jpeg.OptimalHuffman->SetChecked(true);
       }, "JPEG 30 JPEG", "%m %Q %C"},
      {ppTIFF, "pal.tif", [](TfIOPreviews& F) {
         F.Tiff.Compression->Select(8);  // PACKBITS
         F.Tiff.Colors->Select(tc256);
       }, "TIFF RLE Palette", "%m %C %[type]"},
      {ppBMP, "rle.bmp", [](TfIOPreviews& F) {
         F.Bmp.Colors->Select(bc256);
         F.Bmp.Compression->Select(1);
       }, "BMP3 RLE", "%m %C"},
      {ppBMP, "16.bmp", [](TfIOPreviews& F) { F.Bmp.Colors->Select(bc65536); }, "", ""},
      {ppPCX, "16.pcx", [](TfIOPreviews& F) { F.Pcx.Colors->Select(pc16); }, "PCX", "%m"},
      {ppPNG, "bw.png", [](TfIOPreviews& F) {
         F.Png.Colors->Select(scBW);
         F.Png.Interlaced->SetChecked(true);
       }, "PNG 1 0", "%m %[png:IHDR.bit-depth-orig] %[png:IHDR.color-type-orig]"},
      {ppPNG, "max.png", [](TfIOPreviews& F) { F.Png.Compression->Select(9); }, "PNG 2",
       "%m %[png:IHDR.color-type-orig]"},
      {ppGIF, "32.gif", [](TfIOPreviews& F) { F.Gif.Colors->Select(4); }, "GIF", "%m"},
      {ppTGA, "rle.tga", [](TfIOPreviews& F) {
         F.Tga.Colors->Select(sc256);
         F.Tga.Compressed->SetChecked(true);
       }, "TGA", "%m"},
  };
  for (const Case& c : cases) {
    // Every case starts from defaults, so the pages do not pick up one another's settings.
    Rec->SetDefaults();
    // What the record carries beyond the page's values counts in the file too.
    Rec->DpiX = 300;
    Rec->DpiY = 150;
    static const char kNote[] = "made for the size test";
    // 0xFE is the JPEG comment marker. sizeof minus one leaves out the terminating null. This
    // extra data, like the DPI, must appear in both the preview's size and the real file.
    Rec->JpegMarkers.AddMarker(0xFE, kNote, sizeof kNote - 1);
    std::string shown;
    Show(PageBit(c.Page), [&](TfIOPreviews& F) {
      c.Set(F);
      // Captured before OK, this is the size the page reported for the values just set.
      shown = F.Sizes[static_cast<size_t>(c.Page)].Compressed->Caption();
      const TBitmap& b = F.Imager1->Bitmap();
      EXPECT_EQ(F.Sizes[static_cast<size_t>(c.Page)].Original->Caption(),
                IntToStr((24 * b.Width() + 31) / 32 * 4 * b.Height()) + " bytes");
      F.OKButton->Click();
      return mrNone;
    });
    // RealFileSize writes with the record as OK left it, so both sizes come from the same
    // parameters.
    EXPECT_EQ(shown, IntToStr(RealFileSize(c.File)) + " bytes") << c.File;
    if (*c.Identify && HaveTool("identify")) {
      EXPECT_EQ(RunCapture(std::string("identify -format '") + c.Format + "' " + Dir + c.File), c.Identify)
          << c.File;
    }
  }
}

// The JPEG result is the file read back: it is what a read of the real file gives.
TEST_F(FormatParamsDialogTest, JpegResultIsTheFileReadBack) {
  TBitmap result;
  Show(4, [&](TfIOPreviews& F) {
    F.Jpeg.Quality->SetText("15");
    // The preview is copied before OK, while the form and its Imager2 still exist.
    result.Assign(&F.Imager2->Bitmap());
    F.OKButton->Click();
    return mrNone;
  });
  // Called only to write q15.jpg; the size is not needed.
  RealFileSize("q15.jpg");
  TImagerIO io(nullptr);
  TBitmap fromFile;
  io.AttachBitmap(&fromFile);
  io.LoadFromFileByExtension(Dir + "q15.jpg");
  ASSERT_EQ(result.Width(), fromFile.Width());
  ASSERT_EQ(result.Height(), fromFile.Height());
  // Rows are compared as 3 bytes per pixel, which assumes both bitmaps are 24-bit.
  for (int32_t y = 0; y < result.Height(); ++y)
    ASSERT_EQ(std::memcmp(result.ScanLine(y), fromFile.ScanLine(y), static_cast<size_t>(result.Width()) * 3), 0)
        << "row " << y;
  // Row 5 differing from the source shows that the preview really went through lossy compression
  // rather than showing the source.
  EXPECT_NE(std::memcmp(result.ScanLine(5), Pic->ScanLine(5), static_cast<size_t>(Pic->Width()) * 3), 0);
}

TEST_F(FormatParamsDialogTest, PreviewToFewColoursKeepsThePaletteForTheColourPanels) {
  Show(16, [](TfIOPreviews& F) {
    F.Gif.Colors->Select(1);  // 4 colours
    int32_t distinct = 0;
    {
      std::set<uint32_t> seen;
      const TBitmap& b = F.Imager2->Bitmap();
      for (int32_t y = 0; y < b.Height(); ++y) {
        auto* row = static_cast<const uint8_t*>(b.ScanLine(y));
        for (int32_t x = 0; x < b.Width(); ++x)
          seen.insert(uint32_t(row[3 * x]) | uint32_t(row[3 * x + 1]) << 8 | uint32_t(row[3 * x + 2]) << 16);
      }
      distinct = static_cast<int32_t>(seen.size());
    }
    EXPECT_LE(distinct, 4);
    // The background panel picks from that palette.
    TScriptedDialogsScope palette;
    // This answer is queued before the background panel is clicked, because that click opens the
    // palette dialog modally.
    palette->AnswerModal([](TCustomForm& P) {
      auto& d = static_cast<TImagerPaletteDialog&>(P);
      EXPECT_EQ(d.EntryCount(), 4);
      EXPECT_EQ(d.CancelButton()->Caption(), "&Cancel");
      // Mouse coordinates are packed with MakeLong. Hovering, pressing and releasing at 20,4 picks
      // the second palette cell, as the comment notes.
      d.Perform(WM_MOUSEMOVE, 0, static_cast<LPARAM>(MakeLong(20, 4)));  // the second cell
      d.Perform(WM_LBUTTONDOWN, MK_LBUTTON, static_cast<LPARAM>(MakeLong(20, 4)));
      d.Perform(WM_LBUTTONUP, 0, static_cast<LPARAM>(MakeLong(20, 4)));
      return mrNone;
    });
    F.Gif.Background->Perform(WM_LBUTTONDOWN, MK_LBUTTON, static_cast<LPARAM>(MakeLong(3, 3)));
    F.Gif.Background->Perform(WM_LBUTTONUP, 0, static_cast<LPARAM>(MakeLong(3, 3)));
    EXPECT_TRUE(F.ApplyButton->Enabled());
    F.OKButton->Click();
    return mrNone;
  });
  // The background colour is checked only against black, which shows that the palette's choice
  // reached the record.
  EXPECT_NE(Rec->GifBackground, (TBGRPixel{0, 0, 0}));
}

TEST_F(FormatParamsDialogTest, LanguageSetsTheCaptions) {
  TfIOPreviews form(nullptr);
  form.SetLanguage(msGerman);
  // Each caption is a numbered message in the chosen language. Label captions get a colon
  // appended.
  EXPECT_EQ(form.Caption(), IMGetMsg(37, msGerman));
  EXPECT_EQ(form.Sizes[ppPNG].CompressedCaption->Caption(), IMGetMsg(44, msGerman) + ":");
  EXPECT_EQ(form.CancelButton->Caption(), IMGetMsg(4, msGerman));
  EXPECT_EQ(form.LockButton->Hint(), IMGetMsg(5, msGerman));
  EXPECT_EQ(form.SourceLabel->Caption(), IMGetMsg(1, msGerman) + ":");
}

// Through the I/O component, as the application opens it.
TEST_F(FormatParamsDialogTest, ShownByTheIOComponent) {
  // Registers the dialog so that TImagerIO can open it.
  InstallIOPreviewsDialog();
  TImagerIO io(nullptr);
  io.AttachBitmap(Pic.get());
  io.Params().FileType = ioJPEG;
  io.Params().JpegQuality = 50;
  TForm* announced = nullptr;
  // The component passes the form it created to OnIOPreview before showing it.
  io.OnIOPreview = [&](TObject*, TForm* F) { announced = F; };
  TScriptedDialogsScope dialogs;
  dialogs->AnswerModal([](TCustomForm& F) {
    auto& d = static_cast<TfIOPreviews&>(F);
    EXPECT_EQ(d.Imager1->Bitmap().Width(), 61);
    d.Jpeg.Quality->SetText("65");
    d.OKButton->Click();
    return mrNone;
  });
  // Bit 2 shows the page of the parameters' file type, here JPEG. OK writes the new quality into
  // the component's own parameters.
  EXPECT_TRUE(io.ShowPreviewsDialog(2));
  EXPECT_NE(announced, nullptr);
  EXPECT_EQ(io.Params().JpegQuality, 65);
  // Clears the maker so that the next step observes the image control installing it.
  SetIOPreviewsDialogMaker(nullptr);
  // An image control brings the library's dialog with it.
  TImager imager(nullptr);
  EXPECT_TRUE(static_cast<bool>(IOPreviewsDialogMaker()));
  // Cleared again, so no later test starts with a maker already set.
  SetIOPreviewsDialogMaker(nullptr);
}

}  // namespace
}  // namespace kv
