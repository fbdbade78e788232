#include "platform/graphics/pixel_block.h"
#include "platform/graphics/pixel_pool.h"
#include "platform/graphics/pixel_prefault.h"
#include "platform/rtl/idle_cores.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define KV_ASAN_POOL 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_ASAN_POOL 1
#endif
#endif
#ifdef KV_ASAN_POOL
#include <sanitizer/asan_interface.h>
#endif

namespace kv {

namespace {
constexpr size_t kHugePage = size_t(2) << 20;
// Below this the alignment would waste more than the huge pages save. From
// one huge page on they pay: a fresh 4 KiB page costs a fault of its own,
// under a hypervisor an exit as well (10 to 50 us each measured), which
// outweighs clearing the rest of a 2 MiB page. The resampler's ring of a few
// MB takes 1,500 faults or 3; a window's paint buffer and the view's
// rendering (2 to 5 MB each) are made fresh before a picture's first paint.
constexpr size_t kHugeBlockMin = size_t(2) << 20;

// The pool keeps a few blocks, a bounded share of the memory, and only for a
// while: enough for the source, the result and a snapshot of a batch's next
// photo, never a growing hoard.
constexpr size_t kMaxKeptBlocks = 4;
constexpr size_t kMaxKeptBytes = size_t(1) << 30;
constexpr auto kKeepFor = std::chrono::seconds(10);

using TClock = std::chrono::steady_clock;

struct TKeptBlock {
  uint8_t* Block;
  size_t Bytes;
  TClock::time_point Since;
};

size_t KeptBytesLimit() {
  const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return kMaxKeptBytes / 4;
  return std::min(kMaxKeptBytes, size_t(pages) / 8 * size_t(pageSize));
}

class TPixelPool {
 public:
  // Large blocks handed out, with their sizes: freeing one brings it back here.
  void Lend(uint8_t* Block, size_t Bytes) {
    std::lock_guard<std::mutex> lock(FMutex);
    FLent.emplace(Block, Bytes);
  }
  // The size of a lent block, which is no longer lent; 0 for any other block.
  size_t Return(uint8_t* Block) {
    std::lock_guard<std::mutex> lock(FMutex);
    const auto it = FLent.find(Block);
    if (it == FLent.end()) return 0;
    const size_t bytes = it->second;
    FLent.erase(it);
    return bytes;
  }

  // A kept block of at least Bytes and at most a quarter more, the smallest such; null when none.
  uint8_t* Take(size_t Bytes, size_t& Got) {
    std::vector<TKeptBlock> expired;
    uint8_t* found = nullptr;
    {
      std::lock_guard<std::mutex> lock(FMutex);
      Expire(TClock::now(), expired);
      auto best = FKept.end();
      for (auto it = FKept.begin(); it != FKept.end(); ++it)
        if (it->Bytes >= Bytes && it->Bytes - Bytes <= Bytes / 4 && (best == FKept.end() || it->Bytes < best->Bytes))
          best = it;
      if (best != FKept.end()) {
        found = best->Block;
        Got = best->Bytes;
        FBytes -= best->Bytes;
        FKept.erase(best);
      }
    }
    Release(expired);
#ifdef KV_ASAN_POOL
    if (found) ASAN_UNPOISON_MEMORY_REGION(found, Got);
#endif
    return found;
  }

  void Put(uint8_t* Block, size_t Bytes) {
    std::vector<TKeptBlock> out;
    {
      std::lock_guard<std::mutex> lock(FMutex);
      const auto now = TClock::now();
      Expire(now, out);
      if (Bytes > FLimit) {
        out.push_back({Block, Bytes, now});
      } else {
        // The oldest kept blocks make room for the newest.
        while (!FKept.empty() && (FKept.size() >= kMaxKeptBlocks || FBytes + Bytes > FLimit)) {
          out.push_back(FKept.front());
          FBytes -= FKept.front().Bytes;
          FKept.erase(FKept.begin());
        }
#ifdef KV_ASAN_POOL
        // A kept block is freed memory to the program: any use of it is an error.
        ASAN_POISON_MEMORY_REGION(Block, Bytes);
#endif
        FKept.push_back({Block, Bytes, now});
        FBytes += Bytes;
      }
    }
    Release(out);
  }

  void Trim(bool All) {
    std::vector<TKeptBlock> out;
    {
      std::lock_guard<std::mutex> lock(FMutex);
      if (All) {
        out.swap(FKept);
        FBytes = 0;
      } else {
        Expire(TClock::now(), out);
      }
    }
    Release(out);
  }

  TPixelPoolState State() {
    std::lock_guard<std::mutex> lock(FMutex);
    return {FBytes, FKept.size()};
  }

 private:
  void Expire(TClock::time_point Now, std::vector<TKeptBlock>& Out) {
    while (!FKept.empty() && Now - FKept.front().Since >= kKeepFor) {
      Out.push_back(FKept.front());
      FBytes -= FKept.front().Bytes;
      FKept.erase(FKept.begin());
    }
  }

