#include "agent/probeaccess.h"

#include "icmp/wire/privileges.h"

namespace probeaccess {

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
