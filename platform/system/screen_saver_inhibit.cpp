/*
 * Keeps the screen saver from starting while held. Inhibit starts one worker thread that asks the
 * session's ScreenSaver D-Bus service for a cookie and, failing that, runs "xdg-screensaver
 * suspend" for the given window. The worker stores what it got under FLock and sets FDone. Release
 * joins that worker before undoing whichever way worked, so it must follow Inhibit for the hold to
 * end.
 */
#include "platform/system/screen_saver_inhibit.h"

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>

#include <chrono>

#include "platform/system/process.h"

namespace kv {

namespace {

constexpr const char* kService = "org.freedesktop.ScreenSaver";
// A desktop that hangs must not keep the request (or the release) for long.
constexpr int kCallTimeoutMs = 3000;

QDBusMessage Call(const QString& Path, const QString& Method, const QList<QVariant>& Args) {
  QDBusMessage m = QDBusMessage::createMethodCall(kService, Path, kService, Method);
  m.setArguments(Args);
  return QDBusConnection::sessionBus().call(m, QDBus::Block, kCallTimeoutMs);
}

}  // namespace

TScreenSaverInhibit::~TScreenSaverInhibit() { Release(); }

void TScreenSaverInhibit::Inhibit(const std::string& Application, const std::string& Reason, uintptr_t Window) {
  std::lock_guard<std::mutex> hold(FLock);
  // A second Inhibit before Release does nothing, so at most one worker and one hold exist.
  if (FAsked) return;
  FAsked = true;
  FDone = false;
  // The D-Bus calls and the child process can each block, so they run off the caller's thread.
  FWorker = std::thread(&TScreenSaverInhibit::Request, this, Application, Reason, Window);
}

void TScreenSaverInhibit::Request(std::string Application, std::string Reason, uintptr_t Window) {
  uint32_t cookie = 0;
  std::string path;
  uintptr_t window = 0;
  if (QDBusConnection::sessionBus().isConnected()) {
    // Older desktops serve the interface at "/ScreenSaver" only.
    for (const char* p : {"/org/freedesktop/ScreenSaver", "/ScreenSaver"}) {
      const QDBusMessage reply =
          Call(p, "Inhibit", {QString::fromStdString(Application), QString::fromStdString(Reason)});
      // A reply without arguments, or with cookie 0, counts as failure and the next path is tried.
      if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        cookie = reply.arguments().first().toUInt();
        if (cookie != 0) {
          path = p;
          break;
        }
      }
    }
  }
  // The fallback runs only when D-Bus gave no cookie and a window id was passed.
  if (cookie == 0 && Window != 0 && RunProcess({"xdg-screensaver", "suspend", std::to_string(Window)}).Succeeded())
    window = Window;
  std::lock_guard<std::mutex> hold(FLock);
  FCookie = cookie;
  FPath = path;
  FWindow = window;
  FDone = true;
}

void TScreenSaverInhibit::Join() {
  if (FWorker.joinable()) FWorker.join();
}

void TScreenSaverInhibit::Release() {
  // Joining first means Request cannot store a cookie after Release has read and cleared it.
  Join();
  std::lock_guard<std::mutex> hold(FLock);
  if (FCookie != 0) {
    Call(QString::fromStdString(FPath), "UnInhibit", {QVariant::fromValue(FCookie)});
    FCookie = 0;
  }
  if (FWindow != 0) {
    RunProcess({"xdg-screensaver", "resume", std::to_string(FWindow)});
    FWindow = 0;
  }
  FAsked = false;
}

bool TScreenSaverInhibit::WaitHeld(int32_t TimeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    {
      std::lock_guard<std::mutex> hold(FLock);
      // Waiting also ends early when no request was made.
      if (!FAsked || FDone) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::lock_guard<std::mutex> hold(FLock);
  return FCookie != 0 || FWindow != 0;
}

bool TScreenSaverInhibit::Held() const {
  std::lock_guard<std::mutex> hold(FLock);
  // A request still in progress counts as held.
  return FAsked && (!FDone || FCookie != 0 || FWindow != 0);
}

std::string TScreenSaverInhibit::Way() const {
  std::lock_guard<std::mutex> hold(FLock);
  if (FCookie != 0) return "dbus";
  if (FWindow != 0) return "xdg-screensaver";
  return "";
}

}  // namespace kv
