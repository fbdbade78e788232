// The built program run on a batch file as a user without a display runs it:
// "kavrelin job.atp" in a folder of the test's own that is also its home,
// under a deadline, so that a run that never ends fails the test.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "app/batch/batch_escapes.h"
#include "app/tools/tool_files.h"
#include "platform/graphics/bitmap.h"
#include "support/bitmap_patterns.h"
#include "support/memory_limit.h"
#include "support/outside_tools.h"
#include "support/temp_files.h"

namespace kv::test {

struct TProgramRun {
  int Status = -1;     // the exit status: -1 after a signal, 124 when the deadline ended the run
  std::string Output;  // standard output and standard error
};

#ifdef KV_PROGRAM_DIR
// Writes the lines, escaped as batch lines, to Dir + "job.atp" (Dir ends in
// "/") and gives the shell command that runs the program on it, to be run in
// Dir; Env ("NAME=value ...") adds to its environment.
inline std::string ProgramBatchCommand(const std::string& Dir, const std::vector<std::string>& Lines, int Seconds = 300,
                                       const std::string& Env = "") {
  std::string job;
  for (const std::string& l : Lines) job += EscapeBatchLine(l) + "\r\n";
  WriteText(Dir + "job.atp", job);
  return "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR=" + Dir + " XDG_CONFIG_HOME=" + Dir +
         "config XDG_DATA_HOME=" + Dir + "data HOME=" + Dir + " " + Env + " timeout -k 10 " + std::to_string(Seconds) +
         " " + KV_PROGRAM_DIR + "kavrelin job.atp";
}

// Runs the program on the lines in Dir; with MemoryLimit, where no more than
// about that many bytes can be had.
inline TProgramRun RunProgramBatch(const std::string& Dir, const std::vector<std::string>& Lines, int Seconds = 300,
                                   int64_t MemoryLimit = 0, const std::string& Env = "") {
  const std::string program = ProgramBatchCommand(Dir, Lines, Seconds, Env);
  const TToolRun r =
      RunTool("cd " + Dir + " && " + (MemoryLimit > 0 ? MemoryLimitedCommand(program, MemoryLimit,
                                                           HasAddressSanitizer(std::string(KV_PROGRAM_DIR) + "kavrelin-editor"))
                                    : program) + " 2>&1");
  return {WIFEXITED(r.Status) ? WEXITSTATUS(r.Status) : -1, r.Output};
}
#endif

// A test that runs the built program on batch lines in a scratch folder of its
// own; skipped where the program is not built.
class TProgramBatchTest : public TTempFolderTest {
 protected:
  void SetUp() override {
    TTempFolderTest::SetUp();
#ifndef KV_PROGRAM_DIR
    GTEST_SKIP() << "the program is not built";
#endif
  }
  // A small photo at Name in the folder, and the batch line that opens it.
  void Photo(const std::string& Name) {
    SaveToolPicture(Dir + Name, *Make24(10, 10, [](int32_t x, int32_t y) {
      return TBGRPixel{uint8_t(x * 20), uint8_t(y * 20), uint8_t(200 - x * 10)};
    }));
  }
  std::string Open(const std::string& Name) const { return "OPEN FileName=\"" + Dir + Name + "\""; }
  TProgramRun Run(const std::vector<std::string>& Lines, int Seconds = 300, const std::string& Env = "") {
#ifdef KV_PROGRAM_DIR
    return RunProgramBatch(Dir, Lines, Seconds, 0, Env);
#else
    (void)Lines;
    (void)Seconds;
    (void)Env;
    return {};
#endif
  }
};

}  // namespace kv::test
