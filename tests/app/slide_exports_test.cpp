// The exports of a slide show: the CD folder (its files, "show.ini" and the
// autorun script that starts the player there), the screen-saver module and
// its entry in xscreensaver's list, and the wallpaper changer under a fake gsettings.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "app/catalog/image_source.h"
#include "app/helpers/folder_helpers.h"
#include "app/startup/hand_over.h"
#include "app/tools/tool_files.h"
#include "app/workflows/slide_exports.h"
#include "app/workflows/wallpaper_form.h"
#include "platform/rtl/strings.h"
#include "platform/ui/folder_dialog.h"
#include "command_fixture.h"
#include "platform/graphics/bitmap.h"
#include "platform/ui/popup_menu.h"
#include "platform/ui/timer.h"
#include "support/bitmap_patterns.h"
#include "support/file_size_limit.h"
#include "support/outside_tools.h"
#include "support/temp_files.h"

namespace kv {
namespace {

using namespace kv::test;
namespace fs = std::filesystem;

class SlideExports : public CommandTest {
 protected:
  void Picture(const std::string& Path, TBGRPixel P = TBGRPixel{10, 20, 30}) {
    fs::create_directories(fs::path(Path).parent_path());
    TBitmap b(8, 6, pf24bit);
    FillFlat24(b, P);
    SaveToolPicture(Path, b);
  }
  TSlideSettings Folder(const std::string& D, bool Subdirs) {
    TSlideSettings s;
    s.Source.Dir = D;
    s.Source.Subdirs = Subdirs;
    return s;
  }
};

TEST_F(SlideExports, CommonFoldersByWholeNamesWithCase) {
  struct TCase {
    std::vector<std::string> Files;
    size_t Length;
  };
  const TCase cases[] = {
      {{"/p/A/x.png", "/p/B/y.png"}, 3},
      {{"/p/A/x.png"}, 5},
      {{"/a/bc/x.png", "/a/b/y.png"}, 3},  // "b" is no prefix of "bc"
      {{"/P/x.png", "/p/y.png"}, 1},       // names keep their case here
      {{}, 0},
  };
  for (const TCase& c : cases) EXPECT_EQ(CommonFolderLength(c.Files), c.Length) << c.Files.size();
}

TEST_F(SlideExports, CDFolderHoldsPicturesCommentsProgramAndAutorun) {
  SetProgramFolder(KV_PROGRAM_DIR);
  Picture(Dir + "show/A/x.png");
  Picture(Dir + "show/B/y.png");
  WriteText(Dir + "show/A/x.png.txt", "Am Strand");
  WriteText(Dir + "show/B/y.png.wav", "RIFF");
  TSlideSettings s = Folder(Dir + "show", true);
  s.Soundmode = 2;
  const std::string target = Dir + "burn/";
  EXPECT_TRUE(WriteCDFolder(s, target).empty());
  for (const char* f : {"Pics/A/x.png", "Pics/B/y.png", "Pics/A/x.png.txt", "Pics/B/y.png.wav", "show",
                        "kavrelin-editor", "autorun", "autorun.inf", "show.ini"})
    EXPECT_TRUE(fs::exists(target + f)) << f;
  EXPECT_EQ(ReadText(target + "show.ini"), CDFolderShowIni(s) + "\n");
  EXPECT_NE(ReadText(target + "show.ini").find(" SourceMode=1 Dir=\"Pics\" Subdirs=1"), std::string::npos);
  EXPECT_EQ(ReadText(target + "autorun.inf"), "[autorun]\r\nOPEN=show.exe\r\nICON=show.exe,0\r\n");
  EXPECT_TRUE(::access((target + "autorun").c_str(), X_OK) == 0);
  EXPECT_TRUE(::access((target + "show").c_str(), X_OK) == 0);

  // A single picture goes straight into "Pics/".
  const TCopyList one = CDFolderCopies(Folder(Dir + "show/A", false), {Dir + "show/A/x.png"}, target);
  EXPECT_EQ(one.Targets[0], target + "Pics/x.png");
  SetProgramFolder("");
}

// The exports list the show's source as the player does: a catalog's entries
// of kinds the show leaves out are not copied.
TEST_F(SlideExports, CDFolderTakesOnlyTheChosenKindsOfACatalog) {
  SetProgramFolder(KV_PROGRAM_DIR);
  Picture(Dir + "show/x.png");
  Picture(Dir + "show/y.bmp");
  Picture(Dir + "show/z.png");
  WriteText(Dir + "show.pcf", Dir + "show/x.png\n" + Dir + "show/y.bmp\n" + Dir + "show/z.png\n");
  TSlideSettings s;
  s.Source.Kind = 0;
  s.Source.Catalog = Dir + "show.pcf";
  s.Source.Options = "Sort1=1 Filetypes=2";  // PNG only
  const std::string target = Dir + "burn/";
  EXPECT_TRUE(WriteCDFolder(s, target).empty());
  EXPECT_TRUE(fs::exists(target + "Pics/x.png"));
  EXPECT_TRUE(fs::exists(target + "Pics/z.png"));
  EXPECT_FALSE(fs::exists(target + "Pics/y.bmp"));
  SetProgramFolder("");
}

// A quote in the music's name or a line break in the source options would end
// a value early or split the command: "show.ini" stays one line that names
// the copied music and keeps the options.
TEST_F(SlideExports, CDFolderShowIniHoldsNamesWithQuotesAndBreaks) {
  SetProgramFolder(KV_PROGRAM_DIR);
  Picture(Dir + "show/x.png");
  WriteText(Dir + "Das \"Lied\".wav", "RIFF");
  TSlideSettings s = Folder(Dir + "show", false);
  s.Soundmode = 1;
  s.SoundFile = Dir + "Das \"Lied\".wav";
  s.Source.Options = "Sort1=2 Filetypes=2 \r\nSort2=\"3";
  const std::string target = Dir + "burn/";
  std::vector<std::string> failed;
  ASSERT_NO_THROW(failed = WriteCDFolder(s, target));
  EXPECT_TRUE(failed.empty());
  const std::string ini = ReadText(target + "show.ini");
  ASSERT_FALSE(ini.empty());
  EXPECT_EQ(ini.find_first_of("\r\n"), ini.size() - 1) << ini;
  const std::string line = ini.substr(0, ini.size() - 1);
  const TSlideSettings back = SlideSettingsFromCommand(line);
  EXPECT_EQ(back.SoundFile, "Das Lied.wav");
  EXPECT_TRUE(fs::exists(target + back.SoundFile));
  EXPECT_EQ(back.Source.Dir, "Pics");
  const TImageSourceParams source = ReadImageSourceParams(line);
  EXPECT_EQ(source.Sort.Sort1, 2);
  EXPECT_EQ(source.Filetypes, 2);
  SetProgramFolder("");
}

TEST_F(SlideExports, CopyErrorsAreReported) {
  TCopyList list;
  list.Sources = {Dir + "missing.png"};
  list.Targets = {Dir + "out/missing.png"};
  EXPECT_EQ(RunCopies(list), list.Sources);
}

// A catalog entry that climbs out with ".." is taken as the name it means;
// nothing is written outside the target, and nothing there is replaced.
TEST_F(SlideExports, CDFolderWritesOnlyBeneathItsFolder) {
  SetProgramFolder(KV_PROGRAM_DIR);
  const std::string shows = Dir + "r/s/show/";
  Picture(shows + "A/x.png");
  fs::create_directories(shows + "C");
  Picture(Dir + "r/keep.png", TBGRPixel{200, 0, 0});
  fs::create_directories(Dir + "out");
  WriteText(Dir + "out/keep.png", "the user's own file");
  WriteText(Dir + "show.pcf", shows + "A/x.png\n" + shows + "C/../../../keep.png\n");
  TSlideSettings s;
  s.Source.Kind = 0;
  s.Source.Catalog = Dir + "show.pcf";
  const std::string target = Dir + "out/burn/";
  EXPECT_TRUE(WriteCDFolder(s, target).empty());
  EXPECT_EQ(ReadText(Dir + "out/keep.png"), "the user's own file");
  for (const auto& e : fs::recursive_directory_iterator(Dir + "out")) {
    if (e.path() != Dir + "out/keep.png" && e.path() != Dir + "out/burn") {
      EXPECT_EQ(e.path().string().rfind(target, 0), 0u) << e.path();
    }
  }
  EXPECT_TRUE(fs::exists(target + "Pics/keep.png"));
  EXPECT_TRUE(fs::exists(target + "Pics/s/show/A/x.png"));

  // A place that would still lie outside is refused.
  const TCopyList list = CDFolderCopies(s, {"/p/A/x.png", "/p/../../x.png"}, target);
  for (const std::string& t : list.Targets) EXPECT_EQ(t.rfind(target, 0), 0u) << t;
  SetProgramFolder("");
}

TEST_F(SlideExports, CDFolderReplacesAFileOnlyWhenAllowed) {
  SetProgramFolder(KV_PROGRAM_DIR);
  Picture(Dir + "show/x.png");
  const TSlideSettings s = Folder(Dir + "show", false);
  const std::string target = Dir + "burn/";
  fs::create_directories(target + "Pics");
  WriteText(target + "Pics/x.png", "kept");
  WriteText(target + "show.ini", "mine");
  std::vector<std::string> asked;
  const std::vector<std::string> failed = WriteCDFolder(s, target, [&](const std::string& T) {
    asked.push_back(T);
    return T == target + "show.ini";
  });
  EXPECT_EQ(asked, (std::vector<std::string>{target + "Pics/x.png", target + "show.ini"}));
  EXPECT_EQ(failed, (std::vector<std::string>{Dir + "show/x.png"}));
  EXPECT_EQ(ReadText(target + "Pics/x.png"), "kept");
  EXPECT_EQ(ReadText(target + "show.ini"), CDFolderShowIni(s) + "\n");

  // A folder on the way that is a link to elsewhere leads nothing out.
  fs::remove_all(target);
  fs::create_directories(target);
  fs::create_directories(Dir + "elsewhere");
  fs::create_directory_symlink(Dir + "elsewhere", target + "Pics");
  EXPECT_EQ(WriteCDFolder(s, target), (std::vector<std::string>{Dir + "show/x.png"}));
  EXPECT_TRUE(fs::is_empty(Dir + "elsewhere"));
  SetProgramFolder("");
}

// Files already in the folder are asked about one by one with "Ja", "Nein",
// "Ja, alle", "Nein, keine" and "Abbrechen": "Ja, alle" and "Nein, keine"
// answer for the rest, "Abbrechen" ends the export with the files after it
// untouched. Without anyone to answer, nothing would be replaced.
TEST_F(SlideExports, CDExportAsksAboutExistingFilesWithAllAndCancel) {
  SetProgramFolder(KV_PROGRAM_DIR);
  const std::string target = Dir + "media/burn/";
  auto prepare = [&] {
    fs::remove_all(Dir + "media");
    fs::create_directories(target + "Pics");
    for (const char* f : {"x.png", "y.png", "z.png"}) {
      Picture(Dir + "show/" + f);
      WriteText(target + "Pics/" + f, "kept");
    }
    WriteText(target + "show.ini", "mine");
    (*Dialogs)->Shown.clear();
  };
  auto questions = [&] {
    std::vector<std::string> asked;
    for (const TDialogRequest& r : Shown())
      if (r.Text.find("ist bereits vorhanden") != std::string::npos) {
        EXPECT_EQ(r.Buttons, mbYesAllNoAllCancel);
        EXPECT_EQ(r.SafeAnswer, mrNoToAll);
        asked.push_back(r.Text.substr(r.Text.find(target) + target.size()));
      }
    return asked;
  };
  auto kept = [&](const std::string& F) { return ReadText(target + F) == "kept" || ReadText(target + F) == "mine"; };
  const TSlideSettings s = Folder(Dir + "show", false);

  // "Nein", then "Ja, alle": the rest is replaced without a question.
  prepare();
  (*Dialogs)->Answer(mrNo);
  (*Dialogs)->Answer(mrYesToAll);
  TReplaceAsker ask;
  EXPECT_EQ(WriteCDFolder(s, target, std::ref(ask)), (std::vector<std::string>{Dir + "show/x.png"}));
  EXPECT_EQ(questions(), (std::vector<std::string>{"Pics/x.png\" ist bereits vorhanden.\nSoll sie ersetzt werden?",
                                                   "Pics/y.png\" ist bereits vorhanden.\nSoll sie ersetzt werden?"}));
  EXPECT_TRUE(kept("Pics/x.png"));
  EXPECT_FALSE(kept("Pics/y.png"));
  EXPECT_FALSE(kept("Pics/z.png"));
  EXPECT_EQ(ReadText(target + "show.ini"), CDFolderShowIni(s) + "\n");

  // "Nein, keine": one question, nothing replaced.
  prepare();
  (*Dialogs)->Answer(mrNoToAll);
  TReplaceAsker keep;
  EXPECT_EQ(WriteCDFolder(s, target, std::ref(keep)).size(), 4u);
  EXPECT_EQ(questions().size(), 1u);
  for (const char* f : {"Pics/x.png", "Pics/y.png", "Pics/z.png", "show.ini"}) EXPECT_TRUE(kept(f)) << f;

  // "Ja", then "Abbrechen" in the export as the user runs it: it stops there and says nothing more.
  prepare();
  (*Dialogs)->Answer(mrOk);
  AnswerFolderDialog([&](TFolderDialogSession& S) {
    S.SetSelection(Dir + "media");
    return true;
  });
  (*Dialogs)->Answer(mrOk);  // the folder exists
  (*Dialogs)->Answer(mrYes);
  (*Dialogs)->Answer(mrCancel);
  ExportCDFolder(s);
  EXPECT_EQ(questions().size(), 2u);
  EXPECT_EQ((*Dialogs)->Pending(), 0u);
  for (const TDialogRequest& r : Shown()) EXPECT_EQ(r.Text.find("fertig"), std::string::npos) << r.Text;
  EXPECT_FALSE(kept("Pics/x.png"));
  for (const char* f : {"Pics/y.png", "Pics/z.png", "show.ini"}) EXPECT_TRUE(kept(f)) << f;
  EXPECT_FALSE(fs::exists(target + "show"));
  SetProgramFolder("");
}

// The whole export as the user runs it: a copy that fails is reported, and
// the folder is finished all the same, said so and opened; the music typed in
// quotes is copied as "show.ini" names it.
TEST_F(SlideExports, CDExportGoesOnAfterAFailedCopy) {
  SetProgramFolder(KV_PROGRAM_DIR);
  Picture(Dir + "show/x.png");
  WriteText(Dir + "song.wav", "RIFF");
  WriteText(Dir + "show.pcf", Dir + "show/x.png\n" + Dir + "show/gone.png\n");
  TSlideSettings s;
  s.Source.Kind = 0;
  s.Source.Catalog = Dir + "show.pcf";
  s.Soundmode = 1;
  s.SoundFile = "\"" + Dir + "song.wav\"";
  fs::create_directories(Dir + "bin");
  WriteText(Dir + "bin/xdg-open", "#!/bin/sh\necho \"$@\" >> \"" + Dir + "opened.log\"\n");
  ::chmod((Dir + "bin/xdg-open").c_str(), 0755);
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (Dir + "bin:" + path).c_str(), 1);
  fs::create_directories(Dir + "media");
  (*Dialogs)->Answer(mrOk);
  AnswerFolderDialog([&](TFolderDialogSession& S) {
    S.SetSelection(Dir + "media");
    return true;
  });
  (*Dialogs)->Answer(mrOk);  // what was not copied
  (*Dialogs)->Answer(mrOk);  // finished
  ExportCDFolder(s);
  setenv("PATH", path.c_str(), 1);
  const std::string target = Dir + "media/burn/";
  bool finished = false, failed = false;
  for (const TDialogRequest& r : Shown()) {
    if (r.Text.find("Die Zusammenstellung ist fertig") != std::string::npos) {
      finished = true;
      EXPECT_NE(r.Text.find("Bibliotheken"), std::string::npos) << r.Text;
    }
    if (r.Text.find(Dir + "show/gone.png") != std::string::npos) failed = true;
  }
  EXPECT_TRUE(failed);
  EXPECT_TRUE(finished);
  EXPECT_TRUE(fs::exists(target + "Pics/x.png"));
  EXPECT_TRUE(fs::exists(target + "song.wav"));
  EXPECT_EQ(SlideSettingsFromCommand(ReadText(target + "show.ini")).SoundFile, "song.wav");
  ASSERT_TRUE(fs::exists(Dir + "opened.log"));
  EXPECT_NE(ReadText(Dir + "opened.log").find(target), std::string::npos);
  SetProgramFolder("");
}

// The autorun script starts the player of the folder: its show's broken picture
// ends the show with the message, which goes to standard error without a display.
TEST_F(SlideExports, AutorunStartsThePlayerInItsFolder) {
  SetProgramFolder(KV_PROGRAM_DIR);
  fs::create_directories(Dir + "show");
  WriteText(Dir + "show/broken.png", "no picture");
  const std::string target = Dir + "media/burn/";
  ASSERT_TRUE(WriteCDFolder(Folder(Dir + "show", false), target).empty());
  SetProgramFolder("");
  const TToolRun r = RunTool("cd / && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME=" + Dir +
                             " XDG_RUNTIME_DIR=" + Dir + " XDG_CONFIG_HOME=" + Dir + "config timeout 60 " + target +
                             "autorun 2>&1");
  EXPECT_TRUE(WIFEXITED(r.Status) && WEXITSTATUS(r.Status) == 0) << r.Output;
  EXPECT_NE(r.Output.find("Kein Bild der Diaschau kann geladen werden"), std::string::npos) << r.Output;
}

// The module joins xscreensaver's programs list as one of its entries, once,
// and is selected as the one saver that runs; a list without continuation
// lines, or no list at all, gets a valid one.
TEST_F(SlideExports, ScreenSaverModuleJoinsTheXScreenSaverList) {
  const std::string module = "/home/u/.local/share/kavrelin/kavrelin.scr";
  const std::string config = Dir + ".xscreensaver";
  // The programs value as xscreensaver reads it: continued lines joined, entries split at "\n".
  auto entries = [&] {
    const std::string text = ReadText(config);
    const size_t at = text.find("programs:");
    std::string value;
    std::istringstream in(text.substr(at + 9));
    for (std::string line; std::getline(in, line);) {
      const bool more = !line.empty() && line.back() == '\\';
      value += more ? line.substr(0, line.size() - 1) : line;
      if (!more) break;
    }
    std::vector<std::string> list;
    for (size_t from = 0; from <= value.size();) {
      const size_t end = std::min(value.find("\\n", from), value.size());
      const std::string e = Trim(value.substr(from, end - from));
      if (!e.empty()) list.push_back(e);
      from = end + 2;
    }
    return list;
  };
  const struct {
    const char* Name;
    std::string Text;
    size_t Index;
  } cases[] = {
      {"continued", "timeout:\t0:10:00\nselected:\t0\nprograms:\t\\\n\t\t\"Qix\" qix -root\t\\n\\\n\t\t- maze -root \\n\n\n", 2},
      {"one line", "mode:\t\trandom\nprograms:\tqix -root\ndpmsEnabled:\tFalse\n", 1},
      {"none", "", 0},
  };
  for (const auto& c : cases) {
    WriteText(config, c.Text);
    EXPECT_EQ(AddToXScreenSaverList(config, module), int32_t(c.Index)) << c.Name;
    EXPECT_EQ(AddToXScreenSaverList(config, module), int32_t(c.Index)) << c.Name;  // once only
    const std::vector<std::string> list = entries();
    ASSERT_EQ(list.size(), c.Index + 1) << c.Name << "\n" << ReadText(config);
    EXPECT_EQ(list.back(), "\"Kavrelin Diashow\" " + module + " -root") << c.Name;
    if (c.Index > 0) {
      EXPECT_NE(list[0].find("qix -root"), std::string::npos) << c.Name;
    }
    const std::string text = ReadText(config);
    EXPECT_NE(text.find("\nselected:\t\t" + std::to_string(c.Index) + "\n"), std::string::npos) << c.Name << "\n" << text;
    EXPECT_NE(text.find("mode:\t\tone\n"), std::string::npos) << c.Name << "\n" << text;
    EXPECT_EQ(text.find("mode:\t\trandom"), std::string::npos) << c.Name;
    if (c.Text.find("dpmsEnabled") != std::string::npos) {
      EXPECT_NE(text.find("dpmsEnabled:\tFalse"), std::string::npos) << "other settings stay";
    }
  }

  // The screen saver's show always fills the screen, hides the mouse and repeats.
  TSlideSettings s = Folder("/pics", false);
  s.Canvasmode = 2;
  s.noBorder = false;
  s.forever = false;
  s.IntervalOn = false;
  const std::string ini = ScreenSaverShowIni(s);
  for (const char* item : {"SLIDESHOW ", " Canvasmode=0", " noBorder=1", " Hidemouse=1", " forever=1", " Interval=99.00000000"})
    EXPECT_NE(ini.find(item), std::string::npos) << item;
}

class WallpaperChanger : public SlideExports {
 protected:
  void SetUp() override {
    SlideExports::SetUp();
    // gsettings as the desktop's: every call is written down.
    fs::create_directories(Dir + "bin");
    WriteText(Dir + "bin/gsettings", "#!/bin/sh\necho \"$@\" >> \"" + Dir + "gsettings.log\"\n");
    ::chmod((Dir + "bin/gsettings").c_str(), 0755);
    FOldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (Dir + "bin:" + FOldPath).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", FOldPath.c_str(), 1);
    SlideExports::TearDown();
  }
  int32_t SetCalls() {
    const std::string log = fs::exists(Dir + "gsettings.log") ? ReadText(Dir + "gsettings.log") : "";
    int32_t n = 0;
    for (size_t at = log.find("set org.gnome.desktop.background picture-uri "); at != std::string::npos;
         at = log.find("set org.gnome.desktop.background picture-uri ", at + 1))
      ++n;
    return n;
  }
  std::string FOldPath;
};

TEST_F(WallpaperChanger, EachTickSetsTheNextPicture) {
  Picture(Dir + "w/a.png", TBGRPixel{0, 0, 255});
  Picture(Dir + "w/b.png", TBGRPixel{0, 255, 0});
  TSlideSettings s = Folder(Dir + "w", false);
  s.forever = false;
  WriteText(WindowsFolder() + "wallp.ini", getcmdstring(s) + "\n");
  TwallpaperForm f(nullptr);
  ASSERT_TRUE(f.Start(WindowsFolder() + "wallp.ini"));
  EXPECT_EQ(f.Index(), 0);
  EXPECT_EQ(f.Timer1->Interval(), 10000u);
  EXPECT_TRUE(f.Timer1->Enabled());
  EXPECT_EQ(SetCalls(), 1);
  f.Timer1Timer();
  EXPECT_EQ(f.Index(), 1);
  EXPECT_EQ(SetCalls(), 2);
  f.Timer1Timer();  // without "forever" the last picture again
  EXPECT_EQ(f.Index(), 1);
  f.Stopped = true;
  f.Timer1Timer();
  EXPECT_EQ(SetCalls(), 3);
  f.Previous();
  EXPECT_EQ(f.Index(), 0);
  TBitmap wall;
  LoadToolPicture(TwallpaperForm::WallpaperFile(), wall);
  EXPECT_EQ(static_cast<const uint8_t*>(wall.ScanLine(0))[2], 255);  // the red first picture
}

TEST_F(WallpaperChanger, MissingShowOrPicturesEndWithAMessage) {
  TwallpaperForm f(nullptr);
  EXPECT_FALSE(f.Start(WindowsFolder() + "none.ini"));
  WriteText(WindowsFolder() + "wallp.ini", "");
  EXPECT_FALSE(f.Start(WindowsFolder() + "wallp.ini"));
  fs::create_directories(Dir + "empty");
  WriteText(WindowsFolder() + "wallp.ini", getcmdstring(Folder(Dir + "empty", false)) + "\n");
  EXPECT_FALSE(f.Start(WindowsFolder() + "wallp.ini"));
  EXPECT_EQ(Shown().size(), 3u);
  EXPECT_EQ(SetCalls(), 0);
}

// The export asks first: a user who declines keeps the changer that runs.
TEST_F(WallpaperChanger, DeclinedExportLeavesTheRunningChangerAlone) {
  Picture(Dir + "w/a.png");
  WriteText(WindowsFolder() + "wallp.ini", getcmdstring(Folder(Dir + "w", false)) + "\n");
  TwallpaperForm running(nullptr);
  ASSERT_TRUE(running.Start(WindowsFolder() + "wallp.ini"));
  bool closed = false;
  running.OnClose = [&closed](TObject*, TCloseAction&) { closed = true; };
  running.Show();
  (*Dialogs)->Answer(mrCancel);
  ExportWallpaperChanger(Folder(Dir + "w", false));
  ASSERT_EQ(Shown().size(), 1u);
  EXPECT_NE(Shown()[0].Text.find("Möchen Sie fortfahren?"), std::string::npos);
  EXPECT_FALSE(closed);
  EXPECT_TRUE(running.Visible());
}

TEST_F(WallpaperChanger, WithoutIntervalOneMinuteAndNegativeStopsTheTimer) {
  Picture(Dir + "w/a.png");
  for (const auto& [interval, ms] : {std::pair<std::string, uint32_t>{"", 60000}, {" Interval=-1.00000000", 0}}) {
    WriteText(WindowsFolder() + "wallp.ini",
              "SlideShow SourceMode=1 Dir=\"" + Dir + "w\"" + interval + "\n");
    TwallpaperForm f(nullptr);
    ASSERT_TRUE(f.Start(WindowsFolder() + "wallp.ini"));
    EXPECT_EQ(f.Timer1->Interval(), ms) << interval;
    EXPECT_EQ(f.Timer1->Enabled(), ms > 0) << interval;
  }
}

// A picture that fails in any way (here: memory runs out) leaves the
// wallpaper as it was, and the changer goes on at its next tick.
TEST_F(WallpaperChanger, AnyFailureKeepsTheChangerRunning) {
  Picture(Dir + "w/a.png");
  Picture(Dir + "w/b.png");
  WriteText(WindowsFolder() + "wallp.ini", getcmdstring(Folder(Dir + "w", false)) + "\n");
  TwallpaperForm f(nullptr);
  const auto render = f.RenderPicture;
  f.RenderPicture = [](const std::string&) { throw std::bad_alloc(); };
  ASSERT_TRUE(f.Start(WindowsFolder() + "wallp.ini"));
  EXPECT_TRUE(f.Timer1->Enabled());
  EXPECT_EQ(SetCalls(), 0);
  f.RenderPicture = render;
  f.Timer1Timer();
  EXPECT_EQ(f.Index(), 1);
  EXPECT_EQ(SetCalls(), 1);
  EXPECT_TRUE(f.Timer1->Enabled());
}

// A wallpaper file that cannot be written (the disk is full) is said once,
// as a failed save; the desktop keeps the wallpaper it has until a save works.
TEST_F(WallpaperChanger, FailedSaveIsSaidAndKeepsTheWallpaper) {
  Picture(Dir + "w/a.png");
  Picture(Dir + "w/b.png");
  WriteText(WindowsFolder() + "wallp.ini", getcmdstring(Folder(Dir + "w", false)) + "\n");
  WriteText(TwallpaperForm::WallpaperFile(), "earlier");
  TwallpaperForm f(nullptr);
  {
    test::TFileSizeLimit fullDisk(100);
    ASSERT_TRUE(fullDisk.Active());
    ASSERT_TRUE(f.Start(WindowsFolder() + "wallp.ini"));
    f.Timer1Timer();
  }
  EXPECT_EQ(SetCalls(), 0);
  EXPECT_EQ(ReadText(TwallpaperForm::WallpaperFile()), "earlier");
  ASSERT_EQ(Shown().size(), 1u);
  EXPECT_NE(Shown()[0].Text.find("Kann " + TwallpaperForm::WallpaperFile() + " nicht speichern"), std::string::npos)
      << Shown()[0].Text;
  EXPECT_TRUE(f.Timer1->Enabled());
  f.Timer1Timer();
  EXPECT_EQ(SetCalls(), 1);
}

TEST_F(WallpaperChanger, MenuTogglesTheAutostartLink) {
  Picture(Dir + "w/a.png");
  WriteText(WindowsFolder() + "wallp.ini", getcmdstring(Folder(Dir + "w", false)) + "\n");
  // The installation's run-mode link beside the program.
  WriteText(ProgramFolder() + "wallp", "#!/bin/sh\n");
  ::chmod((ProgramFolder() + "wallp").c_str(), 0755);
  TwallpaperForm f(nullptr);
  ASSERT_TRUE(f.Start(WindowsFolder() + "wallp.ini"));
  std::vector<std::string> seen;
  SetPopupRunner([&](TPopupMenu& M, int32_t, int32_t) {
    seen.clear();
    for (const TPopupItem& it : M.Items()) seen.push_back(it.Caption + (it.Checked ? "*" : ""));
    return 0;  // "Autostart"
  });
  f.TrayMessage(WM_RBUTTONUP);
  EXPECT_EQ(seen, (std::vector<std::string>{"Autostart", "Desktop Link", "-", "Next", "Previous", "First", "Last",
                                            "Stop", "No Wallpaper", "-", "Exit"}));
  ASSERT_TRUE(fs::exists(TwallpaperForm::LinkFile(true)));
  // The link starts the changer by its own name, not the editor.
  const std::string link = ReadText(TwallpaperForm::LinkFile(true));
  EXPECT_NE(link.find(ProgramFolder() + "wallp"), std::string::npos) << link;
  f.TrayMessage(WM_LBUTTONUP);
  EXPECT_EQ(seen[0], "Autostart*");
  EXPECT_FALSE(fs::exists(TwallpaperForm::LinkFile(true)));
  SetPopupRunner(nullptr);
}

}  // namespace
}  // namespace kv
