// Windows that stay on top (the tool windows) give way to a modal dialog:
// while one runs they are ordinary windows, so the dialog, mapped above them,
// is never covered; when the last modal dialog goes they stay on top again.
// Every modal window counts: the modal forms, the message boxes and the
// common dialogs alike.
#pragma once

namespace kv {

// Made with the Qt application object.
void WatchModalWindows();
// Before the application object goes.
void StopWatchingModalWindows();

}  // namespace kv
