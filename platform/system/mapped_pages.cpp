#include "platform/system/mapped_pages.h"

#include <link.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#include "platform/system/beside_core.h"
#include "platform/system/sanitized_build.h"

namespace kv {

#ifndef KV_SANITIZED_BUILD
namespace {

struct TCodeRange {
  uintptr_t From = 0, To = 0;
  int Rank = 0;
};

// In the order the start needs them after Qt's own start: the program's
// windows, the widgets, the first text. Qt's core and GUI libraries are left
// out: the start is in them already when this runs, and reading beside it
// slowed it (both threads then wait for the same tables).
constexpr const char* kObjects[] = {"", "libQt6Widgets.so", "libfontconfig.so", "libfreetype.so", "libharfbuzz.so"};

int RankOf(const char* Path) {
  const char* slash = std::strrchr(Path, '/');
  const char* base = slash ? slash + 1 : Path;
  for (int i = 0; i < int(std::size(kObjects)); ++i) {
    const size_t n = std::strlen(kObjects[i]);
    if (n == 0 ? Path[0] == 0 : std::strncmp(base, kObjects[i], n) == 0) return i;
  }
  return -1;
}

int CollectRanges(dl_phdr_info* Info, size_t, void* Data) {
  auto* ranges = static_cast<std::vector<TCodeRange>*>(Data);
  const int rank = RankOf(Info->dlpi_name ? Info->dlpi_name : "");
  if (rank < 0) return 0;
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  for (int i = 0; i < Info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = Info->dlpi_phdr[i];
    // Written segments were touched by the loader's relocation already.
    if (ph.p_type != PT_LOAD || (ph.p_flags & PF_W) || ph.p_filesz == 0) continue;
    const uintptr_t from = Info->dlpi_addr + ph.p_vaddr;
    ranges->push_back(TCodeRange{from & ~(page - 1), from + ph.p_filesz, rank});
  }
  return 0;
}

TBesideTask& Reader() {
  static TBesideTask reader;
  return reader;
}

}  // namespace
#endif

void ReadCodePagesAside() {
#ifndef KV_SANITIZED_BUILD
  static bool started = false;
  if (started) return;
  started = true;
  Reader().Start([] {
    // Collected now: these objects came with the program and are never unloaded.
    std::vector<TCodeRange> ranges;
    dl_iterate_phdr(CollectRanges, &ranges);
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    for (int rank = 0; rank < int(std::size(kObjects)); ++rank)
      for (const TCodeRange& r : ranges) {
        if (r.Rank != rank) continue;
        unsigned sum = 0;
        for (uintptr_t p = r.From; p < r.To; p += page) sum += *reinterpret_cast<const volatile unsigned char*>(p);
        asm volatile("" : : "r"(sum));
      }
  });
#endif
}

}  // namespace kv
