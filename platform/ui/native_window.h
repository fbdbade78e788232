// The native window behind a form, for the desktop services that name
// windows by their id (screen-saver suspension, a screen saver's window).
#pragma once
#include <cstdint>

namespace kv {

class TWinControl;
class TCustomForm;

// The X11 id of the control's top-level window; 0 on other window platforms.
uintptr_t NativeWindowId(TWinControl& Control);
// Whether the display has a window of that X11 id; false for 0 and where
// there is no X11 display.
bool NativeWindowExists(uintptr_t Id);
// Makes the form a child of the foreign native window Parent, filling it, as
// a screen-saver module draws into the window its screen saver passes. False
// where that cannot be done (no X11 display, no such window).
bool EmbedIntoNativeWindow(TCustomForm& Form, uintptr_t Parent);
// Shows the form over the whole screen, without frame.
void ShowFullScreen(TCustomForm& Form);
// Maximises the form with the frame its border style gives. It is also
// placed over the screen's work area, so it fills it where no window manager
// maximises it.
void ShowMaximizedOnScreen(TCustomForm& Form);
// Makes the form the window that has the input, as a program living in the
// notification area must before it opens its menu: a menu of a window in the
// background neither takes the keys nor closes when the user clicks elsewhere.
// A form that is hidden or has no size shows for it as one frameless pixel,
// with no task-bar button, at the mouse pointer, where the menu that follows
// covers it (window managers keep a window on the screen, so a place outside
// it would become a corner); the caller hides it again.
// Lets messages run until the window system made it the active window, for
// at most a second; true when it did.
bool SetForegroundWindow(TCustomForm& Form);

}  // namespace kv
