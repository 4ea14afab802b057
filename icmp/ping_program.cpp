#include "icmp/ping_program.h"

#include "icmp/address.h"
#include "icmp/child_spawn.h"
#include "icmp/wire/packet.h"

#include <QByteArray>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace programecho {

QStringList standardLocations()
{
    return {QStringLiteral("/usr/bin/ping"), QStringLiteral("/bin/ping"),
            QStringLiteral("/usr/sbin/ping"), QStringLiteral("/sbin/ping")};
}

std::optional<QString> find(const QStringList &candidates)
{
    return childspawn::firstExecutable(candidates);
}

QStringList arguments(const echoaddr::Destination &destination)
{
    // -4 or -6 -n: the family, no name lookup; -c 1: one request; -s 32 -p 41: 32 data
    // bytes of "A" (iputils puts its send time in the first ones); -t 255:
    // time to live (hop limit); -W 2: seconds to wait for the reply. A zone
    // goes as the interface's index, which ping takes after '%'.
    const bool v6 = destination.family == echoaddr::Family::IPv6;
    return {v6 ? QStringLiteral("-6") : QStringLiteral("-4"), QStringLiteral("-n"),
            QStringLiteral("-c"), QStringLiteral("1"),
            QStringLiteral("-s"), QString::number(icmp::dataSize),
            QStringLiteral("-p"), QString::number(icmp::dataByte, 16),
            QStringLiteral("-t"), QString::number(icmp::timeToLive),
            QStringLiteral("-W"), QString::number(icmp::timeoutMs / 1000),
            QStringLiteral("--"), probeaddress::textOf(destination)};
}

bool reportsReply(const QByteArray &output, const echoaddr::Destination &destination)
{
    // "40 bytes from 192.0.2.2: icmp_seq=1 ttl=64 time=0.05 ms"; the one
    // request is number 1, and the sender is written before the colon. A
    // scoped IPv6 sender is followed by its zone ("fe80::1%eth0: icmp_seq=1").
    echoaddr::Destination unscoped = destination;
    unscoped.scopeId = 0;
    const QByteArray from = " bytes from " + probeaddress::textOf(unscoped).toLatin1();
    const QByteArray sequence = ": icmp_seq=1 ";
    // iputils checks the echoed pattern, says "wrong data byte #8 should be
    // 0x41 but was 0x42" and still exits with 0: not our data, no answer.
    if (output.contains("wrong data byte"))
        return false;
    for (const QByteArray &line : output.split('\n')) {
        if (line.contains("DIFFERENT ADDRESS"))
            continue;
        const qsizetype at = line.indexOf(from);
        if (at < 0)
            continue;
        qsizetype after = at + from.size();
        if (destination.scopeId != 0 && after < line.size() && line.at(after) == '%') {
            while (after < line.size() && line.at(after) != ':')
                ++after;
        }
        if (line.mid(after).startsWith(sequence))
            return true;
    }
    return false;
}

quint32 reportedRoundTripUs(const QByteArray &output)
{
    for (const QByteArray &line : output.split('\n')) {
        const qsizetype at = line.indexOf(" time=");
        if (!line.contains(" bytes from ") || at < 0)
            continue;
        const qsizetype from = at + 6;
        qsizetype to = from;
        while (to < line.size() && (std::isdigit(uchar(line.at(to))) || line.at(to) == '.'))
            ++to;
        bool ok = false;
        const double ms = line.mid(from, to - from).toDouble(&ok);
        return ok && ms >= 0 && ms < 4e6 ? quint32(ms * 1000 + 0.5) : 0;
    }
    return 0;
}

bool reportsNoSocket(const QByteArray &output)
{
    // iputils: "ping: socket: Operation not permitted", then "=> missing
    // cap_net_raw+p capability or setuid?"; busybox: "permission denied (are
    // you root?)".
    static const QByteArray known[] = {"socket: Operation not permitted",
                                       "socket: Permission denied",
                                       "missing cap_net_raw",
                                       "permission denied (are you root?)"};
    for (const QByteArray &message : known)
        if (output.contains(message))
            return true;
    return false;
}

pid_t start(const QString &program, const echoaddr::Destination &destination, int output)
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
    // Its complaints too: they tell when it cannot open its socket.
    posix_spawn_file_actions_adddup2(&files, output, STDERR_FILENO);
    return childspawn::start(files, argv.data(), envp);
}

}
