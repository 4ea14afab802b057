#pragma once
// The third means: the system's ping program, which Debian installs with
// cap_net_raw, so that any user gets real results with no set-up step. It is
// started with an argument vector (no shell), given the address already
// parsed and written back as a dotted quad, for one request with the same
// size, data byte, time to live and time-out as the other means.
#include "core/probe_outcome.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace programecho {

// Where ping lives on the systems we know; PATH is not read.
QStringList standardLocations();

// The first candidate that is a regular file this user may execute.
std::optional<QString> find(const QStringList &candidates);

// The arguments after the program name, for one request to the address.
QStringList arguments(quint32 destination);

// Whether ping's report (its standard output, in the C locale) shows the
// reply to its one request from the address itself. ping exits with 0 for a
// reply from another address ("DIFFERENT ADDRESS!") or with another sequence
// number too, and such replies must not count.
bool reportsReply(const QByteArray &output, quint32 destination);

// Runs the program once. "Ok" when it exits with 0 and reports the reply;
// any other status, a program that cannot be started, or one still running
// well after the time-out (it is then killed) is "erreur".
EchoOutcome echo(const QString &program, quint32 destination);

}
