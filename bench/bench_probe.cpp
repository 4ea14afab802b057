// The cost of one probe to a loopback address, for each means of the probe,
// side by side with one `ping -c 1` process per probe and with one fping run
// over the same number of addresses. Run it through bench/probe_bench.sh,
// which gives it a network namespace of its own: it only ever sends to
// 127.0.0.0/8 and refuses to run where any interface but the loopback exists.
//   bench_probe [count]
#include "icmp/unix_probe.h"
#include "icmp/probe_wait.h"

#include <QCoreApplication>
#include <QStringList>
#include <chrono>
#include <cstdio>
#include <net/if.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

struct Figure {
    QString name;
    double totalMs = 0;
    int answered = 0;
    bool available = true;
};

// True when the only network interface in sight is the loopback: nothing the
// bench sends can then leave the machine, whatever the address.
bool onlyLoopback()
{
    struct if_nameindex *interfaces = ::if_nameindex();
    if (!interfaces)
        return false;
    bool onlyLo = true;
    for (const struct if_nameindex *i = interfaces; i->if_index != 0; ++i)
        if (std::string(i->if_name) != "lo")
            onlyLo = false;
    ::if_freenameindex(interfaces);
    return onlyLo;
}

// 127.0.0.1, 127.0.0.2, ... 127.0.0.250, 127.0.1.1, ...: every one answers on
// the namespace's loopback.
QStringList loopbackAddresses(int count)
{
    QStringList addresses;
    for (int i = 0; i < count; ++i)
        addresses << QStringLiteral("127.0.%1.%2").arg(i / 250).arg(i % 250 + 1);
    return addresses;
}

// Runs a program to its end; true when it exits with 0.
bool run(std::vector<std::string> words)
{
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", 01, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", 01, 0);
    pid_t pid = -1;
    const int failed = ::posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), nullptr);
    posix_spawn_file_actions_destroy(&files);
    if (failed != 0)
        return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

Figure measureMeans(EchoMeans means, const QStringList &addresses)
{
    Figure figure{QStringLiteral("probe, ") + UnixProbe::name(means)};
    UnixProbe probe({means});
    const auto start = Clock::now();
    for (const QString &address : addresses) {
        if (probeAndWait(probe, address).up())
            ++figure.answered;
        if (!probe.means()) {
            figure.available = false;
            return figure;
        }
    }
    figure.totalMs = msSince(start);
    return figure;
}

Figure measurePingProcesses(const QStringList &addresses)
{
    Figure figure{QStringLiteral("ping -c 1, one process each")};
    const auto start = Clock::now();
    for (const QString &address : addresses)
        if (run({"/usr/bin/ping", "-n", "-q", "-c", "1", "-W", "2", address.toStdString()}))
            ++figure.answered;
    figure.totalMs = msSince(start);
    return figure;
}

Figure measureFping(const QStringList &addresses)
{
    Figure figure{QStringLiteral("fping, one run for all")};
    std::vector<std::string> words{"/usr/bin/fping", "-q", "-r", "0", "-t", "2000", "-i", "1"};
    for (const QString &address : addresses)
        words.push_back(address.toStdString());
    struct stat info {};
    if (::stat(words[0].c_str(), &info) != 0) {
        figure.available = false;
        return figure;
    }
    const auto start = Clock::now();
    // fping exits with 0 only when every address answered.
    figure.answered = run(words) ? int(addresses.size()) : -1;
    figure.totalMs = msSince(start);
    return figure;
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!onlyLoopback()) {
        std::fputs("bench_probe: run it through bench/probe_bench.sh, in a network namespace "
                   "whose only interface is the loopback.\n", stderr);
        return 1;
    }
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const QStringList addresses = loopbackAddresses(count);

    std::vector<Figure> figures;
    for (EchoMeans means : UnixProbe::allMeans())
        figures.push_back(measureMeans(means, addresses));
    const Figure ping = measurePingProcesses(addresses);
    const Figure fping = measureFping(addresses);
    figures.push_back(ping);
    figures.push_back(fping);

    std::printf("%d probes, one to each of %d loopback addresses\n\n", count, count);
    std::printf("%-30s %10s %14s %9s %12s %10s\n", "", "total ms", "per probe µs", "answered",
                "/ ping -c 1", "/ fping");
    for (const Figure &f : figures) {
        if (!f.available) {
            std::printf("%-30s %10s\n", qPrintable(f.name), "unavailable");
            continue;
        }
        const double perProbeUs = f.totalMs * 1000.0 / count;
        std::printf("%-30s %10.1f %14.1f %9d %11.3fx %9.3fx\n", qPrintable(f.name), f.totalMs,
                    perProbeUs, f.answered, f.totalMs / ping.totalMs,
                    fping.available ? f.totalMs / fping.totalMs : 0.0);
    }
    std::printf("\nThe last two columns are each line's time divided by the peer's: below 1 "
                "is cheaper.\n");
    return 0;
}
