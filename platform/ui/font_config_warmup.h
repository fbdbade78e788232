// The desktop's font configuration read beside the start. Qt reads it on the
// GUI thread when the first text is measured (a menu's, a button's): a few
// dozen configuration files and the font caches, 9 ms here, while the first
// window waits. Read on a thread of its own while Qt connects to the
// display, it is ready by then, and Qt finds it made.
#pragma once

namespace kv {

// Starts reading it once, when the font library is loaded (it comes with
// Qt); does nothing otherwise.
void WarmFontConfigurationAside();
// Waits for that reading to end. Called before anything measures text: two
// threads making the library's configuration at once would each make one.
void FontConfigurationRead();

}  // namespace kv
