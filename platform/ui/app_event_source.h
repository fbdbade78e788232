// Where the application object hears of what only the window system knows:
// the program's windows gaining and losing the focus, keys before the menus
// take them, tool tips about to show, and the desktop's theme, fonts or
// colours changing. Installed with the Qt application object.
#pragma once

namespace kv {

void WatchApplicationEvents();

}  // namespace kv
