// The heap of the editor on huge pages. On this platform the first touch of
// a fresh 4 KiB page costs a fault (15 us measured under a hypervisor), and
// the editor's start touches thousands of them: its windows, menus, paint
// buffers and Qt's own objects all come from the heap. Offering the heap's
// room to the kernel for 2 MiB pages turns a few hundred faults into one.
#pragma once

namespace kv {

// Grows the heap by a reserve now and advises the kernel to back it with
// huge pages; allocations up to 2 MiB come from that heap from then on
// (larger ones, pixel blocks above all, have mappings of their own). Meant
// to be called once, at the very start of the process; does nothing under
// a sanitizer, whose allocator is not the C library's.
void OfferHeapToHugePages();

}  // namespace kv
