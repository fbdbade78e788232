// Whether the environment gives the program a screen someone looks at. Free
// of the window system, so that the launcher can ask before loading it.
#pragma once
#include <string>
#include <vector>

namespace kv {

// True for the window platforms that draw into memory only ("offscreen",
// "minimal"): what is shown there nobody sees. Platform is a value as
// QT_QPA_PLATFORM holds it: a list ("a;b") names its first choice first, and
// options follow a colon.
bool UnseenWindowPlatform(const std::string& Platform);
// True when the environment names a display someone sees and it is there: an
// X11 or Wayland display that a local server serves, or a window platform
// asked for that brings a screen of its own. The X11 and Wayland platforms
// asked for count only with their display; an unseen one never counts. A
// platform Qt has no plug-in for is passed over, as Qt passes over it, and so
// is one that finds no device to draw on (a frame buffer or graphics card
// that is not there).
bool SeenDisplayInEnvironment();
// The folders, each with a trailing "/", where Qt looks for the window
// platforms' plug-ins: QT_QPA_PLATFORM_PLUGIN_PATH, and "platforms/" under
// each folder of QT_PLUGIN_PATH, under the program's folder and under Qt's
// own plug-in folder (as the Qt the program was built with names it).
std::vector<std::string> QtPlatformPluginFolders();

}  // namespace kv
