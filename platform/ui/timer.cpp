// TTimer over QTimer; what OnTimer raises ends in Application->HandleException.
#include "platform/ui/timer.h"

#include <QtCore/QTimer>

#include "platform/ui/peer.h"
#include "platform/ui/qt_app.h"

namespace kv {

// Owns the QTimer for one TTimer. UpdateTimer creates it only when the timer first has to run, and
// the destructor frees it.
class TTimerEngine {
 public:
  explicit TTimerEngine(TTimer* Owner) {
    // With a coarse timer, Qt may shift each firing a little so that it can group wake-ups; ticks
    // are not exact to the millisecond.
    FTimer.setTimerType(Qt::CoarseTimer);
    QObject::connect(&FTimer, &QTimer::timeout, [Owner] { Guarded(Owner, [Owner] { Owner->Timer(); }); });
  }
  QTimer FTimer;
};

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {}

TTimer::~TTimer() {
  Destroying();
  // Freeing the engine destroys the QTimer, which stops it and drops its connection. No timeout
  // can then reach this half-destroyed TTimer.
  FEngine.reset();
}

void TTimer::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  UpdateTimer();
}

void TTimer::SetInterval(uint32_t Value) {
  if (Value == FInterval) return;
  FInterval = Value;
  UpdateTimer();
}

void TTimer::SetOnTimer(TNotifyEvent Value) {
  FOnTimer = std::move(Value);
  UpdateTimer();
}

bool TTimer::Running() const { return FEngine && FEngine->FTimer.isActive(); }

// Any change of Enabled, Interval or OnTimer stops the timer first, so a restart counts the full
// interval again. The timer stays stopped unless all three allow running, for example Interval 0.
void TTimer::UpdateTimer() {
  if (FEngine) FEngine->FTimer.stop();
  if (!FEnabled || FInterval == 0 || !FOnTimer) return;
  if (!FEngine) {
    EnsureQtApplication();
    FEngine = std::make_unique<TTimerEngine>(this);
  }
  // QTimer takes an int, so larger intervals are capped: 0xFFFFFFFF ms becomes 0x7FFFFFFF ms.
  FEngine->FTimer.start(static_cast<int>(std::min<uint32_t>(FInterval, 0x7FFFFFFF)));
}

void TTimer::Timer() {
  // A timeout already queued when the timer was disabled or its handler cleared is dropped here.
  if (!FEnabled || !FOnTimer) return;
  // A copy runs, so a handler that frees the timer does not free the code it is running.
  const TNotifyEvent handler = FOnTimer;
  handler(this);
}

const TPropertyTable& TTimer::PropertyTable() const {
  static const auto& table = TPropertyTable::Make<TTimer>(TComponent::PropertyTable(), [](auto& p) {
    p.Bool("Enabled", &TTimer::Enabled, &TTimer::SetEnabled);
    p.Integer("Interval", &TTimer::Interval, &TTimer::SetInterval);
    p.Method("OnTimer");
  });
  return table;
}

}  // namespace kv
