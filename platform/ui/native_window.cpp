/*
 * Ties forms to native X11 windows and the window system: reading and checking window ids,
 * embedding a form into a foreign window, showing it full screen or maximised, and bringing it to
 * the foreground. Every entry first makes sure the Qt application exists. The X11 functions give 0
 * or false unless Qt runs on the xcb platform. TopWidget forces the control's handle so it can
 * return its top-level widget. SetForegroundWindow shows the form and lets messages run, for at
 * most a second, until Qt reports it active.
 */
#include "platform/ui/native_window.h"

#include <QtCore/QThread>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>

#include "platform/rtl/ticks.h"
#include "platform/ui/application.h"
#include "platform/ui/forms.h"
#include "platform/ui/peer.h"
#include "platform/ui/qt_app.h"

namespace kv {

namespace {

bool OnX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// HandleNeeded creates the control's window first so that a peer can exist; without a peer the
// result is null.
QWidget* TopWidget(TWinControl& Control) {
  Control.HandleNeeded();
  TPeer* peer = Control.Peer();
  return peer ? peer->Widget()->window() : nullptr;
}

}  // namespace

uintptr_t NativeWindowId(TWinControl& Control) {
  EnsureQtApplication();
  if (!OnX11()) return 0;
  QWidget* w = TopWidget(Control);
  return w ? uintptr_t(w->winId()) : 0;
}

bool NativeWindowExists(uintptr_t Id) {
  EnsureQtApplication();
  // X11 window ids are 32 bits, so a larger value cannot name a window and the server is not
  // asked.
  if (Id == 0 || Id > UINT32_MAX || !OnX11()) return false;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  if (!c) return false;
  // Asked on the program's own connection; an error comes back here, not to Qt.
  xcb_generic_error_t* error = nullptr;
  // One round trip: a reply comes back when the window exists, otherwise error is filled. xcb
  // allocates both with malloc, hence std::free, which ignores null.
  xcb_get_geometry_reply_t* reply = xcb_get_geometry_reply(c, xcb_get_geometry(c, uint32_t(Id)), &error);
  const bool exists = reply != nullptr;
  std::free(reply);
  std::free(error);
  return exists;
}

bool EmbedIntoNativeWindow(TCustomForm& Form, uintptr_t Parent) {
  EnsureQtApplication();
  if (Parent == 0 || !OnX11()) return false;
  QWidget* w = TopWidget(Form);
  if (!w) return false;
  // Owned by the form's window from here on, so it goes with it.
  QWindow* foreign = QWindow::fromWinId(WId(Parent));
  if (!foreign) return false;
  // Forces a native window, so windowHandle below returns one.
  w->winId();
  QWindow* own = w->windowHandle();
  if (!own) return false;
  own->setParent(foreign);
  foreign->setParent(nullptr);
  // The foreign window's wrapper is deleted when the form's window is destroyed.
  QObject::connect(own, &QObject::destroyed, foreign, &QObject::deleteLater);
  Form.SetBounds(0, 0, foreign->width(), foreign->height());
  own->setGeometry(0, 0, foreign->width(), foreign->height());
  return true;
}

void ShowFullScreen(TCustomForm& Form) {
  EnsureQtApplication();
  // Frame and state are set before the bounds; the form then takes the screen's whole geometry, or
  // keeps its size when it has no screen.
  Form.SetBorderStyle(bsNone);
  Form.SetWindowState(wsMaximized);
  if (QWidget* w = TopWidget(Form)) {
    Form.SetBounds(0, 0, w->screen() ? w->screen()->geometry().width() : Form.Width(),
                   w->screen() ? w->screen()->geometry().height() : Form.Height());
    // ORed into the current state, so the maximised state set above is kept.
    w->setWindowState(w->windowState() | Qt::WindowFullScreen);
  }
}

void ShowMaximizedOnScreen(TCustomForm& Form) {
  EnsureQtApplication();
  if (QWidget* w = TopWidget(Form); w && w->screen()) {
    // The available geometry leaves out panels and task bars.
    const QRect area = w->screen()->availableGeometry();
    Form.SetBounds(area.x(), area.y(), area.width(), area.height());
  }
  Form.SetWindowState(wsMaximized);
}

bool SetForegroundWindow(TCustomForm& Form) {
  EnsureQtApplication();
  // Without a window system there is no foreground to come to.
  if (RunningWithoutDisplay() || QGuiApplication::platformName() == QLatin1String("offscreen")) return false;
  QWidget* w = TopWidget(Form);
  if (!w) return false;
  if (!Form.Visible() || Form.Width() <= 0 || Form.Height() <= 0) {
    // A tool window has no task-bar button.
    w->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    const QPoint at = QCursor::pos();
    Form.SetBounds(at.x(), at.y(), 1, 1);
  }
  Form.Show();
  // Unsigned subtraction still gives the elapsed time when the tick count wraps; between checks
  // the loop sleeps 10 ms.
  const uint32_t start = GetTickCount();
  while (QApplication::activeWindow() != w && GetTickCount() - start < 1000) {
    Application->ProcessMessages();
    if (QApplication::activeWindow() != w) QThread::msleep(10);
  }
  return QApplication::activeWindow() == w;
}

}  // namespace kv
