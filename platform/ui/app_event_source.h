// Where the application object hears of what only the window system knows:
// the program's windows gaining and losing the focus, keys before the menus
// take them, tool tips about to show, and the desktop's theme, fonts or
// colours changing. Installed with the Qt application object.
#pragma once

class QPoint;
class QWidget;

namespace kv {

void WatchApplicationEvents();
// The mouse has rested on W long enough: its control's hint shows at Global
// now (for the layer's input synthesis).
void ShowHintNow(QWidget* W, const QPoint& Global);
// Frees the hint window while Qt still works (before the application object goes).
void FreeHintWindow();

}  // namespace kv
