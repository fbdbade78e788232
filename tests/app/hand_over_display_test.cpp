// The single editor of a display: a second start on it hands its command line
// over to the shown editor, and a start that says nothing was handed over
// leaves nothing behind that runs later. On the test display (Xvfb in CI).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/batch/batch_escapes.h"
#include "app/startup/hand_over.h"
#include "platform/rtl/file_utils.h"
#include "support/display_session.h"
#include "support/outside_tools.h"
#include "support/screen_devices.h"
#include "support/runtime_folder.h"
#include "support/temp_files.h"
#include "support/unix_socket.h"

#ifdef KV_PROGRAM_DIR

namespace kv {
namespace {

using test::NowMs;

class HandOverDisplay : public test::TDisplaySessionTest {
 protected:
  struct TResult {
    int Exit = -1;
    std::string Output;
  };
  // A start of the launcher on the test display that is waited for; Env
  // ("NAME=value ...") comes last, so it may name the display otherwise.
  TResult StartAndWait(const std::string& Args, const std::string& Env = "", int Seconds = 120) const {
    const test::TToolRun r = test::RunTool("cd " + Dir + " && " + this->Env() + Env + " timeout -k 10 " +
                                           std::to_string(Seconds) + " " + KV_PROGRAM_DIR + "kavrelin " + Args + " 2>&1");
    return {WIFEXITED(r.Status) ? WEXITSTATUS(r.Status) : -1, r.Output};
  }
  // The shown editor, started in the test's home, once its main window shows.
  pid_t StartEditor() {
    const pid_t editor = StartCommand(std::string(KV_PROGRAM_DIR) + "kavrelin", Dir + "editor.log");
    if (editor <= 0 || WaitWindow("^Kavrelin$", editor).empty()) return -1;
    return editor;
  }
  void WriteBatch(const std::string& Name, const std::vector<std::string>& Lines) const {
    std::string text;
    for (const std::string& l : Lines) text += EscapeBatchLine(l) + "\r\n";
    test::WriteText(Dir + Name, text);
  }
  std::string Identify(const std::string& FileName) const {
    return test::RunCapture("identify -format '%w %h' '" + FileName + "' 2>&1");
  }
};

// A running editor gets the second start's command line and opens every
// file; the second start ends at once. A socket file left by a killed editor
// is replaced by the new one.
TEST_F(HandOverDisplay, SecondStartHandsOverAndEnds) {
  if (!test::HaveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  // "b \"c\".png" beside "b c.png": the quotes are part of the name.
  ASSERT_EQ(test::Run("convert -size 10x8 xc:blue " + Dir + "a.png && convert -size 12x6 xc:lime '" + Dir +
                      "b c.png' && convert -size 14x4 xc:red '" + Dir + "b \"c\".png'"),
            0);
  const std::string runtime = test::RuntimeFolderIn(Dir);
  std::filesystem::create_directories(runtime);
  {
    const int fd = test::BindUnixSocket(runtime + "Kavrelin" + DisplayGuardSuffix(Display.c_str(), nullptr) + ".sock");
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  const pid_t editor = StartEditor();
  ASSERT_GT(editor, 0) << test::ReadText(Dir + "editor.log");

  // Names relative to the second start's folder, one with a blank, one with quotes.
  const uint64_t start = NowMs();
  TResult r = StartAndWait("a.png \"b c.png\" 'b \"c\".png'");
  EXPECT_EQ(r.Exit, 0) << r.Output;
  EXPECT_LT(NowMs() - start, 30000u);
  EXPECT_TRUE(Running(editor));

  // What the editor has open shows in what it saves.
  WriteBatch("save.atp", {"SAVEAS FileName=\"" + Dir + "q_copy.bmp\"", "CLOSE", "SAVEAS FileName=\"" + Dir +
                          "b_copy.bmp\"", "CLOSE", "SAVEAS FileName=\"" + Dir + "a_copy.bmp\"", "QUIT"});
  r = StartAndWait("save.atp");
  EXPECT_EQ(r.Exit, 0) << r.Output;
  EXPECT_EQ(WaitExit(editor, 60000), std::optional<int>(0)) << test::ReadText(Dir + "editor.log");
  if (test::HaveTool("identify")) {
    EXPECT_EQ(Identify(Dir + "a_copy.bmp"), "10 8");
    EXPECT_EQ(Identify(Dir + "b_copy.bmp"), "12 6");
    EXPECT_EQ(Identify(Dir + "q_copy.bmp"), "14 4");
  }
}

// A terminal of the same desktop may name the display otherwise ("unix:N",
// with the screen): it is the same display, and its start hands the picture
// to the editor shown there instead of starting a second one.
TEST_F(HandOverDisplay, SameDisplayNamedOtherwiseHandsOver) {
  if (!test::HaveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  ASSERT_EQ(test::Run("convert -size 10x8 xc:blue " + Dir + "a.png"), 0);
  const pid_t editor = StartEditor();
  ASSERT_GT(editor, 0) << test::ReadText(Dir + "editor.log");
  const std::string number = Display.substr(Display.rfind(':') + 1);
  TResult r = StartAndWait("a.png", "DISPLAY=unix:" + number + ".0", 30);
  EXPECT_EQ(r.Exit, 0) << r.Output;

  WriteBatch("save.atp", {"SAVEAS FileName=\"" + Dir + "a_copy.bmp\"", "QUIT"});
  r = StartAndWait("save.atp");
  EXPECT_EQ(r.Exit, 0) << r.Output;
  EXPECT_EQ(WaitExit(editor, 60000), std::optional<int>(0)) << test::ReadText(Dir + "editor.log");
  if (test::HaveTool("identify")) {
    EXPECT_EQ(Identify(Dir + "a_copy.bmp"), "10 8");
  }
}

// After "su" the session names the other user's runtime folder, where that
// user's editor listens: a start there shows an editor of its own, and a
// later start of the same session hands over to it, while nothing is made in
// the other user's folder (their next start would find it in the way).
TEST_F(HandOverDisplay, RuntimeFolderOfAnotherUserIsLeftAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  if (!test::HaveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  ASSERT_EQ(test::Run("convert -size 10x8 xc:blue " + Dir + "a.png"), 0);
  const std::string theirs = Dir + "theirs/";
  ASSERT_EQ(test::Run("mkdir -m 700 " + theirs + " " + theirs + "kavrelin && chown -R 65534:65534 " + theirs), 0);
  const std::string su = "XDG_RUNTIME_DIR=" + theirs;
  const pid_t editor = StartCommand("env " + su + " " + KV_PROGRAM_DIR + "kavrelin a.png", Dir + "editor.log");
  ASSERT_FALSE(WaitWindow("^Kavrelin", editor).empty()) << test::ReadText(Dir + "editor.log");

  WriteBatch("save.atp", {"SAVEAS FileName=\"" + Dir + "a_copy.bmp\"", "QUIT"});
  const TResult r = StartAndWait("save.atp", su);
  EXPECT_EQ(r.Exit, 0) << r.Output;
  EXPECT_EQ(WaitExit(editor, 60000), std::optional<int>(0)) << test::ReadText(Dir + "editor.log");
  if (test::HaveTool("identify")) {
    EXPECT_EQ(Identify(Dir + "a_copy.bmp"), "10 8");
  }
  EXPECT_TRUE(std::filesystem::is_empty(theirs + "kavrelin"));
  EXPECT_EQ(test::RunCapture("ls -A " + theirs), "kavrelin\n");
}

// A start from cron, "su" or "sudo -u" inherits no runtime folder of the
// session's, or another: it still meets the editor the desktop shows on the
// same display, and hands its batch over instead of showing a second editor.
TEST_F(HandOverDisplay, StartsWithAndWithoutTheSessionsRuntimeFolderMeet) {
  // Shown from the desktop, whose session names the test folder.
  const pid_t editor = StartEditor();
  ASSERT_GT(editor, 0) << test::ReadText(Dir + "editor.log");
  ASSERT_EQ(::mkdir((Dir + "run").c_str(), 0700), 0);
  for (const std::string& session :
       {std::string("-u XDG_RUNTIME_DIR"), "XDG_RUNTIME_DIR=" + Dir + "run", "XDG_RUNTIME_DIR=" + Dir + "gone"}) {
    const std::string job = "new" + std::to_string(session.size()), name = Dir + job + ".bmp";
    WriteBatch(job + ".atp", {"NEWIMAGE Width=8 Height=6 vwidth=0 vheight=0", "SAVEAS FileName=\"" + name + "\""});
    const test::TToolRun r = test::RunTool("cd " + Dir + " && " + Env() + "env " + session + " timeout -k 10 60 " +
                                           KV_PROGRAM_DIR + "kavrelin " + job + ".atp 2>&1");
    // Handed over: the start ends at once, and the shown editor did the work.
    EXPECT_TRUE(WIFEXITED(r.Status) && WEXITSTATUS(r.Status) == 0) << session << "\n" << r.Output;
    EXPECT_TRUE(WaitFor([&] { return FileExists(name); }, 30000)) << session;
    EXPECT_TRUE(Running(editor)) << session;
  }
  EXPECT_FALSE(std::filesystem::exists(Dir + "gone"));
  EXPECT_TRUE(std::filesystem::is_empty(Dir + "run"));
  WriteBatch("quit.atp", {"CLOSEALL", "QUIT"});
  const TResult quit = StartAndWait("quit.atp");
  EXPECT_EQ(quit.Exit, 0) << quit.Output;
  EXPECT_EQ(WaitExit(editor, 60000), std::optional<int>(0)) << test::ReadText(Dir + "editor.log");
}

// A home whose path leaves no room in a socket address for the guard's
// socket, on a host of a long name (as clouds name them) and a display
// forwarded by name: the editor starts, and the next start hands over to it.
TEST_F(HandOverDisplay, LongHomeAndHostNameStillGuard) {
  const std::string home = Dir + "home-" + std::string(90, 'h') + "/";
  ASSERT_TRUE(std::filesystem::create_directories(home));
  ASSERT_GT(test::RuntimeFolderIn(home).size() + sizeof("Kavrelin@:10.sock"), sizeof(sockaddr_un::sun_path));
  // A host name of the test's own needs a namespace of its own, which root can make.
  std::string host;
  const std::string longHost = "ip-172-31-22-33.eu-central-1.compute.internal";
  if (::geteuid() == 0 && test::HaveTool("unshare") && test::HaveTool("nsenter") &&
      test::Run("unshare --uts sh -c 'hostname " + longHost + "' >/dev/null 2>&1") == 0)
    host = "unshare --uts sh -c 'hostname " + longHost + " && exec \"$0\" \"$@\"' ";
  const pid_t editor = StartCommand("env HOME=" + home + " " + host + KV_PROGRAM_DIR + "kavrelin", Dir + "editor.log");
  ASSERT_FALSE(WaitWindow("^Kavrelin$", editor).empty()) << test::ReadText(Dir + "editor.log");
  // The next start on the same host: in the editor's namespace, where there is one.
  const std::string same = host.empty() ? "" : "nsenter --uts -t " + std::to_string(editor) + " ";
  WriteBatch("new.atp", {"NEWIMAGE Width=8 Height=6 vwidth=0 vheight=0", "SAVEAS FileName=\"" + Dir + "new.bmp\"",
                         "CLOSEALL", "QUIT"});
  const test::TToolRun r = test::RunTool("cd " + Dir + " && " + Env() + "HOME=" + home + " timeout -k 10 120 " + same +
                                         KV_PROGRAM_DIR + "kavrelin new.atp 2>&1");
  EXPECT_TRUE(WIFEXITED(r.Status) && WEXITSTATUS(r.Status) == 0) << r.Output;
  EXPECT_EQ(WaitExit(editor, 60000), std::optional<int>(0)) << test::ReadText(Dir + "editor.log");
  EXPECT_TRUE(FileExists(Dir + "new.bmp"));
  if (!host.empty()) {
    EXPECT_TRUE(std::filesystem::is_directory(home + ".cache/kavrelin/runtime-" + longHost));
  }
}

// The shown editor is stopped: a second start waits, says that nothing was
// handed over and fails. Once the editor runs again, that batch never runs:
// a user who starts it again must not have it run twice.
TEST_F(HandOverDisplay, AHandOverThatGaveUpNeverRunsLater) {
  const pid_t editor = StartEditor();
  ASSERT_GT(editor, 0) << test::ReadText(Dir + "editor.log");
  WriteBatch("late.atp", {"NEWIMAGE Width=8 Height=6 vwidth=0 vheight=0", "SAVEAS FileName=\"" + Dir + "late.bmp\""});
  WriteBatch("quit.atp", {"QUIT"});

  ASSERT_EQ(::kill(editor, SIGSTOP), 0);
  const TResult late = StartAndWait("late.atp");
  ::kill(editor, SIGCONT);
  EXPECT_EQ(late.Exit, 2) << late.Output;  // its batch never ran
  EXPECT_NE(late.Output.find("nothing was handed over"), std::string::npos) << late.Output;

  // The quit batch comes after whatever the editor still held: the editor ends with it.
  const TResult quit = StartAndWait("quit.atp");
  EXPECT_EQ(quit.Exit, 0) << quit.Output;
  EXPECT_EQ(WaitExit(editor, 60000), std::optional<int>(0)) << test::ReadText(Dir + "editor.log");
  EXPECT_FALSE(FileExists(Dir + "late.bmp"));
}

// Beside the shown editor, a start under a window platform the user named
// that cannot show windows here (one Qt has no plug-in for, eglfs without a
// graphics card) hands nothing over, as a start nobody sees: a picture is
// refused as a start without a display, by the launcher and by the editor
// proper, and a batch is a run of its own, with its own question and status.
// None waits or aborts, and the editor goes on.
TEST_F(HandOverDisplay, PlatformThatCannotShowHandsNothingOver) {
  const pid_t editor = StartEditor();
  ASSERT_GT(editor, 0) << test::ReadText(Dir + "editor.log");
  WriteBatch("new.atp", {"NEWIMAGE Width=8 Height=6 vwidth=0 vheight=0"});
  WriteBatch("quit.atp", {"QUIT"});
  std::vector<std::string> platforms = {"bogus"};
  if (!test::GraphicsCardHere()) platforms.push_back("eglfs");
  for (const std::string& platform : platforms) {
    ExtraEnv = "QT_QPA_PLATFORM=" + platform;
    const TResult picture = StartAndWait("a.png");
    EXPECT_EQ(picture.Exit, 1) << platform << "\n" << picture.Output;
    EXPECT_NE(picture.Output.find("Kein Bildschirm"), std::string::npos) << platform << "\n" << picture.Output;
    const test::TToolRun proper = test::RunTool("cd " + Dir + " && " + Env() + "timeout -k 10 120 " + KV_PROGRAM_DIR +
                                                "kavrelin-editor a.png 2>&1");
    EXPECT_TRUE(WIFEXITED(proper.Status) && WEXITSTATUS(proper.Status) == 1) << platform << "\n" << proper.Output;
    EXPECT_NE(proper.Output.find("Kein Bildschirm"), std::string::npos) << platform << "\n" << proper.Output;
    const TResult batch = StartAndWait("new.atp");
    EXPECT_EQ(batch.Exit, 1) << platform << "\n" << batch.Output;  // its own picture left unsaved
    EXPECT_NE(batch.Output.find("speichern? -> Nein"), std::string::npos) << platform << "\n" << batch.Output;
  }
  ExtraEnv.clear();
  ASSERT_TRUE(Running(editor)) << test::ReadText(Dir + "editor.log");
  const TResult quit = StartAndWait("quit.atp");
  EXPECT_EQ(quit.Exit, 0) << quit.Output;
  EXPECT_EQ(WaitExit(editor, 60000), std::optional<int>(0)) << test::ReadText(Dir + "editor.log");
}

}  // namespace
}  // namespace kv

#endif
