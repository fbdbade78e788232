#include "platform/ui/paint_threads_warmup.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include "platform/system/beside_core.h"

namespace kv {

namespace {

TBesideTask& Starter() {
  static TBesideTask starter;
  return starter;
}

}  // namespace

void StartPaintThreadsAside() {
  static bool started = false;
  if (started) return;
  started = true;
  Starter().Start([] {
    // Translucent, and tall enough that the painter splits it over its pool
    // (it does above a hundred rows); the image is this thread's own.
    QImage image(64, 512, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.fillRect(image.rect(), QColor(0, 0, 0, 128));
  });
}

}  // namespace kv
