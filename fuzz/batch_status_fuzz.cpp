// The status a batch run ends with must tell the truth whatever the batch
// file holds: a line that raised, or one that reported its own failure, makes
// the status say "failed"; the player stops at the first line that raised and
// runs nothing after it. Only commands that work on pictures in memory are
// let through, so a run touches no file, no device and no other program.
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "app/batch/batch_player.h"
#include "app/batch/run_status.h"
#include "app/child/child_window.h"
#include "app/layer/imager_layer.h"
#include "app/main/main_form.h"
#include "app/params/param_strings.h"
#include "fuzz/batch_world.h"
#include "fuzz/no_dialogs.h"
#include "imaging/formats/gif_lzw.h"
#include "platform/rtl/strings.h"
#include "platform/system/paths.h"
#include "platform/system/registry_hive.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/qt_app.h"

// The window system keeps a few small cache entries from every input (see
// batch_lines.flags); fontconfig keeps what it loads for the process's life.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig"; }

namespace {

const std::set<std::string> kAllowed = {"NEWIMAGE", "RESIZE",     "EFFECT", "CLEAR",   "DESELECT", "STARTDRAWING",
                                        "DRAW",     "DRAWFINISH", "CROP",   "WRITETEXT", "CLOSE",  "DUPLICATE"};

// Says "No" to every question, as the fuzz targets' service does, and
// remembers whether a command said it could not do its work.
class TFailureWatch : public kv::fuzz::TNoDialogs {
 public:
  bool ToldFailure = false;
  kv::TModalResult MessageDlg(const kv::TDialogRequest& R) override {
    for (const char* failure : {"Fehler, Daten sind zu groß", "Bezugspunkt definieren", "Folgender Befehl verursachte"})
      if (R.Text.find(failure) != std::string::npos) ToldFailure = true;
    return TNoDialogs::MessageDlg(R);
  }
};

using TWorld = kv::fuzz::TBatchWorld<TFailureWatch>;
using kv::fuzz::LineMakesSmallPicture;
using kv::fuzz::PicturesSmall;
using kv::fuzz::SmallNumbers;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > 4096) return 0;
  static TWorld world("batch-status-fuzz");
  const std::string batch = world.Dir + "job.atp";
  {
    FILE* f = std::fopen(batch.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(Data, 1, Size, f);
    std::fclose(f);
  }
  world.Dialogs.ToldFailure = false;
  const int32_t failedBefore = kv::FailedCommands();
  int32_t ran = 0, raisedAt = -1, failedAt = -1;
  bool raised = false;
  try {
    kv::PlayBatch(*world.Form, batch, [&](const std::string& Line) {
      if (raisedAt >= 0 || failedAt >= 0) std::abort();  // a line ran after the one that failed
      const int32_t index = ran++;
      if (index >= 16 || Line.size() <= 7 || !SmallNumbers(Line)) return;
      const std::string keyword = kv::UpperCase(kv::ReadCommandParam(Line.substr(7), "command", ""));
      if (!kAllowed.count(keyword) || !PicturesSmall(*world.Form) ||
          !LineMakesSmallPicture(*world.Form, keyword, Line.substr(7)))
        return;
      const int32_t failuresBefore = kv::FailedCommands(), errorsBefore = kv::UnseenErrorBoxes();
      try {
        world.Form->interpreter(world.Form.get(), Line);
      } catch (...) {
        raisedAt = index;
        throw;
      }
      // A line that counted its failure or said an error without raising
      // ends the batch too.
      if (kv::FailedCommands() > failuresBefore || kv::UnseenErrorBoxes() > errorsBefore) failedAt = index;
    });
  } catch (...) {
    raised = true;
  }
  const int32_t failed = kv::FailedCommands() - failedBefore;
  // A failed line ends the player, and only a counted failure does (the
  // player fails a line it will not hand on, as one naming a file with a
  // control character, itself).
  if ((raisedAt >= 0 || failedAt >= 0) && !raised) std::abort();
  if (raised && failed == 0) std::abort();
  // A line that raised or said it failed is counted, and the status says so;
  // a run without a failure keeps the status its questions give it.
  if ((raised || world.Dialogs.ToldFailure) && failed == 0) std::abort();
  if (failed > 0 && kv::RunExitStatus(failed, 0) != kv::kRunFailed) std::abort();
  if (failed > 0 && kv::RunExitStatus(failed, 3) != kv::kRunFailed) std::abort();
  if (failed == 0 && kv::RunExitStatus(0, 0) != kv::kRunDone) std::abort();
  // Every window goes again, unsaved, so the next input starts afresh.
  try {
    for (int32_t n = world.Form->MDIChildCount(); n > 0; --n)
      if (!world.Form->interpreter(world.Form.get(), "HIDDEN CLOSE")) break;
  } catch (...) {
  }
  kv::Application->ProcessMessages();
  return 0;
}
