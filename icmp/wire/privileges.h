#pragma once
// The first step of the program, taken before the toolkit starts (before
// any library or plugin named by the environment can load): open the
// unprivileged datagram socket the probe may send with, then, unless the
// program runs as root, give up every capability for good. A copy given a
// capability (an old set-up) thus holds none by the time anything else
// runs. No raw socket is ever opened here: sentello-icmp sends those.
#include "icmp/wire/handles.h"

namespace privileges {

// The datagram sockets when this user may open them; then the capability
// drop. Run by root, root's rights stay (its file access must keep working).
EchoHandles openEchoSocketsAndDrop();

// For a service that starts sentello-icmp itself (a systemd unit grants
// CAP_NET_RAW as an ambient capability, which a file capability cannot
// survive under no_new_privs): the datagram socket when this user may open
// one; then every capability goes but CAP_NET_RAW, which leaves the
// effective set and stays only ambient (so inheritable and permitted), to
// reach the helper through exec. This process itself then cannot open a raw
// socket without raising it again, which it never does. Run by root, root's
// rights stay, as above.
EchoHandles openEchoSocketsAndKeepRawForHelper();

// Gives up every capability of this process: effective, permitted,
// inheritable, ambient, and the bounding set where that is allowed. False
// when the kernel refused the main part.
bool dropAllCapabilities();

}
