// The heap of the editor on huge pages. On this platform the first touch of
// a fresh 4 KiB page costs a fault (15 us measured under a hypervisor), and
// the editor's start touches thousands of them: its windows, menus, paint
// buffers and Qt's own objects all come from the heap. Offering the heap's
// room to the kernel for 2 MiB pages turns a few hundred faults into one.
#pragma once

#include <cstddef>

namespace kv {

// Grows the heap by a reserve now and advises the kernel to back it with
// huge pages; allocations up to 2 MiB come from that heap from then on
// (larger ones, pixel blocks above all, have mappings of their own). Meant
// to be called once, at the very start of the process; does nothing under
// a sanitizer, whose allocator is not the C library's.
void OfferHeapToHugePages();

// Brings the next Bytes of the heap's free top in beside the caller, on a
// thread of its own: on huge pages each first touch clears 2 MiB (a
// millisecond under a hypervisor), and the windows' first paint would clear
// them one by one while the user waits. Content is untouched, so the caller
// goes on allocating meanwhile. Does nothing where OfferHeapToHugePages did
// nothing.
void WarmHeapAhead(size_t Bytes);

// Brings the pages of [From, From + Bytes) in for writing without changing
// them, Step bytes a call: each call holds the process's memory map for
// reading, and a mapping made meanwhile waits for one step at most. False
// when the kernel refuses (a range that went meanwhile, a kernel without
// the advice); the pages brought in so far stay.
bool BringPagesIn(const void* From, size_t Bytes, size_t Step);

}  // namespace kv
