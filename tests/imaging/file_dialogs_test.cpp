// The open and save dialogs with preview, run as the real (non-native) file
// dialog and worked by script: select a file, see the preview and the
// information lines, press OK or Cancel. Pictures come from ImageMagick.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "imaging/formats/file_types.h"
#include "imaging/formats/gif_lzw.h"
#include "imaging/formats/io_params.h"
#include "imaging/views/imager_mio.h"
#include "imaging/views/imager_mview.h"
#include "imaging/views/io_previews.h"
#include "imaging/views/open_save_dialog.h"
#include "imaging/views/open_save_filter.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/message_window.h"
#include "platform/ui/qt_app.h"
#include "support/control_input.h"
#include "support/german_numbers.h"
#include "support/outside_tools.h"
#include "support/temp_files.h"

namespace kv {
namespace {

using namespace kv::test;

// The open filter is built from the file type table as it stands when it is called. With the GIF
// hooks installed, GIF is listed both in "All graphics" and as its own entry; once both hooks are
// cleared, neither spelling of it appears anywhere.
TEST(FileDialogTexts, OpenFilterFollowsTheFileTypeTable) {
  // The hooks must be in place before BuildOpenFilter runs, since the filter reflects the hooks at
  // build time.
  InstallGifLzwHooks();
  const std::string withGif = BuildOpenFilter();
  // rfind with position 0 only matches at the start, so this checks that "All graphics" is the
  // first entry and which extensions it begins with.
  EXPECT_EQ(withGif.rfind("All graphics|*.tif;*.tiff;*.fax;*.gif;*.jpg;*.jpeg;*.jpe;*.pcx;", 0), 0u) << withGif;
  EXPECT_NE(withGif.find(";*.pxm;*.ppm;*.pgm;*.pbm;*.avi|TIFF Bitmap (TIF;TIFF;FAX)|*.tif;*.tiff;*.fax|"),
            std::string::npos);
  EXPECT_NE(withGif.find("|Windows Icon (ICO)|*.ico|"), std::string::npos);
  EXPECT_NE(withGif.find("|CompuServe Bitmap (GIF)|*.gif|"), std::string::npos);
  // The last 30 characters are exactly the AVI entry, so AVI is the final entry and no separator
  // trails it.
  EXPECT_EQ(withGif.substr(withGif.size() - 30), "|Video for Windows (AVI)|*.avi");
  GifLzwDecoderHook = nullptr;
  GifLzwEncoderHook = nullptr;
  // Built again with no GIF codec, so the result is compared against the one above.
  const std::string noGif = BuildOpenFilter();
  EXPECT_EQ(noGif.find("gif"), std::string::npos);
  EXPECT_EQ(noGif.find("GIF"), std::string::npos);
}

// The save filter lists only types that can be written. It begins with TIFF and then JPEG, and it
// leaves out read-only types such as ICO, CUR, WMF, EMF and AVI.
TEST(FileDialogTexts, SaveFilterListsWritableTypes) {
  // GIF can only be saved with an encoder, so clearing this hook keeps GIF out of the filter
  // checked below.
  GifLzwEncoderHook = nullptr;
  const std::string f = BuildSaveFilter();
  EXPECT_EQ(f.rfind("TIFF Bitmap (TIF;TIFF;FAX)|*.tif;*.tiff;*.fax|JPEG Bitmap (JPG;JPEG;JPE)|", 0), 0u) << f;
  // AVI cannot be written, so it is not offered either.
  for (const char* gone : {"ICO", "CUR", "WMF", "EMF", "GIF", "AVI", "avi"})
    EXPECT_EQ(f.find(gone), std::string::npos) << gone;
  // The leading and trailing separators make sure a whole entry matches, not just part of a longer
  // one.
  EXPECT_NE(f.find("|Portable Network Graphics (PNG)|*.png|"), std::string::npos);
  // InitialSaveFilter is a different list from BuildSaveFilter: each entry has one extension, and
  // JPEG comes first instead of TIFF.
  EXPECT_EQ(InitialSaveFilter().rfind("JPEG Bitmap (JPG)|*.jpg|TIFF Bitmap (TIF)|*.tif|PaintBrush (PCX)|*.pcx", 0), 0u);
  InstallGifLzwHooks();
  // With the encoder present, GIF becomes the second entry of the initial list, right after JPEG.
  EXPECT_EQ(InitialSaveFilter().rfind("JPEG Bitmap (JPG)|*.jpg|CompuServe Bitmap (GIF)|*.gif|", 0), 0u);
  // Both hooks are cleared again so the GIF entries do not carry over into filters built later.
  GifLzwDecoderHook = nullptr;
  GifLzwEncoderHook = nullptr;
}

// Covers how a new extension replaces the old one in a name, and how an extension is read from a
// filter pattern.
TEST(FileDialogTexts, ExtensionRules) {
  struct Case {
    const char* Name;
    const char* Ext;
    const char* Out;
  };
  // Only a dot after the last path separator starts an extension, so "a.b/photo" gains ".tif". A
  // leading dot, as in ".hidden", does not count as one. An empty name stays empty, and an empty
  // extension leaves the name unchanged.
  for (const Case& c : {Case{"my.photo.jpg", "png", "my.photo.png"}, Case{"photo", "png", "photo.png"},
                        Case{"a.b/photo", "tif", "a.b/photo.tif"}, Case{".hidden", "bmp", ".hidden.bmp"},
                        Case{"", "png", ""}, Case{"x.jpg", "", "x.jpg"}})
    EXPECT_EQ(ReplaceNameExtension(c.Name, c.Ext), c.Out) << c.Name;
  // The first pattern's extension is taken without its "*."; the wildcard "*.*" yields an empty
  // extension.
  EXPECT_EQ(FirstPatternExtension("*.tif;*.tiff"), "tif");
  EXPECT_EQ(FirstPatternExtension("*.*"), "");

  // Without the encoder, ".gif" maps to 0 in the cases below.
  GifLzwEncoderHook = nullptr;
  struct Page {
    const char* Name;
    const char* Def;
    int32_t Page;
  };
  // The extension is matched without regard to case (".JPE" gives JPEG's 4). An unknown extension
  // falls back to the default type passed in: "TGA" gives the same 256 as ".vst", and "png" gives
  // 128 for a name with no extension. The default "ppm" gives 0.
  for (const Page& p : {Page{"/a/b.JPE", "", 4}, Page{"x.tiff", "", 8}, Page{"x.gif", "", 0}, Page{"x.rle", "", 32},
                        Page{"x.pcx", "", 64}, Page{"x.png", "", 128}, Page{"x.vst", "", 256},
                        Page{"x.xyz", "TGA", 256}, Page{"noext", "png", 128}, Page{"x.xyz", "ppm", 0}})
    EXPECT_EQ(AdvancedPageFor(p.Name, p.Def), p.Page) << p.Name << " " << p.Def;
  InstallGifLzwHooks();
  // Once the encoder is installed, GIF has a value of its own instead of 0.
  EXPECT_EQ(AdvancedPageFor("x.gif", ""), 16);
  GifLzwDecoderHook = nullptr;
  GifLzwEncoderHook = nullptr;
}

// The entry a name's extension asks for: the one shown when it covers the
// extension, else the first listing it, else one listing another extension of
// its file type; names without a known extension keep the entry shown.
TEST(FileDialogTexts, FilterFollowsTheNamesExtension) {
  // With no GIF encoder, the save filter's first two entries are TIFF and JPEG, which the case
  // indexes below depend on.
  GifLzwEncoderHook = nullptr;
  const std::string save = BuildSaveFilter();  // TIFF first, JPEG second
  const std::string initial = InitialSaveFilter();  // one extension an entry
  const std::string open = BuildOpenFilter();  // "All graphics" first
  // The pattern of the "All graphics" entry, which the last case expects to keep.
  const std::string all = SplitDialogFilter(open).front().second;
  struct Case {
    const std::string& Filter;
    int32_t Current;
    const char* Name;
    std::string Pattern;  // of the entry chosen
  };
  // Turns a 1-based filter index into its pattern. An index out of range gives "?", so a wrong
  // result fails the comparison instead of reading past the list.
  const auto patternOf = [](const std::string& Filter, int32_t Index) {
    const auto e = SplitDialogFilter(Filter);
    return Index >= 1 && Index <= static_cast<int32_t>(e.size()) ? e[static_cast<size_t>(Index - 1)].second
                                                                : std::string("?");
  };
  // From TIFF (1), "x.jpg" and the upper-case "FOTO.JPE" in a dotted folder both move to JPEG.
  // From JPEG (2), "x.jpeg" stays, and "noext" and "x." keep the entry shown. In the initial list,
  // "x.jpeg" goes to "*.jpg", another extension of the JPEG type. "All graphics" already covers
  // ".png", so it stays.
  for (const Case& c : {Case{save, 1, "x.jpg", "*.jpg;*.jpeg;*.jpe"}, Case{save, 1, "/a.b/FOTO.JPE", "*.jpg;*.jpeg;*.jpe"},
                        Case{save, 2, "x.tif", "*.tif;*.tiff;*.fax"}, Case{save, 2, "x.jpeg", "*.jpg;*.jpeg;*.jpe"},
                        Case{save, 2, "noext", "*.jpg;*.jpeg;*.jpe"}, Case{save, 1, "x.xyz", "*.tif;*.tiff;*.fax"},
                        Case{save, 2, "x.", "*.jpg;*.jpeg;*.jpe"}, Case{initial, 3, "x.jpeg", "*.jpg"},
                        Case{initial, 1, "x.pgm", "*.pgm"}, Case{open, 1, "x.png", all}})
    EXPECT_EQ(patternOf(c.Filter, FilterIndexForName(c.Filter, c.Current, c.Name)), c.Pattern)
        << c.Name << " from " << c.Current;
}

// Checks the three picture lines and the two information lines that PreviewInfo builds from the
// loaded parameters, the frame count, the file size and the number language.
TEST(FileDialogTexts, InformationLines) {
  TIOParamsVals p(nullptr);
  p.FileType = ioJPEG;
  p.Width = 100;  // loaded at a reduced scale
  p.Height = 75;
  // The first line reports the JPEG's original 800 x 600, not the 100 x 75 it was loaded at.
  p.JpegOriginalWidth = 800;
  p.JpegOriginalHeight = 600;
  p.DpiX = 72;
  p.DpiY = 96;
  // The arguments are one frame, a file size of 2048 bytes, and English numbers.
  TIMPreviewInfo i = PreviewInfo(p, 1, 2048, msEnglish);
  EXPECT_EQ(i.PicLabel1, "800 x 600 pixel");
  EXPECT_EQ(i.PicLabel2, "16777216 Colors (24 bit)");
  EXPECT_EQ(i.PicLabel3, "72 x 96 dpi");
  // 2048 bytes make 2 Kb. The memory figure uses the original size: 800 x 3 = 2400 bytes a row,
  // times 600 rows is 1,440,000 bytes, and 1,440,000 / 1024 = 1406.25, shown as 1,406.
  EXPECT_EQ(i.InfoLabel2, "File: 2 Kb   Mem: 1,406 Kb");  // 600 rows of 2400 bytes
  {
    test::TGermanNumbers german;  // thousands grouped as the desktop groups them
    // 1730560 / 1024 = 1690, grouped as "1.690" in German, while the words "File:" and "Mem:" stay
    // the same.
    EXPECT_EQ(PreviewInfo(p, 1, 1730560, msGerman).InfoLabel2, "File: 1.690 Kb   Mem: 1.406 Kb");
  }
  // The first information line is the parameters' own format summary, unchanged.
  EXPECT_EQ(i.InfoLabel1, p.GetFormatSummary());

  p.FileType = ioGIF;
  p.Width = 10;
  p.Height = 3;
  p.SamplesPerPixel = 1;
  p.BitsPerSample = 1;
  // 1023 bytes is below 1 Kb, so the file size is shown in bytes.
  i = PreviewInfo(p, 4, 1023, msEnglish);
  // With more than one frame, the frame count is added after " , ".
  EXPECT_EQ(i.PicLabel1, "10 x 3 pixel , 4 frames");
  EXPECT_EQ(i.PicLabel2, "2 Colors (1 bit)");
  // Here a row of ten 1-bit pixels is counted as 4 bytes.
  EXPECT_EQ(i.InfoLabel2, "File: 1023 bytes   Mem: 48 bytes");  // 4 frames x 3 rows x 4 bytes
  p.SamplesPerPixel = 4;
  p.BitsPerSample = 8;
  // Four 8-bit samples are shown as 32 bit, with the same 16777216 colours as 24 bit.
  EXPECT_EQ(PreviewInfo(p, 1, 0, msEnglish).PicLabel2, "16777216 Colors (32 bit)");
  p.SamplesPerPixel = 3;
  p.BitsPerSample = 16;
  // Beyond 32 bits the colour count is written as a power, "2^48".
  EXPECT_EQ(PreviewInfo(p, 1, 0, msEnglish).PicLabel2, "2^48 Colors (48 bit)");
}

// Each test gets a temporary folder of pictures made by ImageMagick: pic.png (40 x 30 at 150 dpi),
// b.png (12 x 8), pages.tif holding both as two pages, a copy of it named pages.tiff, and
// broken.png with a PNG signature followed by text. The tests skip when no widget application can
// be had or ImageMagick is missing.
class FileDialogsTest : public TTempFolderTest {
 protected:
  void SetUp() override {
    TTempFolderTest::SetUp();
    try {
      EnsureQtApplication();
    } catch (const EInvalidOperation&) {
      GTEST_SKIP() << "a Qt application without widgets exists in this process";
    }
    if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick is needed";
    ASSERT_EQ(kv::test::Run("convert -size 40x30 gradient:red-blue -density 150 -units PixelsPerInch " + Dir + "pic.png"), 0);
    ASSERT_EQ(kv::test::Run("convert -size 12x8 xc:green " + Dir + "b.png"), 0);
    // Converting two inputs into one TIFF gives a two-page file for the multi-frame tests.
    ASSERT_EQ(kv::test::Run("convert " + Dir + "pic.png " + Dir + "b.png " + Dir + "pages.tif"), 0);
    // The same two pages under ".tiff" are used to show that only ".tif" opens the frames view.
    std::filesystem::copy_file(Dir + "pages.tif", Dir + "pages.tiff");
    // The signature alone is not enough to load the file, so selecting it exercises the path with
    // no preview.
    WriteText(Dir + "broken.png", "\x89PNG\r\n\x1a\n not really");
  }
  void TearDown() override {
    // Tests that install the GIF hooks rely on this to remove them, so the next test starts
    // without a GIF codec.
    GifLzwDecoderHook = nullptr;
    GifLzwEncoderHook = nullptr;
    TTempFolderTest::TearDown();
  }
};

// When the open dialog runs, its preview panel is placed in the file dialog's side area. Selecting
// a file fills the view and the lines, the zoom box sets the view's zoom, and OK returns the
// choice. After Execute, the panel is detached and the view's bitmap is emptied.
TEST_F(FileDialogsTest, OpenShowsThePreviewAndReturnsTheChoice) {
  TOpenImagerDialog dlg(nullptr);
  dlg.SetInitialDir(Dir);
  int32_t selections = 0, folders = 0;
  dlg.OnSelectionChange = [&](TObject*) { ++selections; };
  dlg.OnFolderChange = [&](TObject*) { ++folders; };
  std::filesystem::create_directory(Dir + "sub");
  AnswerFileDialog([&](TFileDialogSession& S) {
    ASSERT_NE(S.SideArea(), nullptr);
    EXPECT_EQ(dlg.PicturePanel->Parent(), S.SideArea());
    EXPECT_EQ(dlg.ZoomCombo->Count(), 11);
    EXPECT_EQ(dlg.ZoomCombo->Item(dlg.ZoomCombo->ItemIndex()), "Fit");
    // The filter shown first is "All graphics", which begins with the TIFF extensions.
    EXPECT_EQ(dlg.CurrentFilter().rfind("*.tif;*.tiff;*.fax;", 0), 0u);
    // Entering a folder calls OnFolderChange exactly once.
    S.EnterFolder(Dir + "sub");
    EXPECT_EQ(folders, 1);
    S.SelectFile(Dir + "pic.png");
    EXPECT_EQ(dlg.GetFileName(), Dir + "pic.png");
    EXPECT_EQ(dlg.ImagerView->Bitmap().Width(), 40);
    EXPECT_EQ(dlg.ImagerView->Bitmap().Height(), 30);
    EXPECT_EQ(dlg.PicLabel1->Caption(), "40 x 30 pixel");
    EXPECT_EQ(dlg.PicLabel3->Caption(), "150 x 150 dpi");
    // Only the start of the line and the memory figure are checked, not the file size written
    // there.
    EXPECT_EQ(dlg.InfoLabel2->Caption().rfind("File: ", 0), 0u);
    EXPECT_NE(dlg.InfoLabel2->Caption().find("   Mem: 3 Kb"), std::string::npos) << dlg.InfoLabel2->Caption();
    EXPECT_EQ(dlg.PicLabel2->Caption(), "2^48 Colors (48 bit)");  // ImageMagick writes 16-bit samples
    EXPECT_TRUE(dlg.PreviewButton->Enabled());
    EXPECT_FALSE(dlg.PlayButton->Enabled());
    // Choosing "200%" from the zoom box sets the view's zoom to 200.
    dlg.ZoomCombo->Select(dlg.ZoomCombo->IndexOf("200%"));
    EXPECT_EQ(dlg.ImagerView->Zoom(), 200);
    EXPECT_TRUE(S.PressOK());
  });
  ASSERT_TRUE(dlg.Execute());
  EXPECT_EQ(dlg.FileName(), Dir + "pic.png");
  ASSERT_EQ(dlg.Files().Count(), 1);
  EXPECT_EQ(dlg.Files().Strings(0), Dir + "pic.png");
  EXPECT_GE(selections, 1);
  EXPECT_EQ(dlg.PicturePanel->Parent(), nullptr);  // back from the dialog
  // After the dialog closes, the view's bitmap is either empty or at most one pixel wide.
  EXPECT_TRUE(dlg.ImagerView->Bitmap().Empty() || dlg.ImagerView->Bitmap().Width() <= 1);
}

// A run shows only what it selects: a preselected file at once, a new name
// nothing, never the lines of the file an earlier run showed.
TEST_F(FileDialogsTest, APreselectedFileIsPreviewedAndANewNameShowsNothingOld) {
  // pic.png is preselected, so its lines already show when the script starts, before any
  // selection. In the second run, "neu.png" does not exist, the current path is empty, and no
  // lines are shown, even though b.png was the last file shown.
  TSaveImagerDialog dlg(nullptr);
  dlg.SetInitialDir(Dir);
  dlg.SetFileName("pic.png");
  std::string lines;
  AnswerFileDialog([&](TFileDialogSession& S) {
    EXPECT_EQ(S.CurrentPath(), Dir + "pic.png");
    lines = dlg.PicLabel1->Caption();
    S.SelectFile(Dir + "b.png");
    EXPECT_EQ(dlg.PicLabel1->Caption(), "12 x 8 pixel");
    S.PressCancel();
  });
  EXPECT_FALSE(dlg.Execute());
  // Captured at the start of the first run, so this value comes from the preselection and not from
  // b.png.
  EXPECT_EQ(lines, "40 x 30 pixel");
  dlg.SetFileName("neu.png");
  AnswerFileDialog([&](TFileDialogSession& S) {
    EXPECT_EQ(S.CurrentPath(), "");
    lines = dlg.PicLabel1->Caption() + dlg.InfoLabel2->Caption();
    S.PressCancel();
  });
  EXPECT_FALSE(dlg.Execute());
  EXPECT_EQ(lines, "");
}

// Two quoted names typed into the name field each become a path in the current folder, and
// FileName is the first of them.
TEST_F(FileDialogsTest, MultiSelectJoinsTheFolderWithEachName) {
  TOpenImagerDialog dlg(nullptr);
  dlg.SetInitialDir(Dir);
  dlg.SetOptions(TOpenOptions{ofHideReadOnly, ofAllowMultiSelect});
  AnswerFileDialog([&](TFileDialogSession& S) {
    S.SetFileNameText("\"pic.png\" \"b.png\"");
    EXPECT_TRUE(S.PressOK());
  });
  ASSERT_TRUE(dlg.Execute());
  ASSERT_EQ(dlg.Files().Count(), 2);
  EXPECT_EQ(dlg.Files().Strings(0), Dir + "pic.png");
  EXPECT_EQ(dlg.Files().Strings(1), Dir + "b.png");
  EXPECT_EQ(dlg.FileName(), Dir + "pic.png");
}

// The scripted answers are used in order. "No" to the overwrite question keeps the dialog open,
// then "Yes" accepts it, so there are two questions, and the first names the file.
TEST_F(FileDialogsTest, OverwritingAsksThroughTheDialogService) {
  TSaveImagerDialog dlg(nullptr);
  dlg.SetInitialDir(Dir);
  dlg.SetOptions(TOpenOptions{ofHideReadOnly, ofOverwritePrompt});
  TScriptedDialogsScope dialogs;
  dialogs->Answer(mrNo);
  dialogs->Answer(mrYes);
  AnswerFileDialog([&](TFileDialogSession& S) {
    S.SetFileNameText("b.png");
    EXPECT_FALSE(S.PressOK());  // "No": the dialog stays
    EXPECT_TRUE(S.PressOK());
  });
  ASSERT_TRUE(dlg.Execute());
  EXPECT_EQ(dlg.FileName(), Dir + "b.png");
  ASSERT_EQ(dialogs->Shown.size(), 2u);
  EXPECT_NE(dialogs->Shown[0].Text.find("b.png"), std::string::npos);
}

// An exception from OnSelectionChange is reported as a message through the dialog service,
// answered here by IDOK. The preview is still updated and OK still succeeds.
TEST_F(FileDialogsTest, AFailingHandlerIsReportedAndTheDialogGoesOn) {
  TOpenImagerDialog dlg(nullptr);
  dlg.SetInitialDir(Dir);
  dlg.OnSelectionChange = [](TObject*) { throw Exception("handler failed"); };
  TScriptedDialogsScope dialogs;
  dialogs->Answer(IDOK);
  AnswerFileDialog([&](TFileDialogSession& S) {
    S.SelectFile(Dir + "pic.png");
    EXPECT_EQ(dlg.PicLabel1->Caption(), "40 x 30 pixel");
    EXPECT_TRUE(S.PressOK());
  });
  EXPECT_TRUE(dlg.Execute());
  ASSERT_EQ(dialogs->Shown.size(), 1u);
  EXPECT_NE(dialogs->Shown[0].Text.find("handler failed"), std::string::npos);
}

// Cancel leaves Files empty. In the second run, OnCanClose is asked and refuses, so OK does not
// close the dialog and Execute reports false.
TEST_F(FileDialogsTest, CancelAndRefusalsChooseNothing) {
  TOpenImagerDialog dlg(nullptr);
  dlg.SetInitialDir(Dir);
  AnswerFileDialog([&](TFileDialogSession& S) {
    S.SelectFile(Dir + "pic.png");
    S.PressCancel();
  });
  EXPECT_FALSE(dlg.Execute());
  EXPECT_EQ(dlg.Files().Count(), 0);

  bool asked = false;
  dlg.OnCanClose = [&](TObject*, bool& Can) {
    asked = true;
    Can = false;
  };
  AnswerFileDialog([&](TFileDialogSession& S) {
    S.SelectFile(Dir + "pic.png");
    EXPECT_FALSE(S.PressOK());  // refused: the dialog stays
  });
  EXPECT_FALSE(dlg.Execute());
  EXPECT_TRUE(asked);
}

// A file that cannot be loaded clears all the lines and disables the enlarged-preview button. With
// the preview check off, only the parameters are read: the size line is filled but the view stays
// empty. Turning the check back on previews the current selection.
TEST_F(FileDialogsTest, AFileThatCannotBePreviewedLeavesEmptyLines) {
  TOpenImagerDialog dlg(nullptr);
  dlg.SetInitialDir(Dir);
  AnswerFileDialog([&](TFileDialogSession& S) {
    S.SelectFile(Dir + "pic.png");
    EXPECT_FALSE(dlg.PicLabel1->Caption().empty());
    S.SelectFile(Dir + "broken.png");
    EXPECT_EQ(dlg.PicLabel1->Caption(), "");
    EXPECT_EQ(dlg.InfoLabel1->Caption(), "");
    EXPECT_EQ(dlg.InfoLabel2->Caption(), "");
    EXPECT_FALSE(dlg.PreviewButton->Enabled());
    // Without the preview only the parameters are read.
    dlg.PreviewCheck->SetChecked(false);
    S.SelectFile(Dir + "b.png");
    EXPECT_EQ(dlg.PicLabel1->Caption(), "12 x 8 pixel");
    EXPECT_TRUE(dlg.ImagerView->Bitmap().Width() <= 1);
    dlg.PreviewCheck->SetChecked(true);  // previews the selection again
    EXPECT_EQ(dlg.ImagerView->Bitmap().Width(), 12);
    S.PressCancel();
  });
  EXPECT_FALSE(dlg.Execute());
}

// A multi-page ".tif" is shown in the frames view. Play is enabled, the zoom box is disabled, and
// frame 0 is selected without playing. The ".tiff" copy of the same file is shown as a still
// picture in the single view.
TEST_F(FileDialogsTest, MultiPageTifGoesToTheFramesViewAndTiffStaysStill) {
  TOpenImagerDialog dlg(nullptr);
  ASSERT_NE(dlg.Frames(), nullptr);
  ASSERT_NE(dlg.ImagerMView, nullptr);
  dlg.SetInitialDir(Dir);
  AnswerFileDialog([&](TFileDialogSession& S) {
    S.SelectFile(Dir + "pages.tif");
    EXPECT_TRUE(dlg.ImagerMView->Visible());
    EXPECT_FALSE(dlg.ImagerView->Visible());
    EXPECT_TRUE(dlg.PlayButton->Enabled());
    EXPECT_FALSE(dlg.ZoomCombo->Enabled());
    EXPECT_FALSE(dlg.Frames()->Playing());  // a TIFF does not start playing by itself
    EXPECT_EQ(dlg.Frames()->SelectedFrame(), 0);
    EXPECT_EQ(dlg.FrameCount(), 2);
    EXPECT_EQ(dlg.PicLabel1->Caption(), "40 x 30 pixel , 2 frames");
    // The frames view sits in the dialog's side area, no form of ours: a
    // click still gives it the keyboard, for its keys and focus frame.
    auto* frames = dynamic_cast<TWinControl*>(dlg.ImagerMView);
    ASSERT_NE(frames, nullptr);
    EXPECT_TRUE(frames->CanFocus());
    // Clicks inside the frames view, near its top-left corner.
    test::Click(*frames, 5, 5);
    EXPECT_TRUE(frames->Focused());
    // Play toggles playing. While the frames play, the enlarged-preview button is disabled; it is
    // enabled again when they stop.
    dlg.PlayButton->Click();
    EXPECT_TRUE(dlg.Frames()->Playing());
    EXPECT_FALSE(dlg.PreviewButton->Enabled());
    dlg.PlayButton->Click();
    EXPECT_FALSE(dlg.Frames()->Playing());
    EXPECT_TRUE(dlg.PreviewButton->Enabled());
    {
      // The enlarged preview holds the current frame.
      TScriptedDialogsScope dialogs;
      dialogs->AnswerModal([](TCustomForm& F) {
        for (int32_t i = 0; i < F.ControlCount(); ++i)
          if (auto* v = dynamic_cast<TImagerView*>(F.Controls(i))) {
            // Frame 0 is the 40 x 30 page, so the height of 30 shows the current frame was copied.
            EXPECT_EQ(v->Bitmap().Height(), 30);
          }
        return mrCancel;
      });
      dlg.PreviewButton->Click();
      // No pending answer means the enlarged preview form was shown modally and answered.
      EXPECT_EQ(dialogs->Pending(), 0u);
    }

    S.SelectFile(Dir + "pages.tiff");  // the test is on ".tif" only
    EXPECT_TRUE(dlg.ImagerView->Visible());
    EXPECT_FALSE(dlg.ImagerMView->Visible());
    EXPECT_EQ(dlg.ImagerView->Bitmap().Width(), 40);
    EXPECT_FALSE(dlg.PlayButton->Enabled());
    S.PressCancel();
  });
  EXPECT_FALSE(dlg.Execute());
}

// With the GIF decoder, a two-frame GIF plays as soon as it is selected and Play shows as down.
// Closing the dialog stops it. Without the hooks, GIF is missing from the filter, yet a selected
// GIF is still shown as a still picture.
TEST_F(FileDialogsTest, AnimatedGifPlaysAtOnceOnlyWithTheDecoder) {
  // Builds a two-frame, endlessly looping GIF from pic.png and b.png.
  ASSERT_EQ(kv::test::Run("convert -delay 20 " + Dir + "pic.png " + Dir + "b.png -loop 0 " + Dir + "anim.gif"), 0);
  InstallGifLzwHooks();
  TOpenImagerDialog dlg(nullptr);
  dlg.SetInitialDir(Dir);
  AnswerFileDialog([&](TFileDialogSession& S) {
    S.SelectFile(Dir + "anim.gif");
    EXPECT_TRUE(dlg.ImagerMView->Visible());
    EXPECT_EQ(dlg.FrameCount(), 2);
    EXPECT_TRUE(dlg.Frames()->Playing());
    EXPECT_TRUE(dlg.PlayButton->Down());
    EXPECT_FALSE(dlg.PreviewButton->Enabled());
    S.PressCancel();
  });
  EXPECT_FALSE(dlg.Execute());
  EXPECT_FALSE(dlg.Frames()->Playing());  // stopped when the dialog closed

  GifLzwDecoderHook = nullptr;
  GifLzwEncoderHook = nullptr;
  AnswerFileDialog([&](TFileDialogSession& S) {
    EXPECT_EQ(dlg.Filter().find("gif"), std::string::npos);
    S.SelectFile(Dir + "anim.gif");
    EXPECT_TRUE(dlg.ImagerView->Visible());  // a still image
    EXPECT_FALSE(dlg.ImagerMView->Visible());
    EXPECT_FALSE(dlg.PlayButton->Enabled());
    S.PressCancel();
  });
  EXPECT_FALSE(dlg.Execute());
}

// A five-frame video plays as soon as it is selected. A file with only sound stops the playing,
// clears the lines and disables the enlarged preview.
TEST_F(FileDialogsTest, AviPlaysAtOnceAndAFileWithoutVideoShowsNothing) {
  if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is needed";
  // 5 frames a second for 1 second gives the 5 frames checked below.
  ASSERT_EQ(kv::test::Run("ffmpeg -loglevel error -f lavfi -i testsrc=size=32x24:rate=5 -t 1 -c:v mjpeg " + Dir +
                          "clip.avi"),
            0);
  ASSERT_EQ(kv::test::Run("ffmpeg -loglevel error -f lavfi -i sine=duration=1 " + Dir + "sound.avi"), 0);
  TOpenImagerDialog dlg(nullptr);
  dlg.SetInitialDir(Dir);
  AnswerFileDialog([&](TFileDialogSession& S) {
    S.SelectFile(Dir + "clip.avi");
    EXPECT_TRUE(dlg.ImagerMView->Visible());
    EXPECT_EQ(dlg.FrameCount(), 5);
    EXPECT_EQ(dlg.PicLabel1->Caption(), "32 x 24 pixel , 5 frames");
    EXPECT_TRUE(dlg.Frames()->Playing());
    S.SelectFile(Dir + "sound.avi");
    EXPECT_FALSE(dlg.Frames()->Playing());
    EXPECT_EQ(dlg.PicLabel1->Caption(), "");
    EXPECT_FALSE(dlg.PreviewButton->Enabled());
    S.PressCancel();
  });
  EXPECT_FALSE(dlg.Execute());
}

// A long video shows its first frames at once and the rest while the loop
// runs; choosing another file stops that load.
TEST_F(FileDialogsTest, LongAviPreviewsItsFirstFramesAndStopsOnANewSelection) {
  if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is needed";
  // 500 frames of 32 x 24; short.avi below has 5.
  ASSERT_EQ(kv::test::Run("ffmpeg -loglevel error -f lavfi -i testsrc=size=32x24:rate=50 -frames:v 500 -c:v mjpeg " +
                          Dir + "long.avi"),
            0);
  ASSERT_EQ(kv::test::Run("ffmpeg -loglevel error -f lavfi -i testsrc=size=32x24:rate=5 -t 1 -c:v mjpeg " + Dir +
                          "short.avi"),
            0);
  TOpenImagerDialog dlg(nullptr);
  dlg.SetInitialDir(Dir);
  auto* view = dynamic_cast<TImagerMView*>(dlg.ImagerMView);
  ASSERT_NE(view, nullptr);
  // Processes messages until Done holds or 120000 ms pass, then returns whether Done finally
  // holds.
  auto pumpUntil = [&](const std::function<bool()>& Done) {
    const uint64_t end = TickCount64() + 120000;
    while (!Done() && TickCount64() < end) Application->ProcessMessages();
    return Done();
  };
  AnswerFileDialog([&](TFileDialogSession& S) {
    S.SelectFile(Dir + "long.avi");
    // The frame count comes from the parameters at once, while the view holds only a first part of
    // the images.
    EXPECT_EQ(dlg.FrameCount(), 500);
    EXPECT_EQ(dlg.PicLabel1->Caption(), "32 x 24 pixel , 500 frames");
    const int32_t first = view->GetImageCount();
    EXPECT_GT(first, 0);
    EXPECT_LT(first, 50);  // the selection did not wait for the whole video
    EXPECT_TRUE(pumpUntil([&] { return view->GetImageCount() == 500; })) << view->GetImageCount();

    // Moves from short to long and back to short. After the 50 message passes, the view still
    // holds only 5 images, so nothing from the interrupted long load is added late.
    S.SelectFile(Dir + "short.avi");
    S.SelectFile(Dir + "long.avi");
    S.SelectFile(Dir + "short.avi");  // interrupts the second load of the long one
    EXPECT_EQ(dlg.FrameCount(), 5);
    for (int i = 0; i < 50; ++i) Application->ProcessMessages();
    EXPECT_EQ(view->GetImageCount(), 5);
    S.PressCancel();
  });
  EXPECT_FALSE(dlg.Execute());
}

// With a multi-frame loader attached, the advanced dialog edits the parameters of the selected
// frame, and Cancel restores them. With no frames loaded, Execute returns false without a dialog.
TEST_F(FileDialogsTest, SaveForAMultiFrameLoaderUsesItsFirstFrame) {
  TSaveImagerDialog dlg(nullptr);
  TImagerMView view(nullptr);
  TImagerMIO mio(nullptr);
  mio.SetAttachedMView(&view);
  dlg.SetAttachedImagerIO(&mio);
  ASSERT_EQ(dlg.AttachedImagerIO(), &mio);
  EXPECT_FALSE(dlg.Execute());  // no frames: nothing is shown (an unscripted dialog would abort)

  mio.LoadFile(Dir + "pages.tif");
  ASSERT_EQ(mio.ParamsCount(), 2);
  // The selected image decides which frame's parameters the advanced dialog edits.
  view.SetSelectedImage(0);
  mio.ImageParams(0)->PngCompression = 5;
  dlg.SetInitialDir(Dir);
  TScriptedDialogsScope dialogs;
  AnswerFileDialog([&](TFileDialogSession& S) {
    S.SetFileNameText("frame.png");
    dialogs->AnswerModal([](TCustomForm& F) {
      // The modal form is the previews dialog. Its page follows the typed "frame.png", and the
      // script lets the OK click close the form by returning mrNone.
      auto& p = static_cast<TfIOPreviews&>(F);
      EXPECT_EQ(p.ActivePageKind(), ppPNG);
      p.Png.Compression->Select(9);
      p.OKButton->Click();
      return mrNone;
    });
    dlg.AdvancedClick(nullptr);
    // The change reaches frame 0's parameters as soon as the advanced dialog is confirmed; Cancel
    // later puts back the 5.
    EXPECT_EQ(mio.ImageParams(0)->PngCompression, 9);
    S.PressCancel();
  });
  EXPECT_FALSE(dlg.Execute());
  EXPECT_EQ(mio.ImageParams(0)->PngCompression, 5);
}

// Choosing the PNG entry replaces only the last extension of the typed name, and OnTypeChange runs
// once. A name typed without an extension afterwards gets ".png" on OK.
TEST_F(FileDialogsTest, SaveTypeChangeReplacesOnlyTheExtension) {
  TSaveImagerDialog dlg(nullptr);
  dlg.SetInitialDir(Dir);
  const auto entries = SplitDialogFilter(BuildSaveFilter());
  int32_t png = 0;
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].first == "Portable Network Graphics (PNG)") png = static_cast<int32_t>(i) + 1;
  ASSERT_GT(png, 0);
  int32_t typeChanges = 0;
  dlg.OnTypeChange = [&](TObject*) { ++typeChanges; };
  AnswerFileDialog([&](TFileDialogSession& S) {
    EXPECT_TRUE(dlg.AdvancedButton->Visible());
    EXPECT_EQ(dlg.AdvancedButton->Caption(), "Advanced...");
    S.SetFileNameText("my.photo.jpg");
    S.SelectFilter(png);
    EXPECT_EQ(S.FileNameText(), "my.photo.png");
    EXPECT_EQ(dlg.FilterIndex(), png);
    EXPECT_EQ(dlg.CurrentFilter(), "*.png");
    EXPECT_EQ(dlg.GetFileName(), Dir + "my.photo.png");
    S.SetFileNameText("plain");
    EXPECT_TRUE(S.PressOK());
  });
  ASSERT_TRUE(dlg.Execute());
  EXPECT_EQ(typeChanges, 1);
  EXPECT_EQ(dlg.FileName(), Dir + "plain.png");
  EXPECT_EQ(dlg.FilterIndex(), png);
}

