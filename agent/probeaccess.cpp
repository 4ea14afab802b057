#include "agent/probeaccess.h"

#include "icmp/wire/privileges.h"
#include "session/monitorsession.h"

namespace probeaccess {

// Under the systemd unit the process starts with CAP_NET_RAW in its
// ambient, inheritable, permitted and effective sets. The agent never opens
// a raw socket: sentello-icmp does. So the capability leaves the agent's
// effective set and stays only ambient, for the helper to receive through
// exec; every other capability goes.
Opened takePrivilegedStep()
{
    return Opened{privileges::openEchoSocketsAndKeepRawForHelper()};
}

std::unique_ptr<Probe> makeProbe(const Opened &opened, Clock &clock)
{
    return MonitorSession::systemProbe(opened.handles, clock);
}

}
