#pragma once
// One echo request, waited for in a local event loop. For command-line tools
// and tests only: a window never waits on the network.
#include "icmp/probe.h"

ProbeResult probeAndWait(Probe &probe, const QString &address);
