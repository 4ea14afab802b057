/*
 * Runs the system ping once per request. send() starts a child whose standard output and error go
 * to a non-blocking pipe, and watches a process descriptor for the child's end. finished() reaps
 * the child, reads its whole report and turns it into an Up, Down or Unknown answer. Each child
 * sits in children_ under its sequence number until finished() or forget() removes it. release()
 * closes its descriptors, and first kills and reaps the child when asked to.
 */
#include "icmp/program_means.h"

#include "icmp/wire/packet.h"
#include "icmp/ping_program.h"

#include <QByteArray>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace echo {

namespace {

// Margin added to ping's own time-out before a child counts as stuck and forget() kills it.
constexpr int graceMs = 3000;
// More than ping ever writes for one request; the rest is not kept.
constexpr qsizetype maxReport = 16 * 1024;

int openProcessFd(pid_t pid)
{
    return int(::syscall(SYS_pidfd_open, pid, 0));
}

// Reads until end of file, or until EAGAIN since the pipe is non-blocking, and retries on EINTR. A
// 1024-byte chunk is appended only while the report is under maxReport, so it may pass that by
// less than one chunk. Later data is read and dropped, which empties the pipe.
QByteArray readWaiting(int fd)
{
    QByteArray report;
    char buffer[1024];
    for (;;) {
        const ssize_t length = ::read(fd, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            return report;
        if (report.size() < maxReport)
            report.append(buffer, length);
    }
}

}

ProgramMeans::ProgramMeans(QString program) : program_(std::move(program)) {}

ProgramMeans::~ProgramMeans()
{
    for (auto &entry : children_)
        release(entry.second, true);
}

int ProgramMeans::timeoutMs() const
{
    return icmp::timeoutMs + graceMs;
}

bool ProgramMeans::send(quint16 sequence, const echoaddr::Destination &destination, qint64 &sentAtNs)
{
    int ends[2];
    // O_NONBLOCK lets readWaiting stop at an empty pipe. O_CLOEXEC keeps both ends out of other
    // children; the spawn's dup2 gives this child its write end as stdout and stderr.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    sentAtNs = realTimeNs();
    const pid_t pid = programecho::start(program_, destination, ends[1]);
    ::close(ends[1]);
    if (pid < 0) {
        ::close(ends[0]);
        return false;
    }
    Child child;
    child.pid = pid;
    child.output = ends[0];
    child.destination = destination;
    child.pidfd = openProcessFd(pid);
    // With no descriptor to watch, the child is killed and reaped here, since it never enters
    // children_.
    if (child.pidfd < 0) {
        release(child, true);
        return false;
    }
    ::fcntl(child.pidfd, F_SETFD, FD_CLOEXEC);
    child.ended = std::make_unique<QSocketNotifier>(child.pidfd, QSocketNotifier::Read);
    QObject::connect(child.ended.get(), &QSocketNotifier::activated, child.ended.get(),
                     [this, sequence] { finished(sequence); });
    children_.emplace(sequence, std::move(child));
    return true;
}

void ProgramMeans::forget(quint16 sequence)
{
    const auto it = children_.find(sequence);
    if (it == children_.end())
        return;
    release(it->second, true);
    children_.erase(it);
}

void ProgramMeans::finished(quint16 sequence)
{
    const auto it = children_.find(sequence);
    if (it == children_.end())
        return;
    Child &child = it->second;
    int status = 0;
    pid_t done;
    // WNOHANG: a result of 0 means the child still runs, and EINTR retries.
    while ((done = ::waitpid(child.pid, &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    if (done == 0)
        return;   // not over after all; the descriptor wakes us again
    // The child is gone: everything it wrote is in the pipe.
    const QByteArray report = readWaiting(child.output);
    child.pid = -1;
    const echoaddr::Destination destination = child.destination;
    // This runs inside the notifier's own signal: it goes once that is over.
    child.ended->setEnabled(false);
    child.ended.release()->deleteLater();
    // The child is already reaped and its pid set to -1, so nothing is killed; only the pipe and
    // pidfd are closed.
    release(child, false);
    children_.erase(it);

    // Up needs exit status 0 and a report line matching this destination. A failed exit whose
    // report names a socket error gives Unknown. Everything else is Down, including a death by
    // signal.
    const bool exitedWell = done > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    Answer a{sequence, monitor::State::Down, 0};
    if (exitedWell && programecho::reportsReply(report, destination))
        a = {sequence, monitor::State::Up, programecho::reportedRoundTripUs(report)};
    else if (!exitedWell && programecho::reportsNoSocket(report))
        a.state = monitor::State::Unknown;   // it could not send at all
    answer(a);
}

void ProgramMeans::release(Child &child, bool kill)
{
    child.ended.reset();
    if (child.pid > 0 && kill) {
        ::kill(child.pid, SIGKILL);
        int ignored = 0;
        while (::waitpid(child.pid, &ignored, 0) < 0 && errno == EINTR) {
        }
    }
    if (child.pidfd >= 0)
        ::close(child.pidfd);
    if (child.output >= 0)
        ::close(child.output);
    // Resetting to defaults makes a second release close nothing twice.
    child = Child{};
}

}
