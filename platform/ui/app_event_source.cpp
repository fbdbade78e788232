#include "platform/ui/app_event_source.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QHelpEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QWheelEvent>
#include <QtGui/QCursor>
#include <QtGui/QStatusTipEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include <memory>

#include "platform/graphics/color.h"
#include "platform/ui/actions.h"
#include "platform/ui/application.h"
#include "platform/ui/controls.h"
#include "platform/ui/menus.h"
#include "platform/ui/peer.h"

namespace kv {

namespace {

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

// The control whose hint the widget shows, nullptr when it has none to show.
TControl* HintControlOf(QWidget* W) {
  TControl* c = W ? ControlOfWidget(W) : nullptr;
  return c && c->ShowHint() && !ShortHint(c->Hint()).empty() ? c : nullptr;
}

// The hint's short part, with the key of the control's action when the
// application asks for shortcuts in hints.
std::string HintTextOf(TControl* C) {
  std::string text = ShortHint(C->Hint());
  if (!Application->HintShortCuts()) return text;
  if (auto* client = dynamic_cast<TActionClient*>(C))
    if (auto* action = dynamic_cast<TCustomAction*>(client->ClientAction()); action && action->ShortCut() != 0)
      if (const std::string key = ShortCutToText(action->ShortCut()); !key.empty()) text += " (" + key + ")";
  return text;
}

// The hint window: the text in the hint colour, never taking the focus. Its
// title is its text, so the desktop's tools can tell what it says.
class THintWindow : public QLabel {
 public:
  THintWindow() : QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setMargin(2);
    setAutoFillBackground(true);
    setTextFormat(Qt::PlainText);
  }
};

// Hints are shown here with the application's own timing: HintPause after
// the mouse came onto a control, HintShortPause when a hint is up already,
// hidden after HintHidePause; a click or a key puts the hint away until the
// mouse comes onto a control again.
class TAppEventFilter : public QObject {
 public:
  // A key let go in any window of the program, the forms' or Qt's own (a
  // message box that came up while it was held), is up; so is every key
  // while another program has the keyboard. A press left standing would
  // stop every later long operation at once.
  static void NoteKeyLetGo(QObject* Watched, QEvent* E) {
    if (E->type() == QEvent::KeyRelease) {
      const auto* ke = static_cast<QKeyEvent*>(E);
      if (!ke->isAutoRepeat()) NoteKeyState(VirtualKeyOf(ke->key(), ke->modifiers()), false);
    } else if (E->type() == QEvent::KeyPress) {
      // Pressed in any of the program's windows, also one that takes no keys
      // while long work runs.
      const auto* ke = static_cast<QKeyEvent*>(E);
      if (!ke->isAutoRepeat()) NoteKeyState(VirtualKeyOf(ke->key(), ke->modifiers()), true);
    } else if (E->type() == QEvent::ApplicationStateChange && Watched == QCoreApplication::instance() &&
               static_cast<QApplicationStateChangeEvent*>(E)->applicationState() != Qt::ApplicationActive) {
      ForgetKeyStates();
    }
  }

  explicit TAppEventFilter(QObject* Parent) : QObject(Parent) {
    FShowTimer.setSingleShot(true);
    FHideTimer.setSingleShot(true);
    connect(&FShowTimer, &QTimer::timeout, this, [this] { ShowHint(); });
    connect(&FHideTimer, &QTimer::timeout, this, [this] { HideHint(); });
  }