  static void Release(std::vector<TKeptBlock>& Blocks) {
    for (const TKeptBlock& b : Blocks) {
#ifdef KV_ASAN_POOL
      ASAN_UNPOISON_MEMORY_REGION(b.Block, b.Bytes);
#endif
      std::free(b.Block);
    }
    Blocks.clear();
  }

  std::mutex FMutex;
  std::vector<TKeptBlock> FKept;  // oldest first
  std::unordered_map<uint8_t*, size_t> FLent;
  size_t FBytes = 0;
  const size_t FLimit = KeptBytesLimit();
};

TPixelPool& Pool() {
  // Never destroyed: bitmaps held in static storage may be freed after any other static.
  static TPixelPool* const pool = new TPixelPool;
  return *pool;
}

uint8_t* AllocateHuge(size_t Bytes) {
  auto* p = static_cast<uint8_t*>(std::aligned_alloc(kHugePage, Bytes));
  if (!p) {
    // Short of memory: what the pool keeps is the first thing to give up.
    Pool().Trim(true);
    p = static_cast<uint8_t*>(std::aligned_alloc(kHugePage, Bytes));
  }
  // A kernel without huge pages refuses the advice; the block works all the same.
  if (p) (void)::madvise(p, Bytes, MADV_HUGEPAGE);
  return p;
}
}  // namespace

void TPixelBlockFree::operator()(uint8_t* P) const noexcept {
  // Only large blocks are aligned to huge pages; a small one never goes to the pool.
  if (!P || reinterpret_cast<uintptr_t>(P) % kHugePage != 0) {
    std::free(P);
    return;
  }
  try {
    if (const size_t bytes = Pool().Return(P)) {
      Pool().Put(P, bytes);
      return;
    }
  } catch (...) {
  }
  std::free(P);
}

TPixelBlock AllocatePixelBlock(size_t Bytes) {
  if (Bytes < kHugeBlockMin) return TPixelBlock(static_cast<uint8_t*>(std::malloc(Bytes ? Bytes : 1)));
  const size_t rounded = (Bytes + kHugePage - 1) / kHugePage * kHugePage;
  size_t got = rounded;
  uint8_t* p = Pool().Take(rounded, got);
  if (!p) p = AllocateHuge(rounded);
  if (!p) return TPixelBlock();
  try {
    Pool().Lend(p, got);
  } catch (...) {
    // Not remembered: freed as an ordinary block when it goes.
  }
  return TPixelBlock(p);
}

void TrimPixelBlocks(bool All) { Pool().Trim(All); }

TPixelPoolState PixelPoolState() { return Pool().State(); }

size_t PopulatePixelBlockSpans(const uint8_t* Block, size_t Bytes) {
#ifdef MADV_POPULATE_WRITE
  // Only blocks of AllocatePixelBlock's huge-page kind are aligned for the advice.
  if (!Block || Bytes < kHugeBlockMin || reinterpret_cast<uintptr_t>(Block) % kHugePage != 0) return 0;
  return (Bytes + kHugePage - 1) / kHugePage;
#else
  (void)Block;
  (void)Bytes;
  return 0;
#endif
}

void PopulatePixelBlockSpan(uint8_t* Block, size_t Bytes, size_t Span) {
#ifdef MADV_POPULATE_WRITE
  if (Span >= PopulatePixelBlockSpans(Block, Bytes)) return;
  // The block was allocated in whole huge pages, so the last span is whole too.
  // A refusal (a kernel without the advice) leaves the pages to the first write.
  (void)::madvise(Block + Span * kHugePage, kHugePage, MADV_POPULATE_WRITE);
#else
  (void)Block;
  (void)Bytes;
  (void)Span;
#endif
}

TPixelBlockPrefault::TPixelBlockPrefault(uint8_t* Block, size_t Bytes, int32_t Threads) {
#ifdef MADV_POPULATE_WRITE
  // Only blocks of AllocatePixelBlock's huge-page kind are aligned for the advice.
  if (!Block || Bytes < kHugeBlockMin || reinterpret_cast<uintptr_t>(Block) % kHugePage != 0) return;
  if (Threads <= 1 || IdleCores() == 0) return;
  const size_t rounded = (Bytes + kHugePage - 1) / kHugePage * kHugePage;
  try {
    FThread = std::thread([this, Block, rounded] {
      constexpr size_t step = 2 * kHugePage;
      for (size_t at = 0; at < rounded && !FStop.load(std::memory_order_relaxed); at += step)
        if (::madvise(Block + at, std::min(step, rounded - at), MADV_POPULATE_WRITE) != 0) return;
    });
  } catch (...) {
    // No thread to spare: the decoder's own writes fault the pages in as before.
  }
#else
  (void)Block;
  (void)Bytes;
  (void)Threads;
#endif
}

TPixelBlockPrefault::~TPixelBlockPrefault() {
  FStop = true;
  if (FThread.joinable()) FThread.join();
}

}  // namespace kv
