#include "platform/ui/screen_saver_preview.h"

#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QRasterWindow>
#include <QtGui/QWindow>

#include <memory>

#include "platform/ui/native_window.h"
#include "platform/ui/qt_app.h"

namespace kv {

namespace {

class TPreviewWindow : public QRasterWindow {
 public:
  TPreviewWindow(QWindow* Parent, QString Text) : QRasterWindow(Parent), FText(std::move(Text)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(QColor(255, 0, 0));
    p.drawText(0, height() / 2, FText);
  }

 private:
  QString FText;
};

}  // namespace

bool RunScreenSaverPreview(uintptr_t Parent, const std::string& Text) {
  EnsureQtApplication();
  // A foreign window of an id that names none is made all the same, and
  // nothing would ever end the loop below.
  if (!NativeWindowExists(Parent)) return false;
  std::unique_ptr<QWindow> parent(QWindow::fromWinId(WId(Parent)));
  if (!parent) return false;
  TPreviewWindow child(parent.get(), QString::fromStdString(Text));
  child.setGeometry(0, 0, parent->width(), parent->height());
  child.show();
  // The settings dialog ends the preview by destroying its window, which
  // takes ours with it. Qt hears of neither, so the loop looks for the
  // window now and then.
  QObject::connect(&child, &QWindow::visibleChanged, [](bool Visible) {
    if (!Visible) QGuiApplication::quit();
  });
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [Parent] {
    if (!NativeWindowExists(Parent)) QGuiApplication::quit();
  });
  watch.start(500);
  QGuiApplication::exec();
  return true;
}

}  // namespace kv
