// File and folder edits: the dialogs they open (answered by script), the
// names they take, dropped files and the history of chosen names.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "components/controls/file_dir_edit.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/drop_files.h"
#include "platform/ui/folder_dialog.h"
#include "platform/ui/image.h"
#include "platform/ui/input_synth.h"
#include "platform/ui/qt_app.h"
#include "support/shot_file.h"
#include "support/temp_files.h"
#include "support/test_display.h"

namespace kv {
namespace {

using test::SaveShot;

class FileEditTest : public test::TTempFolderTest {
 protected:
  void SetUp() override {
    TTempFolderTest::SetUp();
    EnsureQtApplication();
    Form = new TForm(nullptr);
    Form->SetBounds(0, 0, 300, 200);
    Form->Show();
    std::filesystem::create_directories(Dir + "mit Blank");
    test::WriteText(Dir + "mit Blank/bild 1.png", "x");
    test::WriteText(Dir + "plain.png", "x");
  }
  void TearDown() override {
    delete Form;
    TTempFolderTest::TearDown();
  }
  template <class T>
  T* Make() {
    auto* e = new T(Form);
    e->SetParent(Form);
    e->SetBounds(10, 10, 200, 21);
    e->HandleNeeded();
    return e;
  }
  TForm* Form = nullptr;
};

TEST_F(FileEditTest, FileNameReadsTheFirstItemAndQuotesBlanks) {
  auto* e = Make<TFilenameEdit>();
  EXPECT_EQ(e->GlyphKind(), gkDefault);
  EXPECT_EQ(e->Filter(), "Alle Dateien (*.*)|*.*");
  EXPECT_EQ(e->DialogTitle(), "Durchsuchen");
  EXPECT_TRUE(e->DialogOptions().Contains(ofHideReadOnly));
  EXPECT_EQ(e->ButtonWidth(), 21);

  e->SetText("\"" + Dir + "mit Blank/bild 1.png\" -x");
  EXPECT_EQ(e->FileName(), Dir + "mit Blank/bild 1.png");
  e->SetText(Dir + "mit Blank/bild 1.png");  // an existing file is taken whole
  EXPECT_EQ(e->FileName(), Dir + "mit Blank/bild 1.png");
  e->SetFileName("/a b/c.png");
  EXPECT_EQ(e->Text(), "\"/a b/c.png\"");
  e->SetFileName("/ab/c.png");
  EXPECT_EQ(e->Text(), "/ab/c.png");
  // Only NUL cannot stand in a Linux name; "|", "?" and "*" can.
  for (const char* name : {"/ab/a|b?.png", "/ab/*.png", "/ab/\"q\".png"}) {
    e->SetFileName(name);
    EXPECT_EQ(e->Text(), name);
  }
  EXPECT_FALSE(FileNameIsValid(std::string("a\0b", 3)));
  EXPECT_FALSE(FileNameIsValid(""));
}

// Every name set on the edit reads back whole, whatever quotes and blanks it
// holds; texts quoted as the edit or an earlier version left them read as the
// name inside.
TEST_F(FileEditTest, EveryNameReadsBackWhole) {
  auto* e = Make<TFilenameEdit>();
  for (const std::string& name :
       {std::string("/a b/c.png"), Dir + "mit Blank/bild 1.png", std::string("/x/a \"b\".jpg"),
        std::string("/x/\"q\".png"), std::string("\"q.png"), std::string("\"a b\""), std::string("/x/end "),
        std::string("/x/tab\t"), std::string("/x/a\"b.jpg"), std::string("/x/ä ö.png")}) {
    e->SetFileName(name);
    EXPECT_EQ(e->FileName(), name) << e->Text();
  }
  const struct {
    std::string Text, Name;
  } texts[] = {
      {"\"/my pics/a.png\"", "/my pics/a.png"},      // stored quoted before
      {" \"/my pics/a.png\" ", "/my pics/a.png"},
      {"/my pics/new.png", "/my pics/new.png"},      // typed, not there yet
      {"\"/x/a \"b\".jpg\"", "/x/a \"b\".jpg"},
      {"\"/x/a b.png\" -x", "/x/a b.png"},           // a name and a parameter
      {"", ""},
  };
  for (const auto& t : texts) {
    e->SetText(t.Text);
    EXPECT_EQ(e->FileName(), t.Name) << t.Text;
  }
  // The folder edit reads its folder the same way.
  auto* d = Make<TDirectoryEdit>();
  for (const std::string& text : {Dir + "mit Blank", "\"" + Dir + "mit Blank\""}) {
    d->SetText(text);
    EXPECT_EQ(d->Directory(), Dir + "mit Blank") << text;
  }
  d->SetText("/noch nicht da");
  EXPECT_EQ(d->Directory(), "/noch nicht da");
}

TEST_F(FileEditTest, TheButtonOpensTheDialogAndTheChoiceLandsInTheText) {
  auto* e = Make<TFilenameEdit>();
  e->SetFilter("Bilder|*.png;*.jpg|Leer||Alle|*.*");
  e->SetFilterIndex(2);
  e->SetDefaultExt("png");
  e->SetText(Dir + "plain.png");
  std::vector<std::string> log;
  e->OnBeforeDialog = [&](TObject*, std::string& Name, bool&) { log.push_back("before " + Name); };
  e->OnAfterDialog = [&](TObject*, std::string& Name, bool& Action) {
    log.push_back("after " + Name + (Action ? " ok" : " cancel"));
  };
  TFileDialogRequest seen;
  AnswerFileDialog([&](TFileDialogSession& S) {
    seen = S.Request();
    S.SelectFile(Dir + "mit Blank/bild 1.png");
    S.PressOK();
  });
  e->Button()->PerformButtonClick();
  EXPECT_EQ(PendingFileDialogAnswers(), 0);
  EXPECT_EQ(seen.Title, "Durchsuchen");
  EXPECT_EQ(seen.Filter, "Bilder|*.png;*.jpg|Alle|*.*");  // the entry without a pattern is left out
  EXPECT_EQ(seen.FilterIndex, 2);
  EXPECT_EQ(seen.DefaultExt, "png");
  EXPECT_FALSE(seen.Save);
  EXPECT_EQ(seen.InitialDir, Dir.substr(0, Dir.size() - 1));
  EXPECT_EQ(seen.FileName, Dir + "plain.png");
  const std::string chosen = Dir + "mit Blank/bild 1.png";
  EXPECT_EQ(e->Text(), "\"" + chosen + "\"");
  EXPECT_EQ(e->FileName(), chosen);
  EXPECT_EQ(e->InitialDir(), Dir + "mit Blank");
  EXPECT_EQ(log, (std::vector<std::string>{"before " + Dir + "plain.png", "after " + chosen + " ok"}));
  EXPECT_EQ(e->HistoryList(), std::vector<std::string>{chosen});

  // A save dialog next; the history goes to the dialog and keeps the newest first.
  e->SetDialogKind(dkSave);
  AnswerFileDialog([&](TFileDialogSession& S) {
    seen = S.Request();
    S.EnterFolder(Dir);
    S.SetFileNameText("neu.png");
    S.PressOK();
  });
  SynthKey(e, VK_DOWN, {ssAlt});  // the click key
  EXPECT_TRUE(seen.Save);
  EXPECT_EQ(seen.History, std::vector<std::string>{chosen});
  EXPECT_EQ(e->Text(), Dir + "neu.png");
  EXPECT_EQ(e->HistoryList(), (std::vector<std::string>{Dir + "neu.png", chosen}));

  // Cancelled: the text stays; a handler clearing Action before the dialog stops it.
  log.clear();
  AnswerFileDialog([](TFileDialogSession& S) { S.PressCancel(); });
  e->DoClick();
  EXPECT_EQ(e->Text(), Dir + "neu.png");
  e->OnBeforeDialog = [&](TObject*, std::string&, bool& Action) { Action = false; };
  AnswerFileDialog([](TFileDialogSession& S) { S.PressCancel(); });
  e->DoClick();
  EXPECT_EQ(PendingFileDialogAnswers(), 1);  // no dialog ran
  e->OnBeforeDialog = nullptr;
  e->DoClick();  // takes the pending answer
  EXPECT_EQ(PendingFileDialogAnswers(), 0);
}

// Names with "|", "?" or "*" are Linux names and reach the dialog; a folder
// alone gives it no file name.
TEST_F(FileEditTest, LinuxNamesReachTheDialog) {
  auto* e = Make<TFilenameEdit>();
  e->SetInitialDir(Dir + "mit Blank");
  const struct {
    std::string Text, Name;
  } cases[] = {{Dir + "*.png", Dir + "*.png"},
               {Dir + "a|b.png", Dir + "a|b.png"},
               {"\"" + Dir + "x?.png\"", Dir + "x?.png"},
               {Dir, ""}};
  for (const auto& [text, name] : cases) {
    e->SetText(text);
    TFileDialogRequest seen;
    AnswerFileDialog([&](TFileDialogSession& S) {
      seen = S.Request();
      S.PressCancel();
    });
    e->DoClick();
    EXPECT_EQ(seen.FileName, name) << text;
    EXPECT_EQ(seen.Filter, "Alle Dateien (*.*)|*.*") << text;
    EXPECT_EQ(e->Text(), text);
  }
  // A filter with no usable entry falls back to all files.
  e->SetFilter("Nichts|");
  TFileDialogRequest seen;
  AnswerFileDialog([&](TFileDialogSession& S) {
    seen = S.Request();
    S.PressCancel();
  });
  e->DoClick();
  EXPECT_EQ(seen.Filter, "Alle Dateien (*.*)|*.*");
}

TEST_F(FileEditTest, ButtonRulesReadOnlyAndWidth) {
  auto* e = Make<TFilenameEdit>();
  int clicks = 0;
  e->OnButtonClick = [&](TObject*) { ++clicks; };
  e->OnBeforeDialog = [](TObject*, std::string&, bool& Action) { Action = false; };
  e->SetReadOnly(true);
  e->Button()->PerformButtonClick();
  SynthKey(e, VK_DOWN, {ssAlt});
  EXPECT_EQ(clicks, 0);
  e->SetAlwaysEnable(true);
  e->Button()->PerformButtonClick();
  EXPECT_EQ(clicks, 1);
  e->SetReadOnly(false);
  e->SetButtonWidth(0);
  EXPECT_FALSE(e->Button()->Parent()->Visible());
  SynthKey(e, VK_DOWN, {ssAlt});
  EXPECT_EQ(clicks, 1);
  e->SetButtonWidth(30);
  EXPECT_EQ(e->Button()->Parent()->Width(), 30);
  SynthKey(e, VK_DOWN, {ssAlt});
  EXPECT_EQ(clicks, 2);
  e->SetGlyphKind(gkDropDown);
  EXPECT_EQ(e->ButtonWidth(), SystemScrollBarWidth());
  e->SetButtonWidth(50);  // fixed for the drop-down kind
  EXPECT_EQ(e->ButtonWidth(), SystemScrollBarWidth());
  e->SetGlyphKind(gkEllipsis);
  e->SetButtonWidth(21);
  EXPECT_EQ(e->NumGlyphs(), 1);
  // Too low for its font: raised to the least height.
  e->SetHeight(4);
  EXPECT_EQ(e->Height(), e->MinHeight());
  EXPECT_GT(e->Height(), 10);
}

// A name from an old camera card holds a Latin-1 byte: dropped on the file
// edit it arrives as it is, and stays so while the user types on in the edit.
TEST_F(FileEditTest, ANameThatIsNoUtf8KeepsItsBytesWhileTyping) {
  auto* e = Make<TFilenameEdit>();
  e->SetAcceptFiles(true);
  const std::string name = Dir + "Urlaub\xE4";
  ASSERT_TRUE(DropFilesOn(e, {name + ".png"}));
  EXPECT_EQ(e->FileName(), name + ".png");
  e->SetText(name);
  e->SetSelStart(int32_t(name.size()));
  SynthText(e, "2.png");
  EXPECT_EQ(e->FileName(), name + "2.png");
}

TEST_F(FileEditTest, DroppedFilesFillTheEditOnlyWhenAccepted) {
  auto* e = Make<TFilenameEdit>();
  const std::string blank = Dir + "mit Blank/bild 1.png";
  EXPECT_FALSE(DropFilesOn(e, {blank}));
  EXPECT_EQ(e->Text(), "");
  int drops = 0;
  e->OnDropFiles = [&](TObject*) { ++drops; };
  e->SetAcceptFiles(true);
  ASSERT_TRUE(DropFilesOn(e, {blank, Dir + "plain.png"}));
  EXPECT_EQ(e->Text(), "\"" + blank + "\"");  // one pair of quotes, no more
  EXPECT_EQ(e->FileName(), blank);
  EXPECT_EQ(drops, 1);
  // A long path is taken whole, far past 255 bytes.
  const std::string deep = Dir + std::string(200, 'a') + "/" + std::string(200, 'b') + "/bild.png";
  ASSERT_TRUE(DropFilesOn(e, {deep}));
  EXPECT_EQ(e->FileName(), deep);
  // A name that arrives quoted loses that pair once and is quoted once again.
  e->FilesDropped({"\"" + blank + "\""});
  EXPECT_EQ(e->Text(), "\"" + blank + "\"");
  // With several allowed, every name goes to the file list, the first to the text.
  e->SetDialogOptions({ofAllowMultiSelect});
  ASSERT_TRUE(DropFilesOn(e, {Dir + "plain.png", blank}));
  EXPECT_EQ(e->Text(), Dir + "plain.png");
  EXPECT_EQ(e->Files(), (std::vector<std::string>{Dir + "plain.png", blank}));
  e->SetAcceptFiles(false);
  EXPECT_FALSE(DropFilesOn(e, {blank}));

  Form->Repaint();
  const auto shot = GrabControl(e);
  ASSERT_NE(shot, nullptr);
  SaveShot(*shot, "file_edit.png");
}

TEST_F(FileEditTest, TheFolderEditOpensTheChooserAndAppendsWithSeveralFolders) {
  auto* d = Make<TDirectoryEdit>();
  EXPECT_EQ(d->DialogKind(), dkVCL);
  EXPECT_FALSE(d->MultipleDirs());
  std::string start, text;
  AnswerFolderDialog([&](TFolderDialogSession& S) {
    start = S.Selection();
    text = S.Request().Text;
    S.SetSelection(Dir + "mit Blank");
    return true;
  });
  d->SetDialogText("Ordner wählen");
  d->DoClick();
  EXPECT_EQ(start, "/");  // no text, no initial folder: the root
  EXPECT_EQ(text, "");    // the text belongs to the other kind of dialog
  EXPECT_EQ(d->Text(), Dir + "mit Blank");
  EXPECT_EQ(d->InitialDir(), Dir + "mit Blank");

  d->SetDialogKind(dkWin32);
  d->SetMultipleDirs(true);
  AnswerFolderDialog([&](TFolderDialogSession& S) {
    start = S.Selection();
    text = S.Request().Text;
    S.SetSelection(Dir.substr(0, Dir.size() - 1));
    return true;
  });
  d->DoClick();
  EXPECT_EQ(start, Dir + "mit Blank");  // the text's folder
  EXPECT_EQ(text, "Ordner wählen");
  EXPECT_EQ(d->Text(), Dir + "mit Blank;" + Dir.substr(0, Dir.size() - 1));
  // Two folders are no folder: the chooser starts at the root.
  AnswerFolderDialog([&](TFolderDialogSession& S) {
    start = S.Selection();
    return false;
  });
  d->DoClick();
  EXPECT_EQ(start, "/");
  EXPECT_EQ(d->Text(), Dir + "mit Blank;" + Dir.substr(0, Dir.size() - 1));

  // A dropped file gives its folder; a name that is no file is taken as it is.
  d->SetMultipleDirs(false);
  d->SetAcceptFiles(true);
  ASSERT_TRUE(DropFilesOn(d, {Dir + "mit Blank/bild 1.png"}));
  EXPECT_EQ(d->Text(), Dir + "mit Blank");
  ASSERT_TRUE(DropFilesOn(d, {Dir.substr(0, Dir.size() - 1)}));
  EXPECT_EQ(d->Text(), Dir.substr(0, Dir.size() - 1));
}

// The platform's chooser takes a folder that is not there only with sdAllowCreate;
// sdPrompt asks first and sdPerformCreate makes it.
TEST_F(FileEditTest, TheFolderEditCreatesAMissingFolderByItsOptions) {
  TScriptedDialogsScope dialogs;
  auto* d = Make<TDirectoryEdit>();
  const std::string missing = Dir + "neu/tief";
  auto choose = [&] {
    AnswerFolderDialog([&](TFolderDialogSession& S) {
      S.SetSelection(missing);
      return true;
    });
    d->DoClick();
  };
  choose();  // no options: the dialog does not take it
  EXPECT_EQ(d->Text(), "");

  d->SetDialogOptions(TSelectDirOpts{sdAllowCreate, sdPerformCreate, sdPrompt});
  dialogs->Answer(mrNo);  // not created: the dialog stays open and is then cancelled
  choose();
  EXPECT_EQ(d->Text(), "");
  EXPECT_FALSE(std::filesystem::exists(missing));
  ASSERT_EQ(dialogs->Shown.size(), 1u);
  EXPECT_NE(dialogs->Shown[0].Text.find(missing), std::string::npos);

  dialogs->Answer(mrYes);
  choose();
  EXPECT_EQ(d->Text(), missing);
  EXPECT_TRUE(std::filesystem::is_directory(missing));
  EXPECT_EQ(d->InitialDir(), missing);

  // Without sdPerformCreate the name is taken and nothing is made; without sdPrompt nobody is asked.
  std::filesystem::remove(missing);
  d->SetText("");
  d->SetDialogOptions(TSelectDirOpts{sdAllowCreate});
  choose();
  EXPECT_EQ(d->Text(), missing);
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_EQ(dialogs->Shown.size(), 2u);

  // A folder that cannot be made is an error, not a choice.
  std::filesystem::create_directories(Dir + "zu");
  test::WriteText(Dir + "zu/datei", "x");
  d->SetDialogOptions(TSelectDirOpts{sdAllowCreate, sdPerformCreate});
  d->SetText("");
  AnswerFolderDialog([&](TFolderDialogSession& S) {
    S.SetSelection(Dir + "zu/datei/unter");
    return true;
  });
  EXPECT_THROW(d->DoClick(), EInOutError);
  EXPECT_EQ(d->Text(), "");
}

// FileEditStyle fsComboBox makes the dialog's name field a list of the history.
TEST_F(FileEditTest, TheComboStyleOffersTheHistoryInTheNameField) {
  auto* e = Make<TFilenameEdit>();
  e->SetHistoryList({Dir + "plain.png", Dir + "mit Blank/bild 1.png"});
  std::vector<std::string> offered{"x"};
  std::string field;
  auto answer = [&] {
    AnswerFileDialog([&](TFileDialogSession& S) {
      offered = S.FileNameChoices();
      field = S.FileNameText();
      S.PressCancel();
    });
    e->DoClick();
  };
  e->SetText(Dir + "plain.png");
  answer();
  EXPECT_TRUE(offered.empty());  // fsEdit: a plain field
  e->SetFileEditStyle(fsComboBox);
  answer();
  EXPECT_EQ(offered, e->HistoryList());
  EXPECT_EQ(field, "plain.png");  // the list does not replace the name the dialog starts with
}

// The picture kinds show the selected picture beside the files.
TEST_F(FileEditTest, ThePictureKindsPreviewTheSelection) {
  TBitmap b(7, 5, pf24bit);
  b.SaveToFile(Dir + "bild.bmp");
  auto* e = Make<TFilenameEdit>();
  int32_t width = -1, emptied = -1;
  bool plainHasSide = true;
  AnswerFileDialog([&](TFileDialogSession& S) { plainHasSide = S.SideArea() != nullptr; });
  e->DoClick();
  EXPECT_FALSE(plainHasSide);
  e->SetDialogKind(dkOpenPicture);
  AnswerFileDialog([&](TFileDialogSession& S) {
    ASSERT_NE(S.SideArea(), nullptr);
    ASSERT_EQ(S.SideArea()->ControlCount(), 1);
    auto* image = dynamic_cast<TImage*>(S.SideArea()->Controls(0));
    ASSERT_NE(image, nullptr);
    S.SelectFile(Dir + "bild.bmp");
    width = image->Picture().Width();
    S.SelectFile(Dir + "plain.png");  // no picture this layer reads: the preview empties
    emptied = image->Picture().Width();
    S.PressCancel();
  });
  e->DoClick();
  EXPECT_EQ(width, 7);
  EXPECT_EQ(emptied, 0);
}

// On the display: a folder typed into the shown chooser that is not there yet is
// taken and made (sdAllowCreate, sdPerformCreate), as a user meets it.
TEST(FolderEditScreen, ATypedMissingFolderIsMadeOnScreen) {
  if (const char* child = std::getenv("KV_FOLDER_EDIT_CHILD"); child && *child) {
    EnsureQtApplication();
    TForm form(nullptr);
    auto* d = new TDirectoryEdit(&form);
    d->SetParent(&form);
    d->SetText(child);
    d->SetDialogOptions(TSelectDirOpts{sdAllowCreate, sdPerformCreate});
    form.Show();
    d->DoClick();
    std::printf("@text %s\n", d->Text().c_str());
    std::fflush(stdout);
    return;
  }
  const char* display = std::getenv("KV_TEST_DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no test display (KV_TEST_DISPLAY is not set)";
  if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
  test::TTestDisplayLock lock(display);
  display = lock.Name();
  const std::string dir = std::filesystem::temp_directory_path().string() + "/kv_folder_edit_" + std::to_string(::getpid());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  // The keys go in once the chooser shows; the child prints what the edit took.
  const std::string keys =
      "( for i in $(seq 100); do w=$(xdotool search --name '^Verzeichnis auswählen$' | head -1); "
      "[ -n \"$w\" ] && break; sleep 0.1; done; sleep 0.5; xdotool windowactivate --sync $w; "
      "xdotool type --delay 30 neu; sleep 0.3; xdotool key Return ) >/dev/null 2>&1 &";
  const std::string out = test::RunThisTestOnDisplay(display, "FolderEditScreen.ATypedMissingFolderIsMadeOnScreen",
                                                     "KV_FOLDER_EDIT_CHILD='" + dir + "'", keys);
  EXPECT_NE(out.find("@text " + dir + "/neu\n"), std::string::npos) << out;
  EXPECT_TRUE(std::filesystem::is_directory(dir + "/neu"));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kv
