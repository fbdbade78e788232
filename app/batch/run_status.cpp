/*
 * Counts failed commands process-wide and maps the failed and declined counts to an exit status,
 * with failure outranking declines.
 */
#include "app/batch/run_status.h"

namespace kv {

namespace {
int32_t GFailed = 0;
}  // namespace

void NoteFailedCommand() { ++GFailed; }

int32_t FailedCommands() { return GFailed; }

int RunExitStatus(int32_t Failed, int32_t Declined) {
  if (Failed > 0) return kRunFailed;
  return Declined > 0 ? kRunLeftUnsaved : kRunDone;
}

}  // namespace kv
