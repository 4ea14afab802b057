#pragma once
// How the agent gets its means of sending echo requests: the one place that
// deals with privileges. Called first thing in main, before Qt starts and
// before anything reads the environment.
#include "icmp/probe.h"

#include <memory>

namespace probeaccess {

// Opens what the probe sends with while the process may still hold
// CAP_NET_RAW (a systemd unit grants it as an ambient capability), then
// gives up every capability; the probe keeps only its open socket.
struct Opened {
    EchoHandles handles;
};
Opened takePrivilegedStep();

// The probe every check of the agent goes through.
std::unique_ptr<Probe> makeProbe(const Opened &opened);

}