 protected:
  bool eventFilter(QObject* Watched, QEvent* E) override {
    NoteKeyLetGo(Watched, E);
    if (!Application) return false;
    if (E->type() == QEvent::KeyRelease) FOffer = nullptr;  // a key let go ends its offer, taken or not
    if (PreviewInput(Watched, E)) return true;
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
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
        CancelHint();
        return false;
      case QEvent::KeyPress:
        CancelHint();
        FOffer = nullptr;
        // The press of a key a handler took as its shortcut goes no further.
        if (FTakenKey && static_cast<QKeyEvent*>(E)->key() == FTakenKey) {
          FTakenKey = 0;
          return true;
        }
        FTakenKey = 0;
        return false;
      case QEvent::ToolTip:
        // The controls' hints come with the application's timing, not Qt's;
        // Qt's own widgets keep their tips.
        return Watched->isWidgetType() && ControlOfWidget(Watched);
      case QEvent::StatusTip:
        Guarded(nullptr, [&] { Application->SetHint(static_cast<QStatusTipEvent*>(E)->tip().toStdString()); });
        return false;
      case QEvent::Enter:
        if (TControl* c = Watched->isWidgetType() ? ControlOfWidget(Watched) : nullptr) {
          Guarded(nullptr, [&] { Application->SetHint(LongHint(c->Hint())); });
          ArmHint(static_cast<QWidget*>(Watched));
        }
        return false;
      case QEvent::Leave:
        // Leaving a widget for its parent enters nothing: the widget under the mouse now decides.
        if (Watched->isWidgetType() && Watched == FHintWidget) ArmHint(QApplication::widgetAt(QCursor::pos()));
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

  // The mouse came onto W: its control's hint is due after the pause.
  void ArmHint(QWidget* W) {
    TControl* c = HintControlOf(W);
    if (c && FHintWidget && HintControlOf(FHintWidget) == c) return;  // the same control
    const bool up = FWindow && FWindow->isVisible();
    HideHint();
    FShowTimer.stop();
    Follow(c ? W : nullptr);
    if (!c || !Application) return;
    FShowTimer.start(std::max(0, up ? Application->HintShortPause() : Application->HintPause()));
  }

  void ShowHint() {
    QWidget* w = FHintWidget;
    if (!w || !w->isVisible()) return;
    const QPoint at = QCursor::pos();
    if (w->rect().contains(w->mapFromGlobal(at))) ShowHintAt(w, at);
  }

 public:
  void ShowHintAt(QWidget* W, const QPoint& At) {
    FShowTimer.stop();
    TControl* c = HintControlOf(W);
    if (!c || !Application) return;
    Follow(W);
    THintInfo info;
    info.HintControl = c;
    const QPoint at = At;
    info.CursorPos = TPoint{at.x(), at.y()};
    std::string text;
    bool show = false;
    Guarded(nullptr, [&] {
      text = HintTextOf(c);
      show = Application->PrepareHint(text, info);
    });
    if (!show) return;
    if (!FWindow) FWindow = std::make_unique<THintWindow>();
    QPalette palette = FWindow->palette();
    palette.setColor(QPalette::Window, ToQColor(info.HintColor));
    palette.setColor(QPalette::WindowText, ToQColor(clInfoText));
    FWindow->setPalette(palette);
    const QString tip = QString::fromStdString(text);
    FWindow->setText(tip);
    FWindow->setWindowTitle(tip);
    if (info.HintMaxWidth > 0) FWindow->setMaximumWidth(info.HintMaxWidth);
    FWindow->adjustSize();
    // Below the pointer, as the system's hints are.
    FWindow->move(at + QPoint(0, QCursor().pixmap().isNull() ? 20 : QCursor().pixmap().height()));
    FWindow->show();
    FWindow->raise();
    FHideTimer.stop();
    if (info.HideTimeout > 0) FHideTimer.start(info.HideTimeout);
  }

  void FreeWindow() {
    CancelHint();
    FWindow.reset();
  }

 private:
  // The queue's input reaches OnMessage before a control sees it: the
  // mouse's presses, releases, double clicks, moves and wheel turns, and the
  // keys let go (a key pressed comes as a shortcut offer, above). A message
  // a handler takes goes no further.
  bool PreviewInput(QObject* Watched, QEvent* E) {
    const QEvent::Type type = E->type();
    const bool mouse = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
                       type == QEvent::MouseButtonDblClick || type == QEvent::MouseMove;
    if (!mouse && type != QEvent::Wheel && type != QEvent::KeyRelease) return false;
    if (!Application->OnMessage || !Watched->isWidgetType() || !ControlOfWidget(Watched)) return false;
    const auto* in = static_cast<const QInputEvent*>(E);
    // An event passed on to the parents (a copy, for the mouse) is the one offered already.
    QPoint where;
    if (mouse) where = static_cast<const QMouseEvent*>(E)->globalPosition().toPoint();
    else if (type == QEvent::Wheel) where = static_cast<const QWheelEvent*>(E)->globalPosition().toPoint();
    else where = QPoint(static_cast<const QKeyEvent*>(E)->key(), 0);
    if (type == FInputType && in->timestamp() == FInputStamp && where == FInputWhere) return FInputTaken;
    const Qt::KeyboardModifiers mods = in->modifiers();
    uint32_t keys = 0;
    if (mods & Qt::ShiftModifier) keys |= MK_SHIFT;
    if (mods & Qt::ControlModifier) keys |= MK_CONTROL;
    TMessage m{};
    if (mouse) {
      const auto* me = static_cast<const QMouseEvent*>(E);
      if (me->buttons() & Qt::LeftButton) keys |= MK_LBUTTON;
      if (me->buttons() & Qt::RightButton) keys |= MK_RBUTTON;
      if (me->buttons() & Qt::MiddleButton) keys |= MK_MBUTTON;
      UINT msg = WM_MOUSEMOVE;
      if (type != QEvent::MouseMove) {
        const Qt::MouseButton b = me->button();
        const int which = b == Qt::LeftButton ? 0 : b == Qt::RightButton ? 1 : b == Qt::MiddleButton ? 2 : -1;
        if (which < 0) return false;
        static const UINT down[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
        static const UINT up[] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
        static const UINT dbl[] = {WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK};
        msg = type == QEvent::MouseButtonPress ? down[which] : type == QEvent::MouseButtonRelease ? up[which] : dbl[which];
      }
      const QPoint at = me->position().toPoint();
      m = TMessage{msg, keys, static_cast<LPARAM>(MakeLong(at.x(), at.y())), 0};
    } else if (type == QEvent::Wheel) {
      const auto* we = static_cast<const QWheelEvent*>(E);
      const QPoint at = we->globalPosition().toPoint();
      const auto delta = static_cast<uint16_t>(static_cast<int16_t>(we->angleDelta().y()));
      m = TMessage{WM_MOUSEWHEEL, (WPARAM(delta) << 16) | keys, static_cast<LPARAM>(MakeLong(at.x(), at.y())), 0};
    } else {
      const auto* ke = static_cast<const QKeyEvent*>(E);
      const uint16_t vk = VirtualKeyOf(ke->key(), ke->modifiers());
      if (!vk) return false;
      const bool alt = ke->modifiers() & Qt::AltModifier;
      m = TMessage{alt ? WM_SYSKEYUP : WM_KEYUP, vk, static_cast<LPARAM>(0xC0000001u | (alt ? AltMask : 0)), 0};
    }
    bool taken = false;
    Guarded(nullptr, [&] { taken = Application->PreviewMessage(m); });
    FInputType = type;
    FInputStamp = in->timestamp();
    FInputWhere = where;
    FInputTaken = taken;
    return taken;
  }

  // The hint window lives only while it shows, and never longer than the
  // widget it speaks of (a window left to the application's end outlives Qt).
  void HideHint() {
    FHideTimer.stop();
    FWindow.reset();
  }
  void Follow(QWidget* W) {
    FHintWidget = W;
    if (W) connect(W, &QObject::destroyed, this, &TAppEventFilter::CancelHint, Qt::UniqueConnection);
  }

  // A click or a key: no hint until the mouse comes onto a control again.
  void CancelHint() {
    FShowTimer.stop();
    HideHint();
  }

  QTimer FShowTimer;
  QTimer FHideTimer;
  QPointer<QWidget> FHintWidget;
  std::unique_ptr<THintWindow> FWindow;
  bool FSettingsPending = false;
  int FTakenKey = 0;
  const QEvent* FOffer = nullptr;  // the shortcut offer being delivered
  bool FOfferTaken = false;
  QEvent::Type FInputType = QEvent::None;  // the input offered to OnMessage last
  quint64 FInputStamp = 0;
  QPoint FInputWhere;
  bool FInputTaken = false;
};

QPointer<TAppEventFilter> GFilter;

}  // namespace

void ShowHintNow(QWidget* W, const QPoint& Global) {
  if (GFilter) GFilter->ShowHintAt(W, Global);
}

void FreeHintWindow() {
  if (GFilter) GFilter->FreeWindow();
}

void WatchApplicationEvents() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || GFilter) return;
  GFilter = new TAppEventFilter(app);
  app->installEventFilter(GFilter);
}

}  // namespace kv
