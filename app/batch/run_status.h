// What a run that nobody watches (a batch without a display) ends with: the
// exit status says whether everything was done, something was left unsaved,
// or a command failed.
#pragma once
#include <cstdint>

namespace kv {

// Everything the batches asked for was done, and nothing is left unsaved.
constexpr int kRunDone = 0;
// A question nobody could answer took its safe answer: a change stays unsaved.
constexpr int kRunLeftUnsaved = 1;
// A command failed; the lines after it in its batch did not run. It outranks
// an unsaved change: what was asked for was not done.
constexpr int kRunFailed = 2;

// Counts a command that failed: one that raised, or one that reported its
// own failure and ended (OPEN of a file that cannot be read).
void NoteFailedCommand();
int32_t FailedCommands();

int RunExitStatus(int32_t Failed, int32_t Declined);

}  // namespace kv
