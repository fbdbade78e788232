// The start script as a user runs it again and again: once the editor is
// built, a start with nothing changed goes straight to the editor and prints
// nothing of the build.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "support/outside_tools.h"
#include "support/temp_files.h"

#if defined(KV_PROGRAM_DIR) && defined(KV_FIXTURES_DIR)

namespace kv {
namespace {

class LaunchScript : public test::TTempFolderTest {};

TEST_F(LaunchScript, AStartWithNothingChangedRunsTheEditorAndSaysNothingOfTheBuild) {
  namespace fs = std::filesystem;
  const std::string build = fs::canonical(fs::path(KV_PROGRAM_DIR) / "..").string();
  const std::string script = fs::canonical(fs::path(KV_FIXTURES_DIR) / "../../kavrelin.sh").string();
  test::WriteText(Dir + "job.atp", "QUIT\r\n");
  auto start = [&] {
    const test::TToolRun r =
        test::RunTool("cd " + Dir + " && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR=" + Dir +
                      " XDG_CONFIG_HOME=" + Dir + "config XDG_DATA_HOME=" + Dir + "data HOME=" + Dir +
                      " KV_BUILD_DIR=" + build + " timeout -k 10 300 " + script + " job.atp 2>&1");
    EXPECT_TRUE(WIFEXITED(r.Status) && WEXITSTATUS(r.Status) == 0) << r.Output;
    return r.Output;
  };
  start();  // may check the build once
  const std::string again = start();
  for (const char* word : {"ninja", "Re-checking", "kavrelin.sh:", "no work to do"})
    EXPECT_EQ(again.find(word), std::string::npos) << word << " in:\n" << again;
}

// The first start installs what the build needs with apt, faked here on PATH
// (with sudo, dpkg-query finding nothing installed, and cmake): an install
// that would remove a package of the user's is refused with the package
// named; otherwise apt installs, told never to remove anything.
TEST_F(LaunchScript, InstallingTheBuildPackagesNeverRemovesAPackage) {
  namespace fs = std::filesystem;
  const std::string script = fs::canonical(fs::path(KV_FIXTURES_DIR) / "../../kavrelin.sh").string();
  fs::create_directories(Dir + "bin");
  auto fake = [&](const std::string& Name, const std::string& Body) {
    test::WriteText(Dir + "bin/" + Name, "#!/bin/sh\n" + Body);
    fs::permissions(Dir + "bin/" + Name, fs::perms::owner_all);
  };
  fake("sudo", "exec \"$@\"\n");
  fake("dpkg-query", "exit 1\n");
  fake("cmake", "exit 0\n");
  // apt-get logs every call; its simulated plan removes $REMOVE when set.
  fake("apt-get",
       "echo \"$*\" >>\"$APT_LOG\"\n"
       "case \" $* \" in *\" -s \"*)\n"
       "  [ -z \"$REMOVE\" ] || echo \"Remv $REMOVE [1.9.21~dfsg-3]\"\n"
       "  echo \"Inst cmake (3.25.1-1 Debian:12.0/stable [amd64])\" ;;\n"
       "esac\n");
  struct TCase {
    std::string Remove;
    bool Refused;
  };
  for (const TCase& c : {TCase{"libjack-jackd2-0", true}, TCase{"", false}}) {
    SCOPED_TRACE("removes: " + c.Remove);
    const std::string build = Dir + "build" + (c.Refused ? "-refused" : "-ok");
    fs::create_directories(build);
    fs::remove(Dir + "apt.log");
    const test::TToolRun r = test::RunTool("PATH=" + Dir + "bin:$PATH APT_LOG=" + Dir + "apt.log REMOVE=" + c.Remove +
                                           " KV_BUILD_DIR=" + build + " timeout -k 10 60 " + script +
                                           " --setup-only 2>&1");
    const std::string log = test::ReadText(Dir + "apt.log");
    ASSERT_TRUE(WIFEXITED(r.Status)) << r.Output;
    EXPECT_EQ(WEXITSTATUS(r.Status) != 0, c.Refused) << r.Output;
    EXPECT_NE(log.find("install -s"), std::string::npos) << log;
    const size_t install = log.find("install -y");
    if (c.Refused) {
      EXPECT_NE(r.Output.find("refused"), std::string::npos) << r.Output;
      EXPECT_NE(r.Output.find("libjack-jackd2-0"), std::string::npos) << r.Output;
      EXPECT_EQ(install, std::string::npos) << log;
    } else {
      ASSERT_NE(install, std::string::npos) << log;
      EXPECT_NE(log.find("--no-remove", install), std::string::npos) << log;
    }
  }
}

// Every build says its step, and the first one what it costs. It gives no
// count of its own: ninja's dry run sees only the check of the source
// folders (two steps) where the build then counts ninety.
TEST_F(LaunchScript, EveryBuildSaysItsStepAndTheFirstWhatItCosts) {
  namespace fs = std::filesystem;
  const std::string script = fs::canonical(fs::path(KV_FIXTURES_DIR) / "../../kavrelin.sh").string();
  fs::create_directories(Dir + "bin");
  fs::create_directories(Dir + "build/bin");
  auto fake = [&](const std::string& File, const std::string& Body) {
    test::WriteText(File, "#!/bin/sh\n" + Body);
    fs::permissions(File, fs::perms::owner_all);
  };
  fake(Dir + "bin/dpkg-query", "for a; do case $a in -*) ;; *) echo \"$a install ok installed\" ;; esac; done\n");
  fake(Dir + "bin/ninja", "printf '[0/2] Re-checking globbed directories...\\n[1/2] Re-running CMake...\\n'\n");
  fake(Dir + "bin/cmake", "exit 0\n");
  fake(Dir + "build/bin/kavrelin", "echo editor ran\n");
  test::WriteText(Dir + "build/build.ninja", "");
  const auto start = [&] {
    return test::RunTool("PATH=" + Dir + "bin:$PATH KV_BUILD_DIR=" + Dir + "build timeout -k 10 60 " + script + " 2>&1");
  };
  const test::TToolRun first = start();
  EXPECT_NE(first.Output.find("step 3 of 3: building the editor with "), std::string::npos) << first.Output;
  EXPECT_NE(first.Output.find("ninja shows its compile and link steps as [done/total]"), std::string::npos)
      << first.Output;
  EXPECT_EQ(first.Output.find("2 steps"), std::string::npos) << first.Output;
  EXPECT_NE(first.Output.find("11 CPU-minutes"), std::string::npos) << first.Output;
  EXPECT_NE(first.Output.find("editor ran"), std::string::npos) << first.Output;
}

}  // namespace
}  // namespace kv

#endif
