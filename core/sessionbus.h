#pragma once
// The desktop's session bus, only where there is one. Asked for a session
// bus that is not there, the bus library launches one through the X display
// (dbus-launch, dbus-daemon) that outlives the program; the toolkit asks for
// it on its own (accessibility, tray, menus), not only our notifications.
#include <QByteArray>

namespace sessionbus {

// Whether a session bus can be reached without launching one: its address
// is given, or the user's bus listens in the runtime folder.
bool reachable();

// Without a reachable bus, gives the bus libraries an address that leads
// nowhere, so that nothing in this process launches one; to be called
// before the toolkit starts. Nothing changes where there is a bus.
void neverLaunch();

// True for the environment entry ("NAME=value") that neverLaunch added:
// programs started from ours get the environment we were given.
bool addedEntry(const char *entry);

}
