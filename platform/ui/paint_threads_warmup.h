// Qt's painter hands large translucent fills to a pool of threads of its
// own, which it starts at the first such fill: in the first paint of the
// main window (a progress bar's), several thread starts on the GUI thread,
// over a millisecond while the window waits. A fill made beside the start
// starts them there; the first paint finds them waiting.
#pragma once

namespace kv {

// Once, after the application object exists; only where windows are painted.
void StartPaintThreadsAside();

}  // namespace kv
