// Runs of the built program that nobody sees, as cron jobs, scripts and
// make start them: each is its own process from start to end with its own
// status, and a window platform that draws into memory only is no display.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/batch/batch_escapes.h"
#include "app/batch/run_status.h"
#include "app/tools/tool_files.h"
#include "platform/graphics/bitmap.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/file_utils.h"
#include "platform/rtl/strings.h"
#include "support/bitmap_patterns.h"
#include "support/listening_display.h"
#include "support/other_user.h"
#include "support/outside_tools.h"
#include "support/program_batch.h"
#include "support/screen_devices.h"
#include "support/temp_files.h"

#ifdef KV_PROGRAM_DIR

namespace kv {
namespace {

using namespace kv::test;

class HeadlessRun : public TProgramBatchTest {
 protected:
  void WriteJob(const std::string& Name, const std::vector<std::string>& Lines) const {
    std::string job;
    for (const std::string& l : Lines) job += EscapeBatchLine(l) + "\r\n";
    WriteText(Dir + Name, job);
  }
  // One user without a display, with the test's folders and its programs first on PATH.
  std::string Command(const std::string& Args, const std::string& Folder = "") const {
    return "cd " + Dir + Folder + " && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM PATH=" + Dir + "bin:" +
           std::getenv("PATH") + " XDG_RUNTIME_DIR=" + Dir + " XDG_CONFIG_HOME=" + Dir + "config XDG_DATA_HOME=" +
           Dir + "data HOME=" + Dir + " timeout -k 10 120 " + KV_PROGRAM_DIR + "kavrelin " + Args;
  }
  TProgramRun RunNow(const std::string& Args, const std::string& Folder = "") const {
    const TToolRun r = RunTool(Command(Args, Folder) + " 2>&1");
    return {WIFEXITED(r.Status) ? WEXITSTATUS(r.Status) : -1, r.Output};
  }
  // A mail program on PATH that marks Dir + "mailing" and stays until Dir + "go" is there.
  void SlowMailer() const {
    std::filesystem::create_directory(Dir + "bin");
    WriteText(Dir + "bin/xdg-email", "#!/bin/sh\ntouch '" + Dir + "mailing'\nfor i in $(seq 600); do [ -e '" + Dir +
                                         "go' ] && exit 0; sleep 0.1; done\nexit 1\n");
    ::chmod((Dir + "bin/xdg-email").c_str(), 0755);
  }
  // Starts the program on Job in the background, its output to Log; its process id.
  pid_t Start(const std::string& Job, const std::string& Log) const {
    const std::string command = Command(Job) + " >" + Log + " 2>&1";
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    return pid;
  }
  // Run A opens Picture and mails it by the waiting mail program; while it
  // waits, Meanwhile runs, then the mail goes and A ends. Busy says that A was
  // still at its mail when Meanwhile ran; Status is A's exit status (-1: it
  // did not end by itself), Log its output.
  struct TBusyRun {
    bool Busy = false;
    int Status = -1;
    std::string Log;
  };
  TBusyRun WhileARunMails(const std::string& Picture, const std::function<void()>& Meanwhile) const {
    SlowMailer();
    WriteJob("a.atp", {Open(Picture), "EMAIL TO=\"a@example.org\"", "QUIT"});
    TBusyRun run;
    const pid_t a = Start("a.atp", Dir + "a.log");
    if (a <= 0) return run;
    run.Busy = WaitFor([&] { return FileExists(Dir + "mailing"); }, 60);
    Meanwhile();
    WriteText(Dir + "go", "");
    int status = 0;
    if (::waitpid(a, &status, 0) == a && WIFEXITED(status)) run.Status = WEXITSTATUS(status);
    run.Log = ReadText(Dir + "a.log");
    return run;
  }
  static bool WaitFor(const std::function<bool()>& Check, int Seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(Seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (Check()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
};

// Run A is busy (its mail program has not returned) when run B of the same
// user starts: B does its own batch in its own process and ends with its own
// status and messages; nothing of B's reaches A, nothing of A's reaches B.
TEST_F(HeadlessRun, OverlappingRunsEachDoTheirOwnBatch) {
  Photo("a.png");
  Photo("b.png");
  WriteJob("b.atp", {Open("b.png"), "EFFECT Name=Invert", "SAVEAS FileName=\"" + Dir + "b_out.png\"",
                     "NEWIMAGE Width=8 Height=8 vwidth=0 vheight=0"});
  TProgramRun b;
  const TBusyRun a = WhileARunMails("a.png", [&] { b = RunNow("b.atp"); });
  ASSERT_TRUE(a.Busy) << a.Log;

  // B's unsaved new picture is B's: its question, its status 1; its saved file is there when it ends.
  EXPECT_EQ(b.Status, 1) << b.Output;
  EXPECT_NE(b.Output.find("!unbenannt1 speichern? -> Nein"), std::string::npos) << b.Output;
  TBitmap out;
  LoadToolPicture(Dir + "b_out.png", out);
  EXPECT_EQ(out.Width(), 10) << b.Output;
  // A saved nothing and left nothing unsaved: 0, and none of B's messages.
  EXPECT_EQ(a.Status, 0) << a.Log;
  EXPECT_EQ(a.Log.find("unbenannt"), std::string::npos) << a.Log;
}

// A batch run reads the settings when it starts and stores them when it ends.
// What the user chose meanwhile in the shown editor's options (written to the
// same file at once) stays: the run puts back no value it did not change.
TEST_F(HeadlessRun, ARunKeepsTheOptionsChosenWhileItRan) {
  Photo("a.png");
  WriteJob("first.atp", {"QUIT"});
  ASSERT_EQ(RunNow("first.atp").Status, 0);  // the settings as a first start leaves them
  const std::string hive = Dir + "config/kavrelin/HKEY_CURRENT_USER.reg";
  const std::string before = ReadText(hive);
  const std::string undo = "\"maxundo\"=\"";
  const size_t at = before.find(undo, before.find("\\storage\\Tform1]"));
  ASSERT_NE(at, std::string::npos) << before;
  const TBusyRun a = WhileARunMails("a.png", [&] {
    // The options chosen now, replaced whole as the program writes its settings.
    std::string chosen = before;
    chosen.replace(at, chosen.find('\n', at) - at, undo + "7\"");
    WriteText(hive + ".new", chosen);
    std::filesystem::rename(hive + ".new", hive);
  });
  ASSERT_TRUE(a.Busy) << a.Log;
  EXPECT_EQ(a.Status, 0) << a.Log;
  const std::string after = ReadText(hive);
  EXPECT_NE(after.find(undo + "7\""), std::string::npos) << after;
}

// The "Erneut laden" list is what the user opened in the shown editor: batch
// runs without a display, one after another or while another is busy, leave
// it as it was.
TEST_F(HeadlessRun, BatchRunsLeaveTheRecentFilesAsTheyWere) {
  for (const char* name : {"old.png", "a.png", "b.png"}) Photo(name);
  WriteJob("first.atp", {Open("old.png"), "QUIT"});
  ASSERT_EQ(RunNow("first.atp").Status, 0);
  WriteJob("b.atp", {Open("b.png"), "QUIT"});
  TProgramRun b;
  const TBusyRun a = WhileARunMails("a.png", [&] { b = RunNow("b.atp"); });
  ASSERT_TRUE(a.Busy) << a.Log;
  EXPECT_EQ(b.Status, 0) << b.Output;
  EXPECT_EQ(a.Status, 0) << a.Log;
  const std::string hive = ReadText(Dir + "config/kavrelin/HKEY_CURRENT_USER.reg");
  for (const char* name : {"old.png", "a.png", "b.png"})
    EXPECT_EQ(hive.find("\"" + Dir + name + "\""), std::string::npos) << name << "\n" << hive;
}

// The settings' lock file is the user's alone: another local user who could
// open it could take its lock and keep it, and every run of the user's would
// wait for it for ever. One that an earlier version left open to all is
// narrowed at the next run.
TEST_F(HeadlessRun, AnotherUserCannotHoldTheSettingsLock) {
  if (!OtherUserAvailable()) GTEST_SKIP() << "acting as another user needs root";
  const std::string folder = Dir + "config/kavrelin/";
  std::filesystem::create_directories(folder);
  for (const std::string& f : {Dir, Dir + "config/", folder}) ::chmod(f.c_str(), 0755);
  if (AsOtherUser("test -r " + folder) != 0) GTEST_SKIP() << "the other user cannot reach the scratch folder";
  const std::string lock = folder + "HKEY_CURRENT_USER.reg.lock";
  WriteText(lock, "");
  ::chmod(lock.c_str(), 0644);
  WriteJob("job.atp", {"QUIT"});
  const TProgramRun r = RunNow("job.atp");
  ASSERT_EQ(r.Status, 0) << r.Output;
  struct stat st {};
  ASSERT_EQ(::stat(lock.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);
  EXPECT_NE(AsOtherUser("flock -n " + lock + " true 2>/dev/null"), 0);
}

// Two runs that make mosaics at once, both with the default tile folder: each
// mosaic is made of its own pictures' tiles only, none of the other run's.
TEST_F(HeadlessRun, MosaicsMadeAtOnceUseTheirOwnTiles) {
  const auto pictures = [&](const std::string& Folder, int Count, TBGRPixel Colour) {
    std::filesystem::create_directories(Dir + Folder);
    for (int i = 0; i < Count; ++i)
      SaveToolPicture(Dir + Folder + "/p" + std::to_string(i) + ".bmp",
                      *Make24(320, 240, [Colour](int32_t, int32_t) { return Colour; }));
  };
  pictures("red", 300, TBGRPixel{0, 0, 200});
  pictures("blue", 3, TBGRPixel{200, 0, 0});
  Photo("src.png");
  for (const std::string run : {"red", "blue"})
    WriteJob(run + ".atp", {Open("src.png"),
                            "MOSAIC Columns=6 Rows=4 CellWidth=8 CellHeight=6 Filter=5 Generate=1 SourceMode=1 Dir=\"" + Dir +
                                run + "\"",
                            "SAVEAS FileName=\"" + Dir + run + "_mosaic.bmp\"", "QUIT"});
  const pid_t red = Start("red.atp", Dir + "red.log");
  ASSERT_GT(red, 0);
  const bool generating = WaitFor([&] { return FileExists(Dir + "data/kavrelin/Cache/Mosaic/.kavrelin-tiles"); }, 60);
  const TProgramRun blue = RunNow("blue.atp");
  int status = 0;
  ASSERT_EQ(::waitpid(red, &status, 0), red);
  ASSERT_TRUE(generating) << ReadText(Dir + "red.log");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadText(Dir + "red.log");
  EXPECT_EQ(blue.Status, 0) << blue.Output;
  // Every cell holds a tile of the run's own colour (black only where a tile is not full).
  for (const std::string run : {"red", "blue"}) {
    TBitmap made;
    LoadToolPicture(Dir + run + "_mosaic.bmp", made);
    ASSERT_EQ(made.Width(), 48) << run;
    int other = 0;
    for (int32_t y = 0; y < made.Height(); ++y)
      for (int32_t x = 0; x < made.Width(); ++x) {
        const uint8_t* p = static_cast<const uint8_t*>(made.ScanLine(y)) + x * 3;
        other += run == "red" ? p[0] > p[2] : p[2] > p[0];
      }
    EXPECT_EQ(other, 0) << run;
  }
}

// A run that draws a mosaic from the tiles already in a tile folder while
// another run makes new tiles there (and removes the earlier run's higher
// ones): the reader waits for the new set and draws from it alone, never from
// a mix of the two sets nor from a tile removed under it. For the default
// folder and for one the user names.
TEST_F(HeadlessRun, MosaicReadWhileTilesAreMadeUsesTheNewTiles) {
  const TBGRPixel red{0, 0, 200}, blue{200, 0, 0};
  for (int i = 0; i < 300; ++i) {
    if (i == 0) std::filesystem::create_directories(Dir + "red");
    SaveToolPicture(Dir + "red/p" + std::to_string(i) + ".bmp",
                    *Make24(320, 240, [red](int32_t, int32_t) { return red; }));
  }
  // The source is blue: a blue tile left in the set would be chosen first.
  SaveToolPicture(Dir + "src.bmp", *Make24(48, 24, [blue](int32_t, int32_t) { return blue; }));
  for (const std::string named : {"", "named/"}) {
    const std::string folder = named.empty() ? Dir + "data/kavrelin/Cache/Mosaic/" : Dir + named;
    const std::string thumbdir = named.empty() ? "" : " thumbdir=\"" + folder + "\"";
    // An earlier run's set, larger than the new one: 600 blue tiles.
    std::filesystem::create_directories(folder);
    std::string record;
    for (int i = 0; i < 600; ++i) {
      SaveToolPicture(folder + std::to_string(i) + ".bmp", *Make24(8, 6, [blue](int32_t, int32_t) { return blue; }));
      record += std::to_string(i) + ".bmp\n";
    }
    WriteText(folder + ".kavrelin-tiles", record);
    DeleteFile(Dir + "read.bmp");
    const std::string layout = "MOSAIC Columns=6 Rows=4 CellWidth=8 CellHeight=6" + thumbdir;
    WriteJob("make.atp", {Open("src.bmp"), layout + " Filter=5 Generate=1 SourceMode=1 Dir=\"" + Dir + "red\"",
                          "SAVEAS FileName=\"" + Dir + "made.bmp\"", "QUIT"});
    WriteJob("read.atp", {Open("src.bmp"), layout, "SAVEAS FileName=\"" + Dir + "read.bmp\"", "QUIT"});
    const pid_t maker = Start("make.atp", Dir + "make.log");
    ASSERT_GT(maker, 0);
    // The maker has begun to replace the tiles: its first one is red.
    const bool making = WaitFor(
        [&] {
          TBitmap first;
          try {
            LoadToolPicture(folder + "0.bmp", first);
          } catch (const Exception&) {
            return false;
          }
          return static_cast<const uint8_t*>(first.ScanLine(0))[2] == 200;
        },
        60);
    const TProgramRun reader = RunNow("read.atp");
    int status = 0;
    ASSERT_EQ(::waitpid(maker, &status, 0), maker);
    ASSERT_TRUE(making) << named << ReadText(Dir + "make.log");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << named << ReadText(Dir + "make.log");
    EXPECT_EQ(reader.Status, 0) << named << reader.Output;
    TBitmap read;
    LoadToolPicture(Dir + "read.bmp", read);
    ASSERT_EQ(read.Width(), 48) << named;
    int blueCells = 0;
    for (int32_t y = 0; y < read.Height(); y += 6)
      for (int32_t x = 0; x < read.Width(); x += 8)
        blueCells += static_cast<const uint8_t*>(read.ScanLine(y))[x * 3] != 0;
    EXPECT_EQ(blueCells, 0) << named;
    EXPECT_FALSE(FileExists(folder + "300.bmp")) << named;
  }
}

// A window platform that draws into memory only, set by the user: the run
// takes the safe answers, ends with its batch (QUIT or not) and says what it
// left unsaved in its status. None of these may wait for anyone or abort.
TEST_F(HeadlessRun, UnseenWindowPlatformIsARunWithoutDisplay) {
  Photo("photo.png");
  const std::vector<uint8_t> before = ReadBytes(Dir + "photo.png");
  struct TCase {
    std::string Env;
    std::vector<std::string> Lines;
    int Status;
  };
  const TCase cases[] = {
      {"QT_QPA_PLATFORM=offscreen", {Open("photo.png"), "EFFECT Name=Invert"}, 1},
      {"QT_QPA_PLATFORM=minimal", {Open("photo.png"), "EFFECT Name=Invert", "QUIT"}, 1},
      {"QT_QPA_PLATFORM=offscreen DISPLAY=:1", {Open("photo.png"), "SAVEAS FileName=\"" + Dir + "copy.png\""}, 0},
  };
  for (const TCase& c : cases) {
    const TProgramRun r = RunProgramBatch(Dir, c.Lines, 60, 0, c.Env);
    EXPECT_EQ(r.Status, c.Status) << c.Env << "\n" << r.Output;  // 124: it never ended; 134: it aborted
    EXPECT_TRUE(ReadBytes(Dir + "photo.png") == before) << c.Env;
    EXPECT_EQ(r.Output.find(Dir + "photo.png speichern? -> Nein") != std::string::npos, c.Status == 1)
        << c.Env << "\n" << r.Output;
  }
  EXPECT_TRUE(FileExists(Dir + "copy.png"));
}

// A display named but not there: the X11 or Wayland platform asked for
// without its display, or a DISPLAY left over from a closed session or an
// ended ssh forward. Qt would end the process over it; the batch runs as one
// without a display, and a start without a batch says why it ends.
TEST_F(HeadlessRun, DisplayNotThereIsARunWithoutDisplay) {
  Photo("photo.png");
  for (const char* env : {"QT_QPA_PLATFORM=xcb", "QT_QPA_PLATFORM=xcb:foo", "QT_QPA_PLATFORM='wayland;xcb'",
                          "DISPLAY=:4999", "QT_QPA_PLATFORM=xcb DISPLAY=localhost:4999.0"}) {
    DeleteFile(Dir + "copy.png");
    const TProgramRun r = RunProgramBatch(
        Dir, {Open("photo.png"), "EFFECT Name=Invert", "SAVEAS FileName=\"" + Dir + "copy.png\""}, 60, 0, env);
    EXPECT_EQ(r.Status, 0) << env << "\n" << r.Output;  // 134: it aborted
    EXPECT_TRUE(FileExists(Dir + "copy.png")) << env;
  }
  const TToolRun r = RunTool(StringReplace(Command(""), " timeout ", " DISPLAY=:4999 timeout ", TReplaceFlags{}) + " 2>&1");
  EXPECT_TRUE(WIFEXITED(r.Status) && WEXITSTATUS(r.Status) == 1) << r.Output;
  EXPECT_NE(r.Output.find("Kein Bildschirm"), std::string::npos) << r.Output;
}

// A window platform the user named that cannot show windows here, beside an
// X display that is there: one Qt has no plug-in for (a typo, one left from
// another session), alone or before one that draws into memory, and ones
// without the graphics card or frame buffer they draw on. The batch runs as
// under the platform that draws into memory, with that run's status, and
// saves its picture. Qt would end the process over each.
TEST_F(HeadlessRun, WindowPlatformThatCannotShowIsARunWithoutDisplay) {
  const TListeningDisplay x;  // answers nobody: a run that asked it would never end
  ASSERT_FALSE(x.Name().empty());
  const std::vector<std::string> job = {"NEWIMAGE Width=10 Height=10 vwidth=0 vheight=0",
                                        "SAVEAS FileName=\"" + Dir + "new.png\""};
  const TProgramRun unseen = RunProgramBatch(Dir, job, 60, 0, "QT_QPA_PLATFORM=offscreen");
  ASSERT_EQ(unseen.Status, 0) << unseen.Output;
  std::vector<std::string> platforms = {"bogus", "'bogus;offscreen'"};
  if (!GraphicsCardHere()) platforms.insert(platforms.end(), {"eglfs", "vkkhrdisplay"});
  if (::access("/dev/fb0", R_OK) != 0) platforms.push_back("linuxfb");
  for (const std::string& platform : platforms) {
    DeleteFile(Dir + "new.png");
    const std::string env = "QT_QPA_PLATFORM=" + platform + " DISPLAY=" + x.Name();
    const TProgramRun r = RunProgramBatch(Dir, job, 60, 0, env);
    EXPECT_EQ(r.Status, unseen.Status) << env << "\n" << r.Output;  // 134: it aborted; 124: it never ended
    TBitmap saved;
    LoadToolPicture(Dir + "new.png", saved);
    EXPECT_EQ(saved.Width(), 10) << env;
  }
}

// A window platform that is there but fails as it starts: eglfs on a
// graphics card that is not there, EGL without a display, a frame buffer
// that is no frame buffer. The run ends plainly after Qt's own text and
// says why; it leaves no core dump and saves nothing. Its batch never ran:
// the status is that of a failed one, not that of a change left unsaved.
TEST_F(HeadlessRun, WindowPlatformFailingAtItsStartEndsPlainly) {
  if (GraphicsCardHere()) GTEST_SKIP() << "eglfs would show on this machine's graphics card";
  for (const std::string env : {"QT_QPA_PLATFORM=eglfs QT_QPA_EGLFS_INTEGRATION=eglfs_kms",
                                "QT_QPA_PLATFORM=minimalegl", "QT_QPA_PLATFORM=linuxfb:fb=/dev/null"}) {
    DeleteFile(Dir + "new.png");
    const TProgramRun r = RunProgramBatch(
        Dir, {"NEWIMAGE Width=10 Height=10 vwidth=0 vheight=0", "SAVEAS FileName=\"" + Dir + "new.png\""}, 60, 0, env);
    EXPECT_EQ(r.Status, kRunFailed) << env << "\n" << r.Output;  // 134: it aborted
    EXPECT_NE(r.Output.find("aus QT_QPA_PLATFORM lässt sich hier nicht starten"), std::string::npos)
        << env << "\n" << r.Output;
    EXPECT_FALSE(FileExists(Dir + "new.png")) << env;
  }
}

// Settings that cannot be written (a file stands where their folder would
// be): the batch does its work, the run says why nothing was stored and
// ends, instead of waiting for ever for a close that never came.
TEST_F(HeadlessRun, UnwritableSettingsFolderStillEndsTheRun) {
  Photo("photo.png");
  WriteText(Dir + "notafolder", "");
  const TProgramRun r = RunProgramBatch(Dir, {Open("photo.png"), "SAVEAS FileName=\"" + Dir + "copy.png\"", "QUIT"},
                                        30, 0, "XDG_CONFIG_HOME=" + Dir + "notafolder");
  EXPECT_TRUE(r.Status == 0 || r.Status == 2) << r.Status << "\n" << r.Output;  // 124: it never ended
  EXPECT_TRUE(FileExists(Dir + "copy.png")) << r.Output;
  EXPECT_NE(r.Output.find("Failed to set data"), std::string::npos) << r.Output;
}

// Importing the settings needs no window: "/INIT" works without a display.
TEST_F(HeadlessRun, InitImportsTheSettingsWithoutADisplay) {
  const TProgramRun r = RunNow("/INIT");
  EXPECT_EQ(r.Status, 0) << r.Output;
  EXPECT_EQ(r.Output.find("Kein Bildschirm"), std::string::npos) << r.Output;
  const std::string settings = ReadText(Dir + "config/kavrelin/HKEY_CURRENT_USER.reg");
  EXPECT_NE(settings.find("Kavrelin\\3.6"), std::string::npos) << settings;
}

// A relative name of a file that is not there is looked for, and reported,
// in the folder the user typed it in, not in the program's folder.
TEST_F(HeadlessRun, MissingRelativeNameIsReportedWhereTheUserTypedIt) {
  std::filesystem::create_directory(Dir + "sub");
  WriteJob("sub/job.atp", {"QUIT"});
  const TProgramRun r = RunNow("missing.jpg job.atp", "sub");
  const std::string typedHere = std::filesystem::canonical(Dir + "sub").string() + "/missing.jpg";
  EXPECT_NE(r.Output.find(typedHere), std::string::npos) << r.Output;
  EXPECT_EQ(r.Output.find(std::string(KV_PROGRAM_DIR) + "missing.jpg"), std::string::npos) << r.Output;
}

// Nobody sees the windows of such a run, so they go unpainted; a screenshot
// in its batch still shows them drawn (menu, speed bars, the welcome window
// with its buttons and texts), not the black of a screen never painted.
TEST_F(HeadlessRun, ScreenshotShowsTheWindowsDrawn) {
  if (!HaveTool("identify")) GTEST_SKIP() << "ImageMagick is not installed";
  const TProgramRun r = Run({"SCREENSHOT", "SAVEAS FileName=\"" + Dir + "shot.png\"", "QUIT"}, 120);
  ASSERT_EQ(r.Status, 0) << r.Output;
  const std::string colours = RunCapture("identify -format '%k' '" + Dir + "shot.png' 2>&1");
  EXPECT_GT(StrToIntDef(colours, 0), 100) << colours;
}

}  // namespace
}  // namespace kv

#endif
