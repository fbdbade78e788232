#include "platform/system/heap_pages.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/system/beside_core.h"
#include "platform/system/sanitized_build.h"

#if !defined(KV_SANITIZED_BUILD) && defined(M_TOP_PAD) && defined(MADV_HUGEPAGE) && defined(MADV_POPULATE_WRITE)
#define KV_HEAP_ON_HUGE_PAGES 1
#endif

namespace kv {

#ifdef KV_HEAP_ON_HUGE_PAGES
namespace {

constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
// The heap's part on huge pages, from its first whole one (0: none).
uintptr_t GHugeFrom = 0;

TBesideTask& Warmer() {
  static TBesideTask warmer;
  return warmer;
}

TBesideTask& StartTouch() {
  static TBesideTask toucher;
  return toucher;
}

}  // namespace
#endif

void OfferHeapToHugePages() {
#ifdef KV_HEAP_ON_HUGE_PAGES
  // The reserve the heap grows by, and keeps when blocks at its top are
  // freed: a trim and a regrowth would come back as a mapping without the advice.
  constexpr int kReserve = 32 << 20;
  // Blocks from here up have mappings of their own, as pixel blocks do:
  // below it they reuse the heap's pages instead of faulting fresh ones in
  // at each allocation, as separate mappings would.
  constexpr int kOwnMappingFrom = int(kHugePage);
  if (mallopt(M_MMAP_THRESHOLD, kOwnMappingFrom) != 1) return;
  mallopt(M_TOP_PAD, kReserve);
  mallopt(M_TRIM_THRESHOLD, 2 * kReserve);
  const auto from = reinterpret_cast<uintptr_t>(sbrk(0));
  // One allocation that does not fit the heap's top makes it grow by the
  // reserve; the advice can only cover what is already there.
  void* volatile grow = std::malloc(size_t(kHugePage) - 4096);
  std::free(grow);
  const auto to = reinterpret_cast<uintptr_t>(sbrk(0));
  if (from == uintptr_t(-1) || to == uintptr_t(-1)) return;
  // Whole huge pages only: the start of the heap, already in use, keeps its small ones.
  const uintptr_t start = (from + kHugePage - 1) & ~(kHugePage - 1);
  // A kernel without huge pages refuses the advice; the heap works all the same.
  if (to > start && madvise(reinterpret_cast<void*>(start), to - start, MADV_HUGEPAGE) == 0) GHugeFrom = start;
  // Up to its first huge page the heap stays on small ones, and the start
  // fills those first: a few hundred first touches at 4 us each under a
  // hypervisor. Written once beside it, they cost the start nothing. Only
  // a write of the process itself helps there (the kernel's own population
  // does not fill the hypervisor's tables), hence a touch that keeps what
  // an allocation meanwhile wrote. The range stays mapped: the heap never
  // shrinks below its reserve.
  if (to > from)
    StartTouch().Start([from, end = std::min(start, to)] {
      const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
      for (uintptr_t p = from & ~(page - 1); p < end; p += page)
        __atomic_fetch_or(reinterpret_cast<unsigned char*>(p), static_cast<unsigned char>(0), __ATOMIC_RELAXED);
    });
#endif
}

void WarmHeapAhead(size_t Bytes) {
#ifdef KV_HEAP_ON_HUGE_PAGES
  if (GHugeFrom == 0 || Bytes == 0) return;
  Warmer().Start([Bytes] {
    // The main heap's free top: from its first byte, up to the heap's end.
    const auto end = reinterpret_cast<uintptr_t>(sbrk(0));
    const struct mallinfo2 info = mallinfo2();
    if (end == uintptr_t(-1) || info.keepcost > end) return;
    const uintptr_t from = std::max(GHugeFrom, (end - info.keepcost) & ~(kHugePage - 1));
    const uintptr_t to = std::min(end, from + ((Bytes + kHugePage - 1) & ~(kHugePage - 1)));
    // A huge page a call: one page's clearing is the longest a mapping waits.
    if (to > from) BringPagesIn(reinterpret_cast<const void*>(from), to - from, kHugePage);
  });
#else
  (void)Bytes;
#endif
}

bool BringPagesIn(const void* From, size_t Bytes, size_t Step) {
#ifdef MADV_POPULATE_WRITE
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  const auto first = reinterpret_cast<uintptr_t>(From);
  const uintptr_t to = first + Bytes;
  const uintptr_t step = std::max<uintptr_t>(Step, page);
  for (uintptr_t p = first & ~(page - 1); p < to; p += step)
    if (madvise(reinterpret_cast<void*>(p), std::min(step, to - p), MADV_POPULATE_WRITE) != 0) return false;
  return true;
#else
  (void)From;
  (void)Bytes;
  (void)Step;
  return false;
#endif
}

}  // namespace kv
