// The one Qt application object of the process.
#pragma once
#include <string>

namespace kv {

// Creates the Qt application object (with widgets) the first time it is
// called, on the offscreen platform when there is no display, and deletes it
// at exit after the application's components. Everything that needs Qt calls
// this first: there may only ever be one such object, and widgets need the
// full one. Raises EInvalidOperation when something else already made a Qt
// application object without widgets.
void EnsureQtApplication();
// The same, for a caller about to make Qt widgets or dialogs: what the start
// reads beside it for them (the icon theme) is read by then.
void EnsureQtWidgets();
// Deletes the object (after the application's components) now rather than at
// exit: a program ends its main function with this, while every global of
// Qt is still alive; the exit handler then has nothing left to do.
void ReleaseQtApplication();
// True once the object exists (made here or elsewhere).
bool QtApplicationExists();
// The exit status of a start whose window platform cannot start here (1
// unless set): a start that was to run a batch sets the status of a run
// whose work was not done.
void SetPlatformStartFailureStatus(int Status);
// True when the X server the windows are shown on has gone away (a logout,
// its crash, a closed ssh -X): Qt ends the process from inside the next event
// it reads, so the program ends first, with EndForLostDisplay.
bool DisplayConnectionLost();
// The end of a program whose display went away: a file being written is
// abandoned (the old one stays, the temporary one goes), nothing is destroyed
// or stored (the settings stay as last written; threads still working may
// use any state), and the status is 1.
[[noreturn]] void EndForLostDisplay();
// True when nobody sees what the program shows: it was put on the offscreen
// platform for want of a display (a batch run over ssh), or the user chose a
// platform that draws into memory only (QT_QPA_PLATFORM=offscreen). Questions
// then take their safe answers and a batch run ends with its batches.
bool RunningWithoutDisplay();
// Windows nobody can see are not painted: in a run without a display the
// controls skip their painting until something reads the windows' pixels,
// which calls PaintUnseenWindows first. That turns painting on for the rest
// of the run and paints every shown window whole.
bool PaintsWindows();
void PaintUnseenWindows();
// For the test programs only, which run on the offscreen platform to test
// windows as a user meets them: the offscreen platform then counts as a
// display, and a dialog no test scripted ends the process at once instead of
// taking its safe answer unseen.
void SetOffscreenForTests(bool On);
// Every window of the program carries this picture (an SVG file) as its icon,
// drawn at the usual icon sizes. Set before any window was shown, it follows
// the first paint of the first window (in a run nobody sees, the first paint
// at all): a start shows its first window sooner. False when the file cannot
// be drawn.
bool SetProgramIcon(const std::string& SvgFile);
// Gives the windows an icon still waiting for the first paint now, for what
// needs it before (a tray icon).
void ApplyWaitingProgramIcon();

}  // namespace kv
