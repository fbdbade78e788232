/*
 * Keeps the process-wide guard state in one function-local static and drives it along the three
 * ways a start can claim the guard: an editor offering its command line, an editor taking over a
 * guard the launcher already won, and a screen saver checking for a running one. Each path that
 * ends in goFirst creates a hand-over server on the display's socket file before its local lock
 * goes out of scope. The server answers through HandOverAnswer and delivers through
 * ReceiveHandOver, which stores the text and tag and then calls the handler. StopInstanceGuard
 * destroys the server and puts the editor's name back.
 */
#include "app/startup/instance_guard.h"

#include <cstdlib>
#include <cstring>

#include "platform/rtl/strings.h"
#include "platform/ui/instance_channel.h"

namespace kv {

TInstanceGuard& InstanceGuard() {
  static TInstanceGuard guard;
  return guard;
}

namespace {

void Listen(TInstanceGuard& G) {
  G.Server = std::make_unique<THandOverServer>(&HandOverAnswer, &ReceiveHandOver);
  G.Server->Listen(GuardSocketFile(G.Name));
}

}  // namespace

TGuardOutcome StartEditorGuard(const std::string& CommandLine) {
  TInstanceGuard& g = InstanceGuard();
  TInstanceLock lock;
  const TGuardOutcome outcome = OfferHandOver(g.Name, CommandLine, lock);
  // Listening before the lock goes, so a later start finds this one.
  if (outcome == goFirst) Listen(g);
  return outcome;
}

bool TakePassedGuard(TGuardOutcome& Outcome) {
  const char* value = std::getenv(PassedGuardVariable);
  if (!value) return false;
  const std::string passed = value;
  ::unsetenv(PassedGuardVariable);
  if (passed == PassedGuardOwnEditor) {
    Outcome = goOwnEditor;
    return true;
  }
  TInstanceGuard& g = InstanceGuard();
  // Text that is not a number becomes -1, which is handed to Adopt as it stands.
  const int handle = int(StrToIntDef(passed, -1));
  TInstanceLock lock;
  // The variable is already unset here, so a failed adoption leaves the editor to run its own
  // guard.
  if (!lock.Adopt(handle, GuardLockFile(g.Name))) return false;
  Listen(g);
  Outcome = goFirst;
  return true;
}

TGuardOutcome StartScreenSaverGuard() {
  TInstanceGuard& g = InstanceGuard();
  // Set before any file name is built, so the lock, the socket and Listen all use the screen
  // saver's name until StopInstanceGuard restores the editor's.
  g.Name = "KavrelinScreenSaver";
  TInstanceLock lock;
  if (!lock.Acquire(GuardLockFile(g.Name), HandOverWaitMs)) return goAlreadyRunning;
  // The lock was won, but a live listener means another screen saver already holds the socket.
  if (ListenerAlive(GuardSocketFile(g.Name))) return goAlreadyRunning;
  Listen(g);
  return goFirst;
}

int32_t HandOverAnswer(uint32_t, const std::string&) { return InstanceGuard().Answer; }

void ReceiveHandOver(uint32_t Tag, const std::string& Data) {
  TInstanceGuard& g = InstanceGuard();
  const size_t zero = Data.find('\0');
  g.ReceivedCommandLine = zero == std::string::npos ? Data : Data.substr(0, zero);
  g.ReceivedTag = Tag;
  if (g.Handler) g.Handler();
}

void StopInstanceGuard() {
  TInstanceGuard& g = InstanceGuard();
  g.Server.reset();
  g.Handler = nullptr;
  g.ReceivedCommandLine.clear();
  g.Name = EditorGuardName;
}

}  // namespace kv
