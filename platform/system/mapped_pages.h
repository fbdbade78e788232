// The program's code brought into reach beside the start. Under a hypervisor
// that keeps its own copy of the page tables, the first use of each 4 KiB page
// of a mapping costs an exit to the hypervisor (4 us measured), even when the
// kernel has the page in memory; the start runs through thousands of code
// pages of the program and of the widget library. A thread that reads one
// byte of each page first fills those tables for the whole process, and the
// start then finds them filled.
#pragma once

namespace kv {

// Starts, once, reading the program's own read-only mappings and those of
// the widget library and the font libraries, on a thread beside the caller.
// Only objects loaded with the program are read: they stay loaded to the
// end. Meant for the very start of an editor someone sees (a batch has no
// first paint to wait for); does nothing under a sanitizer, whose start is
// slow for other reasons.
void ReadCodePagesAside();

}  // namespace kv
