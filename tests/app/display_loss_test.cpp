// The shown editor whose X server goes away under it (a crash of the server,
// a logout, a dropped ssh -X), idle or in the middle of a batch's saves: it
// ends without a signal, and every file it was writing is whole, the old one
// or the new one, with no temporary file left beside it. On an Xvfb of the
// test's own, which the test kills.
#include <gtest/gtest.h>
#include <dirent.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/batch/batch_escapes.h"
#include "support/display_session.h"
#include "support/outside_tools.h"
#include "support/own_x_server.h"
#include "support/temp_files.h"

#ifdef KV_PROGRAM_DIR

namespace kv {
namespace {

class DisplayLoss : public test::TDisplaySessionTest {
 protected:
  void SetUp() override {
    if (!test::HaveTool("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    if (!Server.Start()) GTEST_SKIP() << "no X server of the test's own could start (Xvfb)";
    Display = Server.Name();
    test::TTempFolderTest::SetUp();
  }
  void TearDown() override {
    test::TDisplaySessionTest::TearDown();
    Server.Kill();
  }

  // What shows that the program ended in disorder: a sanitizer's report.
  static void ExpectNoSanitizerReport(const std::string& Log) {
    for (const char* report : {"AddressSanitizer", "LeakSanitizer", "runtime error:"})
      EXPECT_EQ(Log.find(report), std::string::npos) << Log;
  }

  // The temporary files of saves in the folder (".<name>.<pid>-<word>.tmp").
  std::vector<std::string> TempFiles() const {
    std::vector<std::string> found;
    if (DIR* d = ::opendir(Dir.c_str())) {
      while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() > 5 && name[0] == '.' && name.ends_with(".tmp")) found.push_back(name);
      }
      ::closedir(d);
    }
    return found;
  }

  test::TOwnXServer Server;
};

// Also where Qt's warnings are turned off, so that Qt ends the process
// without a word first.
TEST_F(DisplayLoss, AnIdleEditorEndsWithoutASignal) {
  for (const std::string env : {"", "QT_LOGGING_RULES='*.warning=false'"}) {
    SCOPED_TRACE(env);
    if (!env.empty()) {
      Server.Kill();
      ASSERT_TRUE(Server.Start());
      Display = Server.Name();
    }
    ExtraEnv = env;
    const std::string log = Dir + "editor.log";
    const pid_t editor = StartCommand(std::string(KV_PROGRAM_DIR) + "kavrelin", log);
    ASSERT_GT(editor, 0);
    ASSERT_FALSE(WaitWindow("^Kavrelin$", editor).empty()) << test::ReadText(log);
    Server.Kill();
    const std::optional<int> exit = WaitExit(editor, 30000);
    ASSERT_TRUE(exit.has_value()) << "the editor still runs without its display";
    EXPECT_EQ(*exit, 1) << "1 as for any run that could not finish; a signal gives " << kKilled << "\n"
                        << test::ReadText(log);
    EXPECT_NE(test::ReadText(log).find("Die Verbindung zum Bildschirm " + Display + " ist abgebrochen"),
              std::string::npos)
        << test::ReadText(log);
    ExpectNoSanitizerReport(test::ReadText(log));
  }
}

// A picture of noise, which takes long to compress: the display goes while
// one of three PNG saves is under way.
TEST_F(DisplayLoss, ASaveUnderWayLeavesEveryFileWhole) {
  if (!test::HaveTool("pngcheck") || !test::HaveTool("convert")) GTEST_SKIP() << "pngcheck or ImageMagick missing";
  constexpr int kWidth = 4000, kHeight = 3000;
  {
    std::string ppm = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
    const size_t header = ppm.size();
    ppm.resize(header + size_t(kWidth) * kHeight * 3);
    uint64_t x = 0x9E3779B97F4A7C15u;
    for (size_t i = header; i < ppm.size(); ++i) {
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      ppm[i] = char(x >> 24);
    }
    test::WriteText(Dir + "noise.ppm", ppm);
  }
  std::string job = EscapeBatchLine("OPEN FileName=\"" + Dir + "noise.ppm\"") + "\r\n";
  for (int i = 1; i <= 3; ++i) {
    const std::string out = Dir + "out" + std::to_string(i) + ".png";
    ASSERT_EQ(test::Run("convert -size 16x12 xc:red " + out), 0);
    // Interlaced and compressed hard: a save of some seconds.
    job += EscapeBatchLine("SAVEAS FileName=\"" + out + "\" Interlaced=1 Compression=9") + "\r\n";
  }
  test::WriteText(Dir + "job.atp", job);

  const std::string log = Dir + "editor.log";
  const pid_t editor = StartCommand(std::string(KV_PROGRAM_DIR) + "kavrelin job.atp", log);
  ASSERT_GT(editor, 0);
  // The display goes as soon as a save has begun.
  std::vector<std::string> saving;
  ASSERT_TRUE(WaitFor([&] { return !(saving = TempFiles()).empty() || !Running(editor); }, 120000));
  Server.Kill();
  ASSERT_FALSE(saving.empty()) << "the batch ended before a save was seen\n" << test::ReadText(log);

  const std::optional<int> exit = WaitExit(editor, 30000);
  ASSERT_TRUE(exit.has_value()) << "the editor still runs without its display";
  EXPECT_EQ(*exit, 1) << "a signal gives " << kKilled << "\n" << test::ReadText(log);
  ExpectNoSanitizerReport(test::ReadText(log));
  EXPECT_EQ(TempFiles(), std::vector<std::string>()) << "the display went while " << saving[0] << " was written";
  for (int i = 1; i <= 3; ++i) {
    const std::string out = Dir + "out" + std::to_string(i) + ".png";
    EXPECT_EQ(test::Run("pngcheck -q " + out + " >/dev/null"), 0) << out << " is torn";
    const std::string size = test::RunCapture("identify -format '%w %h' " + out + " 2>&1");
    if (size != std::to_string(kWidth) + " " + std::to_string(kHeight)) {
      EXPECT_EQ(size, "16 12") << out << " is neither the old picture nor the new";
    }
  }
}

}  // namespace
}  // namespace kv

#endif
