// A window's screen buffer brought in before its first paint. The first
// paint copies every pixel of the window into a buffer shared with the X
// server, fresh memory whose every 4 KiB page faults on that first touch
// (15 us each measured under a hypervisor: 6 ms for an 800 x 600 window),
// while the user waits for the window. Made at the window's size as soon as
// it is shown and brought in on a thread beside, the pages are there when
// the paint comes.
#pragma once

namespace kv {

class TCustomForm;

// For a shown top-level form: makes its buffer at the window's size now and
// brings its pages in beside the caller. The content is left as it is, so
// a paint that comes first loses nothing; a window resized meanwhile gets a
// new buffer, as ever.
void WarmBackingStore(TCustomForm& Form);

}  // namespace kv
