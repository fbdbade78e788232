#include "platform/ui/message_beep.h"

#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <atomic>
#include <utility>

namespace kv {

namespace {
std::atomic<int32_t> gBeeps{0};
thread_local int32_t tGroupDepth = 0;
thread_local bool tGroupBeeped = false;
}  // namespace

void MessageBeep(uint32_t /*Type*/) {
  if (tGroupDepth > 0) {
    tGroupBeeped = true;
    return;
  }
  ++gBeeps;
  // No sound without a display; the count is what tests look at.
  if (QGuiApplication::platformName() != QLatin1String("offscreen") && qobject_cast<QApplication*>(qApp))
    QApplication::beep();
}

int32_t BeepCount() { return gBeeps.load(); }

TBeepGroup::TBeepGroup() { ++tGroupDepth; }

TBeepGroup::~TBeepGroup() {
  if (--tGroupDepth == 0 && std::exchange(tGroupBeeped, false)) MessageBeep(0);
}

}  // namespace kv