TEST_F(FileDialogsTest, CancelAfterAdvancedRestoresTheParameters) {
  TSaveImagerDialog dlg(nullptr);
  TImagerIO io(nullptr);
  TBitmap pic(20, 10, pf24bit);
  io.AttachBitmap(&pic);
  io.Params().JpegQuality = 70;
  // A control that is not an imager IO is refused, so the attached IO stays null.
  TButton notAnIO(nullptr);
  dlg.SetAttachedImagerIO(&notAnIO);
  EXPECT_EQ(dlg.AttachedImagerIO(), nullptr);
  dlg.SetAttachedImagerIO(&io);
  dlg.SetInitialDir(Dir);
  TScriptedDialogsScope dialogs;
  AnswerFileDialog([&](TFileDialogSession& S) {
    S.SetFileNameText("out.jpg");
    dialogs->AnswerModal([](TCustomForm& F) {
      auto& p = static_cast<TfIOPreviews&>(F);
      EXPECT_EQ(p.ActivePageKind(), ppJPEG);
      p.Jpeg.Quality->SetText("15");
      p.OKButton->Click();
      return mrNone;
    });
    dlg.AdvancedClick(nullptr);
    // Confirming the advanced dialog writes the quality into the IO's parameters straight away;
    // Cancel on the file dialog restores 70.
    EXPECT_EQ(io.Params().JpegQuality, 15);
    S.PressCancel();
  });
  EXPECT_FALSE(dlg.Execute());
  EXPECT_EQ(io.Params().JpegQuality, 70);
  SetIOPreviewsDialogMaker(nullptr);
  {
    // Freeing the IO at the end of this block makes the dialog forget it.
    auto gone = std::make_unique<TImagerIO>(nullptr);
    dlg.SetAttachedImagerIO(gone.get());
  }
  EXPECT_EQ(dlg.AttachedImagerIO(), nullptr);  // forgotten when freed
}

