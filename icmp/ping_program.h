#pragma once
// The third means: the system's ping program, which Debian installs with
// cap_net_raw, so that any user gets real results with no set-up step. It is
// started with an argument vector (no shell), given the address already
// parsed and written back (a dotted quad, or IPv6 with "-6"), for one request with the same
// size, data byte, time to live and time-out as the other means.
#include "icmp/wire/destination.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <sys/types.h>

namespace programecho {

// Where ping lives on the systems we know; PATH is not read.
QStringList standardLocations();

// The first candidate that is a regular file this user may execute.
std::optional<QString> find(const QStringList &candidates);

// The arguments after the program name, for one request to the address.
QStringList arguments(const echoaddr::Destination &destination);

// Whether ping's report (its output, in the C locale) shows the reply to its
// one request from the address itself. ping exits with 0 for a reply from
// another address ("DIFFERENT ADDRESS!"), with another sequence number or
// with data other than ours ("wrong data byte") too, and such replies must
// not count.
bool reportsReply(const QByteArray &output, const echoaddr::Destination &destination);

// The round trip ping reports for its reply ("time=0.05 ms"), in whole
// microseconds; 0 when it gives none.
quint32 reportedRoundTripUs(const QByteArray &output);

// Whether ping says it could not open its own socket (it lacks the
// capability, or the system forbids it), so that nothing was sent.
bool reportsNoSocket(const QByteArray &output);

// Starts the program for one request, with standard input on /dev/null,
// standard output and error on `output`, no other descriptor open, a fixed
// environment and default signal handling. The child's id, or -1 when it
// cannot be started.
pid_t start(const QString &program, const echoaddr::Destination &destination, int output);

}
