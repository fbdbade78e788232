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

}  // namespace
}  // namespace kv

#endif
