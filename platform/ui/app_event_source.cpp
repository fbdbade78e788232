#include "platform/ui/app_event_source.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QHelpEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QStatusTipEvent>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QWidget>

#include "platform/graphics/color.h"
#include "platform/ui/application.h"
#include "platform/ui/controls.h"
#include "platform/ui/peer.h"

namespace kv {

namespace {

// Qt asks for a tool tip this long after the mouse came to rest; a longer
// HintPause waits the rest.
constexpr int kQtToolTipWait = 700;

// The control a widget shows (or is part of), nullptr for none.
TControl* ControlOfWidget(QObject* Object) {
  for (QObject* o = Object; o; o = o->parent())
    if (auto* peer = dynamic_cast<TPeer*>(o)) return peer->Control();
  return nullptr;
}

// The hint's short part: the text before "|".
std::string ShortHint(const std::string& Hint) { return Hint.substr(0, Hint.find('|')); }
// The long part: after "|", or the whole hint without one.
std::string LongHint(const std::string& Hint) {
  const size_t bar = Hint.find('|');
  return bar == std::string::npos ? Hint : Hint.substr(bar + 1);
}

QColor ToQColor(TColor Color) {
  const TColorRef c = ColorToRGB(Color);
  return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

class TAppEventFilter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* Watched, QEvent* E) override {
    if (!Application) return false;
    switch (E->type()) {
      case QEvent::ApplicationStateChange:
        if (Watched == QCoreApplication::instance()) {
          const bool active =
              static_cast<QApplicationStateChangeEvent*>(E)->applicationState() == Qt::ApplicationActive;
          Guarded(nullptr, [&] { Application->SetActive(active); });
        }
        return false;
      case QEvent::ApplicationFontChange:
      case QEvent::ApplicationPaletteChange:
        if (Watched == QCoreApplication::instance()) ScheduleSettings();
        return false;
      case QEvent::ThemeChange:
        if (Watched->isWindowType()) ScheduleSettings();
        return false;
      case QEvent::ShortcutOverride: {
        // An offer not taken goes on to the parents: it is asked about once.
        if (E == FOffer) return FOfferTaken;
        FOffer = E;
        FTakenKey = 0;  // a new key: no press is left to drop
        FOfferTaken = ShortCut(static_cast<QKeyEvent*>(E));
        return FOfferTaken;
      }
      case QEvent::KeyRelease:
        FOffer = nullptr;
        return false;
      case QEvent::KeyPress:
        FOffer = nullptr;
        // The press of a key a handler took as its shortcut goes no further.
        if (FTakenKey && static_cast<QKeyEvent*>(E)->key() == FTakenKey) {
          FTakenKey = 0;
          return true;
        }
        FTakenKey = 0;
        return false;
      case QEvent::ToolTip:
        return Watched->isWidgetType() && ToolTip(static_cast<QWidget*>(Watched), static_cast<QHelpEvent*>(E));
      case QEvent::StatusTip:
        Guarded(nullptr, [&] { Application->SetHint(static_cast<QStatusTipEvent*>(E)->tip().toStdString()); });
        return false;
      case QEvent::Enter:
        if (TControl* c = Watched->isWidgetType() ? ControlOfWidget(Watched) : nullptr)
          Guarded(nullptr, [&] { Application->SetHint(LongHint(c->Hint())); });
        return false;
      default:
        return false;
    }
  }

 private:
  // Themes, fonts and palettes change together: the hooks hear of it once.
  void ScheduleSettings() {
    if (FSettingsPending) return;
    FSettingsPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          FSettingsPending = false;
          Guarded(nullptr, [] { Application->SettingsChanged(); });
        },
        Qt::QueuedConnection);
  }

  bool ShortCut(QKeyEvent* E) {
    const uint16_t vk = VirtualKeyOf(E->key(), E->modifiers());
    if (!vk) return false;
    const bool alt = E->modifiers() & Qt::AltModifier;
    TMessage m{alt ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, 1 | (alt ? AltMask : 0), 0};
    bool taken = false;
    Guarded(nullptr, [&] { taken = Application->PreviewMessage(m) || Application->IsShortCut(m); });
    if (!taken) return false;
    // Accepted, the key is no shortcut for the menus; its press is dropped.
    E->accept();
    FTakenKey = E->key();
    return true;
  }

  bool ToolTip(QWidget* W, QHelpEvent* E) {
    TControl* c = ControlOfWidget(W);
    std::string text = W->toolTip().toStdString();
    if (c && c->ShowHint() && !c->Hint().empty()) text = ShortHint(c->Hint());
    if (text.empty()) return false;
    THintInfo info;
    info.HintControl = c;
    info.CursorPos = TPoint{E->globalPos().x(), E->globalPos().y()};
    bool show = false;
    Guarded(nullptr, [&] { show = Application->PrepareHint(text, info); });
    if (!show) {
      QToolTip::hideText();
      return true;
    }
    // A tip already up makes the next come after the short pause.
    const int wait = QToolTip::isVisible() ? Application->HintShortPause()
                                           : Application->HintPause() - kQtToolTipWait;
    const QPoint at = E->globalPos();
    const QString tip = QString::fromStdString(text);
    const QColor color = ToQColor(info.HintColor);
    const int hide = info.HideTimeout > 0 ? info.HideTimeout : -1;
    auto showTip = [W = QPointer<QWidget>(W), at, tip, color, hide] {
      if (!W) return;
      QPalette palette = QToolTip::palette();
      palette.setColor(QPalette::ToolTipBase, color);
      QToolTip::setPalette(palette);
      QToolTip::showText(at, tip, W, QRect(), hide);
    };
    if (wait <= 0) showTip();
    else QTimer::singleShot(wait, this, [showTip, W = QPointer<QWidget>(W)] {
        if (W && W->underMouse()) showTip();
      });
    return true;
  }

  bool FSettingsPending = false;
  int FTakenKey = 0;
  const QEvent* FOffer = nullptr;  // the shortcut offer being delivered
  bool FOfferTaken = false;
};

QPointer<TAppEventFilter> GFilter;

}  // namespace

void WatchApplicationEvents() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || GFilter) return;
  GFilter = new TAppEventFilter(app);
  app->installEventFilter(GFilter);
}

}  // namespace kv
