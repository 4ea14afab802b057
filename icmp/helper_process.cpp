/*
 * Finds, starts and talks to the helper over one Unix stream socket pair: `start` gives the child
 * one end as both standard input and output and keeps the other, non-blocking, in the Process.
 * `send` writes single Request records, `readEvents` rebuilds Event records from the stream
 * through `pending_`, and `waitReady` calls `readEvents` until the first record arrives.
 * Destroying the Process closes the socket, then kills and reaps the child.
 */
#include "icmp/helper_process.h"

#include "icmp/child_spawn.h"

#include <QCoreApplication>
#include <QDir>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace helperprocess {

// Order of candidates: beside the running program, then the private folder relative to the program
// folder, both only when a QCoreApplication exists, then the installed private folder unless
// already listed.
QStringList standardLocations()
{
    const QString name = QString::fromLatin1(helperwire::programName);
    QStringList locations;
    if (QCoreApplication::instance()) {
        const QDir folder(QCoreApplication::applicationDirPath());
        locations << folder.filePath(name)
                  << QDir::cleanPath(folder.filePath(QStringLiteral(SENTELLO_PRIVATE_FROM_BIN) + u'/' + name));
    }
    const QString installed = QDir(QStringLiteral(SENTELLO_PRIVATE_DIR)).filePath(name);
    if (!locations.contains(installed))
        locations << installed;
    return locations;
}

std::optional<QString> find(const QStringList &candidates)
{
    return childspawn::firstExecutable(candidates);
}

std::unique_ptr<Process> Process::start(const QString &path)
{
    // SOCK_CLOEXEC keeps both ends out of the child; `ends[1]` reaches it only through the dup2
    // actions, since dup2 copies do not keep close-on-exec.
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return nullptr;
    std::string program = path.toLocal8Bit().toStdString();
    char *argv[] = {program.data(), nullptr};
    char *envp[] = {nullptr};

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, ends[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&files, ends[1], STDOUT_FILENO);
    const pid_t pid = childspawn::start(files, argv, envp);
    ::close(ends[1]);
    if (pid < 0) {
        ::close(ends[0]);
        return nullptr;
    }
    ::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK);
    return std::unique_ptr<Process>(new Process(pid, ends[0]));
}

// Closing first, then SIGKILL and a `waitpid` retried on EINTR, so the child never stays behind
// unreaped.
Process::~Process()
{
    ::close(fd_);
    ::kill(pid_, SIGKILL);
    int ignored = 0;
    while (::waitpid(pid_, &ignored, 0) < 0 && errno == EINTR) {
    }
}

bool Process::send(const helperwire::Request &request)
{
    unsigned char bytes[sizeof request];
    std::memcpy(bytes, &request, sizeof request);
    for (;;) {
        // A stream socket takes a small record whole or not at all.
        const ssize_t sent = ::send(fd_, bytes, sizeof bytes, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent == ssize_t(sizeof bytes))
            return true;
        if (sent < 0 && errno == EINTR)
            continue;
        return false;
    }
}

bool Process::readEvents(std::vector<helperwire::Event> &events)
{
    for (;;) {
        // Up to 64 records per `recv`; the loop repeats until the socket reports EAGAIN.
        unsigned char buffer[64 * sizeof(helperwire::Event)];
        const ssize_t length = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (length < 0 && errno == EINTR)
            continue;
        if (length < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        // Zero bytes means the helper closed its end.
        if (length <= 0)
            return false;   // the helper ended (or the socket broke)
        pending_.insert(pending_.end(), buffer, buffer + length);
        constexpr std::size_t size = sizeof(helperwire::Event);
        std::size_t at = 0;
        for (; at + size <= pending_.size(); at += size) {
            const std::optional<helperwire::Event> event = helperwire::readEvent(&pending_[at]);
            // Records parsed before the bad one stay in `events`.
            if (!event)
                return false;
            events.push_back(*event);
        }
        // A partial record stays in `pending_` for the next call.
        pending_.erase(pending_.begin(), pending_.begin() + long(at));
    }
}

bool Process::waitReady(int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<helperwire::Event> events;
    for (;;) {
        if (!readEvents(events))
            return false;
        // Only the first record decides: anything but Ready means no usable helper.
        if (!events.empty())
            return events.front().outcome == helperwire::Outcome::Ready;
        // Rounding up keeps a sub-millisecond remainder from counting as no time: 0.4 ms left
        // gives a 1 ms poll.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd wait{fd_, POLLIN, 0};
        ::poll(&wait, 1, int(left));
    }
}

}
