// The program's runtime folder lies in the user's home, here started without
// a runtime folder of the session's, as from a console: never in the
// temporary folder that all users share, where another user may come first,
// leave marks or take the name away again.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/batch/batch_escapes.h"
#include "platform/rtl/file_utils.h"
#include "support/other_user.h"
#include "support/temp_files.h"

extern char** environ;

#ifdef KV_PROGRAM_DIR

namespace kv {
namespace {

class RuntimeFolderProgram : public test::TTempFolderTest {
 protected:
  void SetUp() override {
    TTempFolderTest::SetUp();
    if (!test::OtherUserAvailable()) GTEST_SKIP() << "acting as another user needs root";
    Tmp = test::SharedFolder(Dir, "tmp");
    if (Tmp.empty()) GTEST_SKIP() << "the other user cannot reach the scratch folder";
    Shared = Tmp + "kavrelin-" + std::to_string(::getuid()) + "/";
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    Runtime = Dir + ".cache/kavrelin/runtime-" + host + "/";
    test::WriteText(Dir + "job.atp", "NEWIMAGE Width=8 Height=6 vwidth=0 vheight=0 FillColor=255\r\n" +
                                         EscapeBatchLine("SAVEAS FileName=\"" + Dir + "made.bmp\"") + "\r\nQUIT\r\n");
    const char* argv[] = {"sleep", "60", nullptr};
    ASSERT_EQ(::posix_spawnp(&Sleeper, "sleep", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  }
  void TearDown() override {
    if (Sleeper > 0) {
      ::kill(Sleeper, SIGKILL);
      ::waitpid(Sleeper, nullptr, 0);
    }
    TTempFolderTest::TearDown();
  }
  // Under the most open umask, so that a private folder is so by intent.
  int Start(const std::string& Program, const std::string& Args, std::string* Output = nullptr) const {
    const test::TToolRun r = test::RunTool(
        "cd " + Dir + " && umask 0 && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_RUNTIME_DIR "
        "-u XDG_CACHE_HOME TMPDIR=" + Tmp + " XDG_CONFIG_HOME=" + Dir + "config XDG_DATA_HOME=" + Dir + "data HOME=" +
        Dir + " timeout -k 10 120 " + KV_PROGRAM_DIR + Program + " " + Args + " 2>&1");
    if (Output) *Output = r.Output;
    return WIFEXITED(r.Status) ? WEXITSTATUS(r.Status) : -1;
  }
  // A mark as an earlier changer left it: named by a number that is now the
  // sleeper's, and holding the program the sleeper runs.
  std::string MarkName() const { return "wallpaper-" + std::to_string(Sleeper); }
  std::string MarkText() const {
    char exe[4096] = {};
    return ::readlink(("/proc/" + std::to_string(Sleeper) + "/exe").c_str(), exe, sizeof exe - 1) > 0 ? exe : "";
  }
  bool SleeperAlive() const { return ::waitpid(Sleeper, nullptr, WNOHANG) == 0; }
  static unsigned ModeOf(const std::string& Path) {
    struct stat st {};
    return ::lstat(Path.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0;
  }
  std::string Tmp, Shared, Runtime;
  pid_t Sleeper = 0;
};

// Made by the program, the folder is the user's and closed to others; a mark
// left there whose number now belongs to another of the user's processes
// ends nothing, and goes.
TEST_F(RuntimeFolderProgram, MadeByTheUserAndClosedToOthers) {
  std::string out;
  ASSERT_EQ(Start("kavrelin", "job.atp", &out), 0) << out;
  EXPECT_TRUE(FileExists(Dir + "made.bmp"));
  Start("wallp", "", &out);  // ends for want of a show
  EXPECT_EQ(test::OwnerOf(Runtime), long(::geteuid()));
  EXPECT_EQ(ModeOf(Runtime), 0700u);

  const std::string name = MarkName();
  test::WriteText(Runtime + name, MarkText());
  Start("wallp", "", &out);  // ends for want of a show, after closing the running changers
  EXPECT_NE(out.find("findet keine Diashow"), std::string::npos) << out;
  EXPECT_TRUE(SleeperAlive());
  EXPECT_FALSE(FileExists(Runtime + name));
  EXPECT_FALSE(DirectoryExists(Shared));  // nothing in the folder all users share
}

// Another user who made the folder's old name in the shared temporary folder
// first, and then took it away again, neither keeps the program from
// starting, nor moves its runtime folder (two editors would then each have
// their own), nor chooses through a mark which of the user's processes end.
TEST_F(RuntimeFolderProgram, AnotherUsersFolderMovesNothing) {
  const std::string name = MarkName();
  ASSERT_EQ(test::AsOtherUser("mkdir -m 755 " + Shared + " && printf %s " + MarkText() + " > " + Shared + name), 0);
  ASSERT_EQ(test::OwnerOf(Shared), 65534);

  std::string out;
  EXPECT_EQ(Start("kavrelin", "job.atp", &out), 0) << out;
  EXPECT_TRUE(FileExists(Dir + "made.bmp")) << out;
  Start("wallp", "", &out);
  EXPECT_NE(out.find("findet keine Diashow"), std::string::npos) << out;
  EXPECT_TRUE(SleeperAlive());
  EXPECT_EQ(ModeOf(Runtime), 0700u);
  EXPECT_EQ(test::OwnerOf(Runtime), long(::geteuid()));
  EXPECT_EQ(test::OwnerOf(Shared + name), 65534);  // nothing of the other user's is touched
  EXPECT_EQ(ModeOf(Shared), 0755u);

  // The other user takes the name away: the next start still uses the same
  // folder, and makes nothing in the shared one.
  ASSERT_EQ(test::AsOtherUser("rm -r " + Shared), 0);
  test::WriteText(Runtime + "still-here", "");
  Start("wallp", "", &out);
  EXPECT_NE(out.find("findet keine Diashow"), std::string::npos) << out;
  EXPECT_TRUE(FileExists(Runtime + "still-here"));
  EXPECT_FALSE(DirectoryExists(Shared));
}

// A link in the folder's place is refused even when it leads to a folder of
// the user's own, and the refusal says what is wrong: a link is not taken.
TEST_F(RuntimeFolderProgram, ALinkOfTheUsersOwnIsRefusedAsALink) {
  ASSERT_TRUE(std::filesystem::create_directories(Dir + ".cache/kavrelin"));
  ASSERT_EQ(::mkdir((Dir + "own").c_str(), 0700), 0);
  std::filesystem::create_directory_symlink(Dir + "own", Runtime.substr(0, Runtime.size() - 1));
  std::string out;
  EXPECT_EQ(Start("wallp", "", &out), 1) << out;
  EXPECT_NE(out.find("ist ein symbolischer Link"), std::string::npos) << out;
  EXPECT_EQ(out.find("gehört nicht diesem Benutzer"), std::string::npos) << out;
  EXPECT_TRUE(std::filesystem::is_empty(Dir + "own"));
}

}  // namespace
}  // namespace kv

#endif
