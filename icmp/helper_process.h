#pragma once
// Starting sentello-icmp and talking to it: the piece every process that
// sends through the helper shares (the window's probe, a headless agent).
// No window code and no event loop here; the caller watches `fd()`.
#include "icmp/wire/helper_protocol.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace helperprocess {

// Where the helper is looked for: beside the running program, then the
// installation's private program folder.
QStringList standardLocations();

// The first candidate that is a regular file this user may execute.
std::optional<QString> find(const QStringList &candidates);

// One running helper, ended (killed and reaped) when destroyed.
class Process {
public:
    // Starts it with no shell, an empty environment, the argument vector
    // holding only its path, a socket to us on its standard input and
    // output, our standard error, and no other descriptor. Nothing when it
    // cannot be started.
    static std::unique_ptr<Process> start(const QString &path);
    ~Process();
    Process(const Process &) = delete;
    Process &operator=(const Process &) = delete;

    // Our end of the socket, non-blocking: readable when events wait.
    int fd() const { return fd_; }
    pid_t pid() const { return pid_; }

    // Hands one request over; false when the helper is gone or its input
    // is full (it has stopped reading).
    bool send(const helperwire::Request &request);

    // Reads the events waiting now into `events`. False once the helper has
    // ended its output or said something that is not an event: it is of no
    // more use.
    bool readEvents(std::vector<helperwire::Event> &events);

    // Waits, at most `timeoutMs`, for the helper's first record: it has its
    // socket and no capability left. False when it ended instead (no right
    // to the socket) or said nothing in time.
    bool waitReady(int timeoutMs);

private:
    Process(pid_t pid, int fd) : pid_(pid), fd_(fd) {}

    pid_t pid_;
    int fd_;
    std::vector<unsigned char> pending_;
};

}
