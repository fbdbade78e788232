// A batch that cannot run as written says so: the program run on it without
// a display ends with status 2 when its file cannot be read, when a line
// names no command or no effect, when a line shows an error and ends, or
// when a file name holds a control character, and standard error gives the
// reason with its line, then names that line as the end of the batch.
// Relative names are the user's, taken from the folder the run began in.
// Last, on a display: a batch handed over to the shown editor is done even
// when the editor's own batch quits first.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/batch/batch_escapes.h"
#include "app/batch/run_status.h"
#include "platform/rtl/strings.h"
#include "support/display_session.h"
#include "support/outside_tools.h"
#include "support/program_batch.h"
#include "support/temp_files.h"

namespace kv {
namespace {

using namespace kv::test;

class BatchStatusProgram : public TProgramBatchTest {
 protected:
  // The program run on Name (relative to the test folder) instead of job.atp.
  TProgramRun RunOn(const std::string& Name) {
#ifdef KV_PROGRAM_DIR
    const std::string command =
        StringReplace(ProgramBatchCommand(Dir, {"QUIT"}, 60), "kavrelin job.atp", "kavrelin " + Name, TReplaceFlags{});
    const TToolRun r = RunTool("cd " + Dir + " && " + command + " 2>&1");
    return {WIFEXITED(r.Status) ? WEXITSTATUS(r.Status) : -1, r.Output};
#else
    (void)Name;
    return {};
#endif
  }
  // Where Text first stands in the output; npos when it does not.
  static size_t At(const TProgramRun& R, const std::string& Text) { return R.Output.find(Text); }
  static int Count(const std::string& Output, const std::string& Text) {
    int n = 0;
    for (size_t at = Output.find(Text); at != std::string::npos; at = Output.find(Text, at + 1)) ++n;
    return n;
  }
  // The line the run ended at: the reason before it, said once, and nothing
  // of the lines after it.
  void ExpectEndedAt(const TProgramRun& R, int Line, const std::string& Reason) {
    EXPECT_EQ(R.Status, kRunFailed) << R.Output;
    const std::string failed = "Zeile " + std::to_string(Line) + " von " + Dir + "job.atp ist fehlgeschlagen";
    ASSERT_NE(At(R, failed), std::string::npos) << R.Output;
    ASSERT_NE(At(R, Reason), std::string::npos) << Reason << " in\n" << R.Output;
    EXPECT_LT(At(R, Reason), At(R, failed)) << R.Output;
    EXPECT_EQ(Count(R.Output, "Die Batch-Datei endet hier."), 1) << R.Output;
    EXPECT_EQ(Count(R.Output, Reason), 1) << R.Output;
    EXPECT_EQ(At(R, "Zeile " + std::to_string(Line + 1) + " von"), std::string::npos) << R.Output;
    EXPECT_EQ(At(R, "kavrelin: Kavrelin"), std::string::npos) << R.Output;
    EXPECT_FALSE(std::filesystem::exists(Dir + "out.png")) << R.Output;
  }
  std::string SaveOut() const { return "SAVEAS FileName=\"" + Dir + "out.png\""; }
};

// A cron job with a mistyped batch name, a folder or a pipe where the batch
// should be: nothing ran, and the status says so. (A pipe nobody writes to
// must not hold the run either.)
TEST_F(BatchStatusProgram, ABatchFileThatCannotBeReadEndsTheRunFailed) {
  std::filesystem::create_directory(Dir + "folder.atp");
  ASSERT_EQ(::mkfifo((Dir + "pipe.atp").c_str(), 0600), 0);
  for (const char* name : {"missing.atp", "folder.atp", "pipe.atp"}) {
    const TProgramRun r = RunOn(name);
    EXPECT_EQ(r.Status, kRunFailed) << name << "\n" << r.Output;  // 124: it waited for the pipe
    EXPECT_NE(r.Output.find(Dir + name), std::string::npos) << r.Output;
  }
}

// A typo in a keyword or an effect's name, or bytes that are no batch at all:
// the line fails and says what it did not know, and nothing after it runs.
TEST_F(BatchStatusProgram, AnUnknownCommandOrEffectFailsItsLine) {
  Photo("photo.png");
  struct TCase {
    const char* Line;
    const char* Reason;
  };
  for (const TCase& c : {TCase{"EFECT Name=Invert", "Unbekannter Befehl \"EFECT\""},
                         TCase{"FROBNICATE Width=800", "Unbekannter Befehl \"FROBNICATE\""},
                         TCase{"EFFECT Name=Invertieren", "Unbekannter Effekt \"Invertieren\""},
                         TCase{"EFFECT Name=NoSuchEffect", "Unbekannter Effekt \"NoSuchEffect\""}}) {
    const TProgramRun r = Run({Open("photo.png"), c.Line, SaveOut(), "QUIT"}, 120);
    ExpectEndedAt(r, 2, c.Reason);
    // The line comes first, then why, then where the batch ended.
    EXPECT_LT(At(r, "Folgender Befehl verursachte einen Fehler: " + std::string(c.Line)), At(r, c.Reason)) << r.Output;
  }
  // A line of blanks and an empty line are no commands, and no failures.
  const TProgramRun blank = Run({Open("photo.png"), "   ", "", SaveOut(), "QUIT"}, 120);
  EXPECT_EQ(blank.Status, kRunDone) << blank.Output;
  EXPECT_TRUE(std::filesystem::exists(Dir + "out.png"));
  std::filesystem::remove(Dir + "out.png");

  std::mt19937 random(64);
  std::vector<uint8_t> noise(3000);
  for (uint8_t& b : noise) b = uint8_t(random());
  WriteBytes(Dir + "noise.atp", noise);
  const TProgramRun r = RunOn("noise.atp");
  EXPECT_EQ(r.Status, kRunFailed) << r.Output;
  EXPECT_EQ(Count(r.Output, "Die Batch-Datei endet hier."), 1) << r.Output;
}

// A command that shows its error in a box and ends, without raising: the
// line has failed all the same, the box's text comes with it, and the batch
// ends there. So does OPEN of a file that is not there: the line after it
// does not run on no picture.
TEST_F(BatchStatusProgram, AnErrorShownWhileALineRunsFailsIt) {
  struct TCase {
    std::vector<std::string> Lines;
    int Line;
    std::string Reason;
  };
  const TCase cases[] = {
      {{"NEWIMAGE Width=8 Height=8",
        "MOSAIC Columns=2 Rows=2 CellWidth=8 CellHeight=6 Generate=1 thumbdir=\"" + Dir + "tiles\"", SaveOut()},
       2,
       "Keine Dateien ausgewählt"},
      {{"NEWIMAGE Width=8 Height=8", "COPYNUMBER TargetDir=\"" + Dir + "copies\"", SaveOut()},
       2,
       "Keine Dateien ausgewählt"},
      {{Open("missing.png"), "EFFECT Name=Invert", SaveOut(), "QUIT"}, 1, "Kann Datei " + Dir + "missing.png nicht laden."},
  };
  for (const TCase& c : cases) {
    const TProgramRun r = Run(c.Lines, 120);
    ExpectEndedAt(r, c.Line, c.Reason);
    EXPECT_EQ(At(r, "Es ist kein Bildfenster aktiv"), std::string::npos) << r.Output;
  }
}

// In a batch "/" starts an escape: a path written with single slashes reads
// "/r" and "/n" as line breaks. Such a name is neither read nor written: the
// line fails and tells how paths are written.
TEST_F(BatchStatusProgram, AFileNameWithAControlCharacterFailsItsLine) {
  Photo("photo.png");
  const std::string folder = EscapeBatchLine(Dir.substr(0, Dir.size() - 1));
  struct TCase {
    std::string FileLine;  // as a user writes it into the file
    int Line;
  };
  for (const TCase& c : {TCase{"SAVEAS FileName=\"" + folder + "/raw.png\"", 2},
                         TCase{"SAVEAS FileName=\"" + folder + "/neu.png\"", 2},
                         TCase{"OPEN FileName=\"" + folder + "/neu/photo.png\"", 1}}) {
    std::vector<std::string> lines{Open("photo.png"), UnescapeBatchLine(c.FileLine), "QUIT"};
    if (c.Line == 1) lines.erase(lines.begin());
    const TProgramRun r = Run(lines, 120);
    ExpectEndedAt(r, c.Line, "jeden / doppelt schreiben (//)");
    for (const auto& e : std::filesystem::directory_iterator(Dir))
      EXPECT_EQ(e.path().filename().string().find_first_of("\r\n"), std::string::npos) << e.path();
  }
}

// "cd photos && kavrelin job.atp": relative names in the batch are read and
// written there, as those on the command line are, and never beside the
// program.
TEST_F(BatchStatusProgram, RelativeNamesAreTakenFromTheFolderTheRunBeganIn) {
#ifdef KV_PROGRAM_DIR
  std::filesystem::create_directory(Dir + "photos");
  Photo("photos/a.png");
  const std::string saved = "a_inverted_" + std::to_string(::getpid()) + ".png";
  const TProgramRun r = RunProgramBatch(Dir + "photos/",
                                        {"OPEN FileName=\"a.png\"", "EFFECT Name=Invert",
                                         "SAVEAS FileName=\"" + saved + "\"", "QUIT"},
                                        120);
  EXPECT_EQ(r.Status, kRunDone) << r.Output;
  EXPECT_TRUE(std::filesystem::exists(Dir + "photos/" + saved)) << r.Output;
  EXPECT_FALSE(std::filesystem::exists(std::string(KV_PROGRAM_DIR) + saved));
  std::filesystem::remove(std::string(KV_PROGRAM_DIR) + saved);
#endif
}

#ifdef KV_PROGRAM_DIR

class BatchHandOverQuit : public TDisplaySessionTest {};

// The shown editor runs batch A, which ends with QUIT; while A waits at a
// box, a second start hands batch b over and ends, told it will be done.
// The editor does b before it quits.
TEST_F(BatchHandOverQuit, ABatchHandedOverBeforeQuitIsDone) {
  if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  ASSERT_EQ(test::Run("convert -size 10x8 xc:blue " + Dir + "b.png"), 0);
  auto write = [this](const std::string& Name, const std::vector<std::string>& Lines) {
    std::string text;
    for (const std::string& l : Lines) text += EscapeBatchLine(l) + "\r\n";
    WriteText(Dir + Name, text);
  };
  // NUMBERCOLORS shows its count in a box and waits there.
  write("a.atp", {"NEWIMAGE Width=8 Height=8", "SAVEAS FileName=\"" + Dir + "a.png\"", "NUMBERCOLORS", "CLOSEALL",
                  "QUIT"});
  write("b.atp", {"OPEN FileName=\"" + Dir + "b.png\"", "EFFECT Name=Invert",
                  "SAVEAS FileName=\"" + Dir + "b_out.png\"", "CLOSE"});
  const pid_t editor = StartCommand(std::string(KV_PROGRAM_DIR) + "kavrelin a.atp", Dir + "editor.log");
  ASSERT_GT(editor, 0);
  // The main window and the box carry the program's title.
  std::vector<std::string> windows;
  ASSERT_TRUE(WaitFor(
      [&] {
        windows.clear();
        const std::string ids = Xdo("search --onlyvisible --name '^Kavrelin$'");
        for (size_t at = 0; at < ids.size();) {
          const size_t nl = std::min(ids.find('\n', at), ids.size());
          if (nl > at) windows.push_back(ids.substr(at, nl - at));
          at = nl + 1;
        }
        return windows.size() >= 2 || !Running(editor);
      },
      60000))
      << ReadText(Dir + "editor.log");
  ASSERT_TRUE(Running(editor)) << ReadText(Dir + "editor.log");

  const TToolRun second = RunTool("cd " + Dir + " && " + Env() + " timeout -k 10 60 " + KV_PROGRAM_DIR +
                                  "kavrelin b.atp 2>&1");
  EXPECT_TRUE(WIFEXITED(second.Status) && WEXITSTATUS(second.Status) == 0) << second.Output;
  EXPECT_FALSE(std::filesystem::exists(Dir + "b_out.png")) << "b ran before A let go of its box";

  // The box (the smaller of the two) is closed; A goes on to its QUIT.
  std::string box;
  long smallest = -1;
  for (const std::string& w : windows) {
    const std::string g = Xdo("getwindowgeometry " + w);
    const size_t at = g.find("Geometry: ");
    if (at == std::string::npos) continue;
    const long width = std::atol(g.c_str() + at + 10), height = std::atol(g.c_str() + g.find('x', at) + 1);
    if (smallest < 0 || width * height < smallest) {
      smallest = width * height;
      box = w;
    }
  }
  ASSERT_FALSE(box.empty());
  Xdo("windowactivate --sync " + box + " key --clearmodifiers Return");
  EXPECT_EQ(WaitExit(editor, 60000), std::optional<int>(0)) << ReadText(Dir + "editor.log");
  EXPECT_TRUE(std::filesystem::exists(Dir + "a.png"));
  ASSERT_TRUE(std::filesystem::exists(Dir + "b_out.png")) << ReadText(Dir + "editor.log");
  if (HaveTool("identify")) {
    EXPECT_EQ(RunCapture("identify -format '%w %h %[pixel:p{0,0}]' '" + Dir + "b_out.png' 2>&1"), "10 8 srgb(255,255,0)");
  }
}

#endif

}  // namespace
}  // namespace kv
