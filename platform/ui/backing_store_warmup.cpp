#include "platform/ui/backing_store_warmup.h"

#include <sys/mman.h>

#include <QtGui/QBackingStore>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/system/beside_core.h"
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
#ifdef MADV_POPULATE_WRITE
  if (!PaintsWindows() || !Form.Peer()) return;
  QWidget* window = Form.Peer()->Widget()->window();
  QBackingStore* store = window ? window->backingStore() : nullptr;
  if (!store || window->size().isEmpty()) return;
  // The size the first paint would give it, so that the paint keeps it.
  if (store->size() != window->size()) store->resize(window->size());
  const QPaintDevice* device = store->paintDevice();
  if (!device || device->devType() != QInternal::Image) return;
  const auto* image = static_cast<const QImage*>(device);
  const auto first = reinterpret_cast<uintptr_t>(image->constBits());
  const auto size = static_cast<uintptr_t>(image->sizeInBytes());
  const uintptr_t page = 4096;
  const uintptr_t from = first & ~(page - 1), to = first + size;
  if (first == 0 || size == 0) return;
  Warmer().Start([from, to] {
    // In steps: a mapping made meanwhile waits for one step at most. A buffer
    // that went meanwhile refuses the advice, and the work ends.
    constexpr uintptr_t kStep = uintptr_t(256) << 10;
    for (uintptr_t p = from; p < to; p += kStep)
      if (madvise(reinterpret_cast<void*>(p), std::min(kStep, to - p), MADV_POPULATE_WRITE) != 0) return;
  });
#else
  (void)Form;
#endif
}

}  // namespace kv
