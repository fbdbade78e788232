// A window's screen buffer brought in before its paint. A paint at a new
// size copies every pixel of the window into a new buffer shared with the X
// server, fresh memory whose every 4 KiB page faults on its first touch (12
// to 15 us each measured under a hypervisor: 17 ms for a maximised window on
// a 1280 x 1024 screen), while the user waits for the window. Made as soon
// as the window has its new size and brought in on a thread beside, the
// pages are mostly there when the paint comes.
#pragma once

class QWidget;

namespace kv {

// For a top-level window that has just been given its size: makes its
// buffer at that size (the paint that follows keeps it) and brings its pages
// in beside the caller. The content is left as it is, so a paint that comes
// first loses nothing.
void WarmBackingStore(QWidget& Window);

// Before a window's buffer may go (the window resized again, or destroyed):
// the warmer stops and is done with it.
void StopBackingStoreWarmup();

}  // namespace kv
