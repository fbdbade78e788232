// The desktop theme's icons as Qt icons, for the platform layer's own widgets.
#pragma once
#include <QtGui/QIcon>
#include <string>

namespace kv {

// The icon of that freedesktop name from the desktop's theme (or the
// fallback theme outside a desktop session); a null icon when neither has it.
QIcon ThemeIcon(const std::string& Name);

}  // namespace kv
