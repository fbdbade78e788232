// Where the program finds the user's session bus. Without a bus address the
// D-Bus library looks for the user bus in the runtime folder, and with none
// there starts a bus of its own for the X display (dbus-launch --autolaunch)
// at the first connection: Qt makes one while the first window shows. That
// forks the whole starting process (every page it writes afterwards faults
// once more) and leaves a bus daemon behind that nothing of the desktop
// listens on.
#pragma once

namespace kv {

// With no bus address given, no user bus in XDG_RUNTIME_DIR and no bus
// started for a display before (~/.dbus/session-bus), points
// DBUS_SESSION_BUS_ADDRESS at the user bus's place, where connecting fails
// at once. A bus the desktop gives is used as ever. Meant for the start,
// before anything connects.
void AvoidSessionBusAutolaunch();

}  // namespace kv