// The enlarged preview is a form named "PreviewForm" with a tool-window border and a caption of
// the path followed by ": ". It is sized from the picture, so a 40-pixel-wide picture gets 100 x
// 100, and it holds a copy of the 40-pixel-wide bitmap.
TEST_F(FileDialogsTest, EnlargedPreviewShowsACopyAtThePictureSize) {
  TOpenImagerDialog dlg(nullptr);
  dlg.SetInitialDir(Dir);
  TScriptedDialogsScope dialogs;
  AnswerFileDialog([&](TFileDialogSession& S) {
    S.SelectFile(Dir + "pic.png");
    dialogs->AnswerModal([&](TCustomForm& F) {
      EXPECT_EQ(F.Name(), "PreviewForm");
      EXPECT_EQ(F.Caption(), Dir + "pic.png: ");
      EXPECT_EQ(F.BorderStyle(), bsSizeToolWin);
      EXPECT_EQ(F.ClientWidth(), 100);  // at most 100 wide gives 100
      EXPECT_EQ(F.ClientHeight(), 100);
      TImagerView* view = nullptr;
      for (int32_t i = 0; i < F.ControlCount(); ++i)
        if (auto* v = dynamic_cast<TImagerView*>(F.Controls(i))) view = v;
      EXPECT_NE(view, nullptr);
      if (view) {
        EXPECT_EQ(view->Bitmap().Width(), 40);
      }
      return mrCancel;
    });
    dlg.PreviewButton->Click();
    EXPECT_EQ(dialogs->Pending(), 0u);
    S.PressCancel();
  });
  EXPECT_FALSE(dlg.Execute());
}

