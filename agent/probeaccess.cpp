#include "agent/probeaccess.h"

#include "icmp/wire/privileges.h"

namespace probeaccess {

// Under the systemd unit the process starts with CAP_NET_RAW in its
// ambient, inheritable, permitted and effective sets. Here the socket is
// opened in-process and every capability then goes. A probe that runs a
// separate helper program instead needs the capability handed on to that
// child: it stays ambient (and so inheritable and permitted) but leaves the
// effective set, and the agent opens no raw socket itself.
Opened takePrivilegedStep()
{
    // Same step as the desktop program: the datagram socket when this user
    // may open one, else the raw socket, then no capability any more (root
    // keeps its file rights, not its capabilities for the network).
    return Opened{privileges::openEchoSocketsAndDrop()};
}

std::unique_ptr<Probe> makeProbe(const Opened &opened)
{
    return makeSystemProbe(opened.handles);
}

}
