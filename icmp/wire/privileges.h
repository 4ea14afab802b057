#pragma once
// The one privileged step of the program, taken before the toolkit starts
// (before any library or plugin named by the environment can load): open
// the socket the probe will send with, then, unless the program runs as
// root, give up every capability for good. A copy given cap_net_raw thus
// holds none by the time anything else runs, and keeps only its socket.
#include "icmp/wire/handles.h"

namespace privileges {

// The datagram socket when this user may open one, else the raw socket when
// the program may; then the capability drop. Run by root, root's rights stay
// (its file access must keep working) and only the socket is taken.
EchoHandles openEchoSocketsAndDrop();

// Gives up every capability of this process: effective, permitted,
// inheritable, ambient, and the bounding set where that is allowed. False
// when the kernel refused the main part.
bool dropAllCapabilities();

}
