#include "platform/ui/modal_top_most.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>
#include <algorithm>
#include <vector>

namespace kv {

namespace {

class TModalTopMostFilter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* Watched, QEvent* E) override {
    const QEvent::Type t = E->type();
    if ((t == QEvent::Show || t == QEvent::Hide) && Watched->isWidgetType()) {
      auto* w = static_cast<QWidget*>(Watched);
      if (w->isWindow()) {
        if (t == QEvent::Show && w->isModal()) ModalShown(w);
        else if (t == QEvent::Hide) WindowHidden(w);
      }
    }
    return QObject::eventFilter(Watched, E);
  }

 private:
  // The show event comes before the window is mapped: the tool windows have
  // left the upper layer by the time the dialog appears.
  void ModalShown(QWidget* Modal) {
    if (std::find(FModals.begin(), FModals.end(), Modal) == FModals.end()) FModals.emplace_back(Modal);
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w == Modal || !w->isVisible() || w->isModal()) continue;
      const Qt::WindowType type = w->windowType();
      if (type == Qt::Popup || type == Qt::ToolTip) continue;  // gone at the next click anyway
      QWindow* h = w->windowHandle();
      if (!h || !(h->flags() & Qt::WindowStaysOnTopHint)) continue;
      // The window's own state only: the widget keeps its flags, so it is
      // made no new window. Raised among the ordinary windows, it stays in
      // sight above the main window, below the dialog mapped after it.
      h->setFlag(Qt::WindowStaysOnTopHint, false);
      h->raise();
      FLowered.emplace_back(w);
    }
  }

  void WindowHidden(QWidget* W) {
    std::erase_if(FModals, [W](const QPointer<QWidget>& m) { return !m || m == W || !m->isVisible(); });
    if (!FModals.empty()) return;
    std::vector<QPointer<QWidget>> lowered;
    lowered.swap(FLowered);
    for (const QPointer<QWidget>& w : lowered)
      if (w && w->windowHandle() && (w->windowFlags() & Qt::WindowStaysOnTopHint))
        w->windowHandle()->setFlag(Qt::WindowStaysOnTopHint, true);
  }

  std::vector<QPointer<QWidget>> FModals;   // shown modal windows
  std::vector<QPointer<QWidget>> FLowered;  // windows that stay on top again after them
};

QPointer<TModalTopMostFilter> GFilter;

}  // namespace

void WatchModalWindows() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || GFilter) return;
  GFilter = new TModalTopMostFilter(app);
  app->installEventFilter(GFilter);
}

void StopWatchingModalWindows() { delete GFilter.data(); }

}  // namespace kv
