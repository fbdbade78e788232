// The program as users start it, under every run-mode name. A second start of
// the editor hands its command line to the running one from here, before the
// window system and the codecs are loaded; every other start becomes the
// editor proper beside this file, with the same arguments.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/batch/run_status.h"
#include "app/startup/hand_over.h"
#include "app/startup/run_mode.h"
#include "platform/rtl/exceptions.h"
#include "platform/system/instance_client.h"
#include "platform/system/paths.h"

namespace {

// A start that was to run a batch and ends here did none of it: it ends as
// a run whose command failed, not as one that left a change unsaved.
int Fail(const std::string& Text, int Status = 1) {
  std::fprintf(stderr, "kavrelin: %s\n", Text.c_str());
  return Status;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kv;
  const std::string program = argc > 0 && argv[0] ? argv[0] : LauncherExecutableName;
  ::unsetenv(PassedGuardVariable);
  TInstanceLock lock;
  if (IsEditorProgram(program)) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const int refused = NamesBatchFile(args) ? kRunFailed : 1;
    // A run nobody sees is its own process: it hands nothing over and starts
    // an editor that takes nothing over. Nobody would see an editor of its
    // own there: only batch files and "/INIT" run without a display.
    if (!DisplayAvailable()) {
      if (!RunsWithoutWindow(args)) return Fail(NoDisplayMessage);
    } else {
      try {
        const TGuardOutcome outcome =
            OfferHandOver(EditorGuardName, HandOverCommandLine(AbsoluteFileArguments(args)), lock);
        if (outcome == goHandedOver) return 0;
        if (outcome == goNoAnswer)
          return Fail("the running editor did not answer in time; nothing was handed over", refused);
        if (outcome == goOwnEditor) {
          ::setenv(PassedGuardVariable, PassedGuardOwnEditor, 1);
        } else {
          // The editor listens under this lock and only then lets it go, so
          // a start in between waits for it instead of starting another.
          ::setenv(PassedGuardVariable, std::to_string(lock.PassOn()).c_str(), 1);
        }
      } catch (const Exception& E) {
        return Fail(E.Message(), refused);
      }
    }
  }
  const std::string editor = ProgramFolder() + EditorExecutableName;
  ::execv(editor.c_str(), argv);
  return Fail("cannot start " + editor + ": " + std::strerror(errno));
}
