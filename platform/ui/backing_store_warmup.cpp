#include "platform/ui/backing_store_warmup.h"

#include <QtGui/QBackingStore>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>
#include <cstddef>

#include "platform/system/beside_core.h"
#include "platform/system/heap_pages.h"
#include "platform/ui/forms.h"
#include "platform/ui/peer.h"
#include "platform/ui/qt_app.h"

namespace kv {

namespace {

TBesideTask& Warmer() {
  static TBesideTask warmer;
  return warmer;
}

}  // namespace

void WarmBackingStore(TCustomForm& Form) {
  if (!PaintsWindows() || !Form.Peer()) return;
  QWidget* window = Form.Peer()->Widget()->window();
  QBackingStore* store = window ? window->backingStore() : nullptr;
  if (!store || window->size().isEmpty()) return;
  // The size the first paint would give it, so that the paint keeps it.
  if (store->size() != window->size()) store->resize(window->size());
  const QPaintDevice* device = store->paintDevice();
  if (!device || device->devType() != QInternal::Image) return;
  const auto* image = static_cast<const QImage*>(device);
  const uchar* bits = image->constBits();
  const auto size = size_t(image->sizeInBytes());
  if (!bits || size == 0) return;
  // In steps of 256 KiB; a buffer that went meanwhile refuses, and the work ends.
  Warmer().Start([bits, size] { BringPagesIn(bits, size, size_t(256) << 10); });
}

}  // namespace kv