// When the extended dialog is off, the second template is used. There is no side area, the preview
// check, zoom box and information panel are not shown, and selecting a file fills no lines. The ex
// option still shows Advanced.
TEST_F(FileDialogsTest, SaveWithoutPreviewOrExtendedLines) {
  TSaveImagerDialog dlg(nullptr);
  dlg.SetExOptions(TIMSaveDlgOpt{sdShowAdvanced});
  dlg.SetExtendedDialog(false);
  // Dir already ends in a delimiter, so adding another gives two, and dropping one gives back Dir.
  dlg.SetInitialDir(Dir + "/");
  EXPECT_EQ(dlg.InitialDir(), Dir);  // one delimiter dropped
  // After a drive colon the delimiter is kept, since "C:" alone would name a different folder.
  dlg.SetInitialDir("C:\\");
  EXPECT_EQ(dlg.InitialDir(), "C:\\");  // kept after a drive colon
  dlg.SetInitialDir(Dir);
  AnswerFileDialog([&](TFileDialogSession& S) {
    EXPECT_EQ(dlg.Template(), "IDD_IMTEMPLATE1");
    EXPECT_EQ(S.SideArea(), nullptr);
    EXPECT_TRUE(dlg.AdvancedButton->Visible());
    EXPECT_FALSE(dlg.PreviewCheck->Visible());
    EXPECT_EQ(dlg.InfoPanel->Parent(), nullptr);
    EXPECT_FALSE(dlg.ZoomCombo->Visible());
    S.SelectFile(Dir + "pic.png");
    EXPECT_EQ(dlg.PicLabel1->Caption(), "");  // no preview, no lines
    S.PressCancel();
  });
  EXPECT_FALSE(dlg.Execute());
}

}  // namespace
}  // namespace kv
