#include "platform/ui/backing_store_warmup.h"

#include <unistd.h>

#include <QtGui/QBackingStore>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QWindow>
#include <QtWidgets/QWidget>
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/system/beside_core.h"
#include "platform/system/heap_pages.h"
#include "platform/ui/qt_app.h"

namespace kv {

namespace {

// Below this a buffer is brought in by its paint sooner than a thread starts.
constexpr size_t kWorthWarming = size_t(256) << 10;

TBesideTask& Warmer() {
  static TBesideTask warmer;
  return warmer;
}

std::atomic<bool> GStop = false;

// The kernel's population fills the page tables, but under a hypervisor
// that shadows them each page still takes an exit at its first use by the
// process, unless the process itself has used it once: a read, which leaves
// whatever a paint meanwhile wrote, is enough. A chunk at a time, each
// populated first (a buffer that went meanwhile refuses, and the work ends),
// and the stop asked for looked at between chunks.
void BringBufferIn(const uchar* Bits, size_t Bytes) {
  const auto page = size_t(sysconf(_SC_PAGESIZE));
  constexpr size_t kChunk = size_t(64) << 10;
  for (size_t at = 0; at < Bytes && !GStop.load(std::memory_order_relaxed); at += kChunk) {
    const size_t n = std::min(kChunk, Bytes - at);
    if (!BringPagesIn(Bits + at, n, kChunk)) return;
    // The buffer starts on a page, so every chunk does.
    for (size_t p = at; p < at + n; p += page) (void)__atomic_load_n(Bits + p, __ATOMIC_RELAXED);
  }
}

}  // namespace

void StopBackingStoreWarmup() {
  GStop = true;
  Warmer().Wait();
  GStop = false;
}

void WarmBackingStore(QWidget& Window) {
  // Only a window the X server shows (a hidden one gets its size at its showing).
  if (!PaintsWindows() || !Window.isWindow() || !Window.isVisible()) return;
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
  const QWindow* handle = Window.windowHandle();
  QBackingStore* store = Window.backingStore();
  if (!handle || !handle->handle() || !store || Window.size().isEmpty()) return;
  if (store->size() == Window.size()) return;  // the buffer it has stays
  StopBackingStoreWarmup();
  // The window system's layer makes a new buffer at every change of size:
  // made at the window's size now, the paint that follows keeps it.
  store->resize(Window.size());
  // The layer repaints a window whole when it finds its buffer of another
  // size; found of the right size already, it would paint only what asked
  // to be, and the rest of the new buffer (Qt's own bars) would stay black.
  Window.update();
  const QPaintDevice* device = store->paintDevice();
  if (!device || device->devType() != QInternal::Image) return;
  const auto* image = static_cast<const QImage*>(device);
  const uchar* bits = image->constBits();
  const auto bytes = size_t(image->sizeInBytes());
  // Only a buffer in memory shared with the server, a mapping of its own:
  // one the layer keeps on its heap (a server without shared memory) may be
  // freed and the memory reused at any time, and shares its pages with others.
  if (!bits || bytes < kWorthWarming || reinterpret_cast<uintptr_t>(bits) % uintptr_t(sysconf(_SC_PAGESIZE)) != 0)
    return;
  Warmer().Start([bits, bytes] { BringBufferIn(bits, bytes); });
}

}  // namespace kv
