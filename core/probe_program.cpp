#include "core/probe_program.h"

#include "core/probe_address.h"
#include "core/probe_icmp.h"

#include <QByteArray>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace programecho {

namespace {

// ping ends about the time-out after its request; past this margin it is
// stuck (a stopped process, a hung name service) and is killed.
constexpr int graceMs = 3000;
// More than ping ever writes for one request; the rest is not kept.
constexpr qsizetype maxReport = 16 * 1024;

using Clock = std::chrono::steady_clock;

int msUntil(Clock::time_point end)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    return left.count() > 0 ? int(left.count()) : 0;
}

// Reads the child's standard output until it closes it (the child has ended)
// or the time is over. False at the time-out.
bool readReport(int fd, Clock::time_point end, QByteArray &report)
{
    for (;;) {
        const int left = msUntil(end);
        if (left == 0)
            return false;
        pollfd entry{fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, left);
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready <= 0)
            continue;
        char buffer[1024];
        const ssize_t length = ::read(fd, buffer, sizeof buffer);
        if (length == 0)
            return true;
        if (length < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return true;
        }
        if (report.size() < maxReport)
            report.append(buffer, length);
    }
}

// Waits for the child to end, at most until `end`. Its exit status, or
// nothing when it is still running.
std::optional<int> waitForExit(pid_t pid, Clock::time_point end)
{
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return status;
        // ECHILD: someone else reaped it, and its status is lost.
        if (done < 0 && errno != EINTR)
            return -1;
        if (msUntil(end) == 0)
            return std::nullopt;
        // It has closed its output already: this wait is a matter of moments.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Starts the program with its output on `output` and everything else on
// /dev/null. The child's id, or -1 when it cannot be started (ENOENT,
// EACCES, ENOEXEC: the program went away or cannot be run).
pid_t start(const QString &program, quint32 destination, int output)
{
    std::vector<std::string> words{program.toLocal8Bit().toStdString()};
    for (const QString &argument : arguments(destination))
        words.push_back(argument.toStdString());
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    // A fixed environment: the program reads none of its own, and ping's
    // report must be in the C locale to be read.
    std::string locale = "LC_ALL=C";
    char *envp[] = {locale.data(), nullptr};

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&files, output, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    const int failed = ::posix_spawn(&pid, argv[0], &files, &attributes, argv.data(), envp);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
    return failed == 0 ? pid : -1;
}

}

QStringList standardLocations()
{
    return {QStringLiteral("/usr/bin/ping"), QStringLiteral("/bin/ping"),
            QStringLiteral("/usr/sbin/ping"), QStringLiteral("/sbin/ping")};
}

std::optional<QString> find(const QStringList &candidates)
{
    for (const QString &candidate : candidates) {
        const QByteArray path = candidate.toLocal8Bit();
        struct stat info {};
        if (::stat(path.constData(), &info) == 0 && S_ISREG(info.st_mode)
            && ::access(path.constData(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

QStringList arguments(quint32 destination)
{
    // -4 -n: IPv4, no name lookup; -c 1: one request; -s 32 -p 41: 32 data
    // bytes of "A" (iputils puts its send time in the first ones); -t 255:
    // time to live; -W 2: seconds to wait for the reply.
    return {QStringLiteral("-4"), QStringLiteral("-n"),
            QStringLiteral("-c"), QStringLiteral("1"),
            QStringLiteral("-s"), QString::number(icmp::dataSize),
            QStringLiteral("-p"), QString::number(icmp::dataByte, 16),
            QStringLiteral("-t"), QString::number(icmp::timeToLive),
            QStringLiteral("-W"), QString::number(icmp::timeoutMs / 1000),
            QStringLiteral("--"), probeaddress::dottedQuad(destination)};
}

bool reportsReply(const QByteArray &output, quint32 destination)
{
    // "40 bytes from 192.0.2.2: icmp_seq=1 ttl=64 time=0.05 ms"; the one
    // request is number 1, and the sender is written before the colon.
    const QByteArray expected =
        " bytes from " + probeaddress::dottedQuad(destination).toLatin1() + ": icmp_seq=1 ";
    for (const QByteArray &line : output.split('\n'))
        if (line.contains(expected) && !line.contains("DIFFERENT ADDRESS"))
            return true;
    return false;
}

EchoOutcome echo(const QString &program, quint32 destination)
{
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return EchoOutcome::Erreur;
    const pid_t pid = start(program, destination, pipeEnds[1]);
    ::close(pipeEnds[1]);
    if (pid < 0) {
        ::close(pipeEnds[0]);
        return EchoOutcome::Erreur;
    }

    const auto end = Clock::now() + std::chrono::milliseconds(icmp::timeoutMs + graceMs);
    QByteArray report;
    const bool closed = readReport(pipeEnds[0], end, report);
    ::close(pipeEnds[0]);
    const std::optional<int> status =
        closed ? waitForExit(pid, end) : std::optional<int>();
    if (!status) {
        ::kill(pid, SIGKILL);
        int ignored = 0;
        while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
        }
        return EchoOutcome::Erreur;
    }
    const bool exitedWell = WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
    return exitedWell && reportsReply(report, destination) ? EchoOutcome::Ok : EchoOutcome::Erreur;
}

}
