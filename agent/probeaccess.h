#pragma once
// How the agent gets its means of sending echo requests: the one place that
// deals with privileges. Called first thing in main, before Qt starts and
// before anything reads the environment.
#include "core/clock.h"
#include "icmp/probe.h"

#include <memory>

namespace probeaccess {

// Opens the datagram socket when this user may, then gives up every
// capability but an ambient CAP_NET_RAW (a systemd unit grants it), which
// only sentello-icmp, started by the probe, puts to use.
struct Opened {
    EchoHandles handles;
};
Opened takePrivilegedStep();

// The probe every check of the agent goes through, host names included.
std::unique_ptr<Probe> makeProbe(const Opened &opened, Clock &clock);

}
