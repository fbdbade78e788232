// Keeping the screen awake while a show runs: the desktop's
// org.freedesktop.ScreenSaver service is asked over the session bus, and
// where no such service answers, xdg-screensaver suspends for the window.
// Both are tied to their holder (the bus connection, the window), so a
// program that ends without releasing never leaves the screen saver off;
// the user's own screen-saver setting is never touched.
//
// The requests run on a thread of their own: a desktop that is slow to
// answer, or the script's start, never holds up the window that asked.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace kv {

class TScreenSaverInhibit {
 public:
  TScreenSaverInhibit() = default;
  TScreenSaverInhibit(const TScreenSaverInhibit&) = delete;
  TScreenSaverInhibit& operator=(const TScreenSaverInhibit&) = delete;
  ~TScreenSaverInhibit();

  // Starts the request and returns at once. Window is the native window id
  // for the xdg-screensaver fallback (0: none, the fallback is not tried).
  void Inhibit(const std::string& Application, const std::string& Reason, uintptr_t Window);
  // Waits for a request still under way, then releases what it holds.
  void Release();
  // Waits up to TimeoutMs for the request under way; true when one is held.
  bool WaitHeld(int32_t TimeoutMs);
  // True while a request is under way or held.
  bool Held() const;
  // How the request is held: "dbus", "xdg-screensaver" or "" (none, or not yet).
  std::string Way() const;

 private:
  void Request(std::string Application, std::string Reason, uintptr_t Window);
  void Join();

  mutable std::mutex FLock;
  std::thread FWorker;
  bool FAsked = false;  // Inhibit called and not yet released
  bool FDone = false;   // the request under way has ended
  uint32_t FCookie = 0;
  std::string FPath;
  uintptr_t FWindow = 0;  // suspended through xdg-screensaver
};

}  // namespace kv
