// The save dialog with preview as the user meets it on a laptop's screen at
// twice the usual desktop font (an X server of its own; the shared display,
// KV_TEST_DISPLAY, without one): a preselected name shows its own picture and filter,
// after "Advanced..." the keys go to the name field again, and a typed
// extension moves the filter without the name being rewritten.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "imaging/formats/imager_io.h"
#include "imaging/views/io_previews.h"
#include "imaging/views/open_save_dialog.h"
#include "imaging/views/open_save_filter.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/form_scaling.h"
#include "platform/ui/forms.h"
#include "platform/ui/std_controls.h"
#include "platform/ui/qt_app.h"
#include "support/outside_tools.h"
#include "support/own_display.h"
#include "support/test_display.h"

namespace kv {
namespace {

const char kTitle[] = "Kv Speichern Probe";

// 1-based entry of the save filter with this description.
int32_t SaveEntry(const std::string& Description) {
  const auto entries = SplitDialogFilter(BuildSaveFilter());
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].first == Description) return static_cast<int32_t>(i) + 1;
  return 0;
}

void Say(const std::string& Line) {
  std::printf("@%s\n", Line.c_str());
  std::fflush(stdout);
}

void RunChild(const std::string& Dir) {
  EnsureQtApplication();
  UseDesktopFormScale();  // forms follow the desktop font, as in the program
  TScriptedDialogsScope dialogs;
  dialogs->OnUnexpected = [](const std::string& Problem) { Say("unexpected " + Problem); };
  TSaveImagerDialog dlg(nullptr);
  TImagerIO io(nullptr);
  TBitmap pic(20, 10, pf24bit);
  io.AttachBitmap(&pic);
  dlg.SetAttachedImagerIO(&io);
  dlg.SetTitle(kTitle);
  dlg.SetInitialDir(Dir);
  const int32_t tiff = SaveEntry("TIFF Bitmap (TIF;TIFF;FAX)"), jpeg = SaveEntry("JPEG Bitmap (JPG;JPEG;JPE)");

  // A first run leaves the picture and lines of a.png behind.
  dlg.SetFileName("a.png");
  AnswerFileDialog([&](TFileDialogSession& S) {
    Say("first " + dlg.PicLabel1->Caption() + " | " + S.FilterPattern());
    // The picture panel grows with the dialog: its three lines lie in it, whole.
    for (int i = 0; i < 10; ++i) Application->ProcessMessages();
    std::string lines = "lines";
    for (TLabel* l : {dlg.PicLabel1, dlg.PicLabel2, dlg.PicLabel3})
      lines += l->Visible() && l->Top() + l->Height() <= dlg.PicturePanel->ClientHeight() ? " whole" : " cut";
    Say(lines);
    // The enlarged preview is as large as its picture (a small one gets
    // 100 x 100), whatever the desktop font.
    dialogs->AnswerModal([](TCustomForm& F) {
      F.HandleNeeded();
      Say("enlarged " + std::to_string(F.ClientWidth()) + " x " + std::to_string(F.ClientHeight()));
      return mrCancel;
    });
    dlg.ShowEnlargedPreview();
    S.PressCancel();
  });
  dlg.Execute();

  dlg.SetFileName("b.jpg");
  dlg.SetFilterIndex(tiff);
  bool accepted = false;
  dlg.OnCanClose = [&](TObject*, bool&) { accepted = true; };
  AnswerFileDialog([&](TFileDialogSession& S) {
    Say("preselected " + dlg.PicLabel1->Caption() + " | " + std::to_string(dlg.ImagerView->Bitmap().Width()) +
        " | " + (S.FilterIndex() == jpeg ? "jpeg" : std::to_string(S.FilterIndex())));
    // The user clicks "Advanced...", which takes the focus, and answers its dialog.
    dialogs->AnswerModal([](TCustomForm&) { return mrOk; });
    dlg.AdvancedButton->SetFocus();
    dlg.AdvancedButton->Click();
    // Then types a new name over the old one and presses Return.
    const std::string keys = std::string("( w=$(xdotool search --sync --name '^") + kTitle +
                             "$' | head -1); xdotool windowactivate --sync $w; sleep 0.3; "
                             "xdotool key --clearmodifiers ctrl+a; xdotool type --delay 40 neu.fax; sleep 0.3; "
                             "xdotool key Return ) >/dev/null 2>&1 &";
    [[maybe_unused]] const int started = std::system(keys.c_str());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!accepted && std::chrono::steady_clock::now() < until) Application->ProcessMessages();
    Say(std::string("typed ") + S.FileNameText() + " | " + (S.FilterIndex() == tiff ? "tiff" : std::to_string(S.FilterIndex())));
  });
  const bool ok = dlg.Execute();
  Say(std::string("result ") + (ok ? dlg.FileName() : "cancelled"));
}

TEST(FileDialogsScreen, PreselectionAdvancedAndTypedNameOnScreen) {
  if (const char* child = std::getenv("KV_SAVE_DIALOG_CHILD"); child && *child) {
    RunChild(child);
    return;
  }
  const char* display = std::getenv("KV_TEST_DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no test display (KV_TEST_DISPLAY is not set)";
  if (!test::HaveTool("xdotool") || !test::HaveTool("convert")) GTEST_SKIP() << "xdotool and ImageMagick are needed";
  const std::string dir = std::filesystem::temp_directory_path().string() + "/kv_save_dialog_" + std::to_string(::getpid()) + "/";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  ASSERT_EQ(test::Run("convert -size 40x30 xc:red " + dir + "a.png"), 0);
  ASSERT_EQ(test::Run("convert -size 20x10 xc:blue " + dir + "b.jpg"), 0);
  // On a laptop's screen at twice the usual desktop font, where the dialog
  // is made small: the preview's lines stay whole beneath the picture.
  test::TOwnXDisplay own(1366, 768);
  std::string env = "KV_SAVE_DIALOG_CHILD='" + dir + "'";
  std::optional<test::TTestDisplayLock> lock;
  if (!own.Name().empty()) {
    display = own.Name().c_str();
    env += " QT_FONT_DPI=192";
  } else {
    lock.emplace(display);
    display = lock->Name();
  }
  const std::string out =
      test::RunThisTestOnDisplay(display, "FileDialogsScreen.PreselectionAdvancedAndTypedNameOnScreen", env);
  EXPECT_NE(out.find("@first 40 x 30 pixel | *.png\n"), std::string::npos) << out;
  EXPECT_NE(out.find("@lines whole whole whole\n"), std::string::npos) << out;
  EXPECT_NE(out.find("@enlarged 100 x 100\n"), std::string::npos) << out;
  // Its own picture and lines, and the filter of its extension.
  EXPECT_NE(out.find("@preselected 20 x 10 pixel | 20 | jpeg\n"), std::string::npos) << out;
  // Return after "Advanced..." accepted the typed name, which moved the filter
  // to TIFF and kept its own extension.
  EXPECT_NE(out.find("@typed neu.fax | tiff\n"), std::string::npos) << out;
  EXPECT_NE(out.find("@result " + dir + "neu.fax\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("@unexpected"), std::string::npos) << out;
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kv
