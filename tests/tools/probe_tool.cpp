// Drives the real probe from the shell tests: probes each address given and
// prints one line per address, "result=<ok|erreur|> means=<name|none> ms=<n>".
//   probe_tool [--means datagram,helper,program|none] [--ping-program PATH]...
//              [--helper PATH]... ADDRESS...
// Without --means every means is allowed, in the program's order; without
// --ping-program or --helper the program's own locations are searched (for
// the helper: beside this tool first).
// --batch sends every address in one batch, as a check does, and prints the
// results in address order once all are known. --kill-helper (with
// --batch) kills the helper once every request of the batch is in flight,
// then probes every address once more, one by one, and prints a line
// "helper=<old pid>,<new pid>" before those results. --hold (with --batch)
// keeps this tool's thread away from its event loop, as a window busy
// with a resize would be, until the kernel of the namespace has answered
// every address (or a minute has passed), then prints "held=<answers>"
// before the results.
#include "icmp/unix_probe.h"
#include "icmp/probe_wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <QFile>
#include <QThread>
#include <csignal>
#include <cstdio>

namespace {

std::optional<QList<EchoMeans>> parseMeans(const QString &list)
{
    QList<EchoMeans> means;
    if (list == QLatin1String("none"))
        return means;
    for (const QString &word : list.split(u',')) {
        bool known = false;
        for (EchoMeans m : UnixProbe::allMeans()) {
            if (UnixProbe::name(m) == word) {
                means << m;
                known = true;
            }
        }
        if (!known)
            return std::nullopt;
    }
    return means;
}

// Echo replies this network namespace's kernel has sent.
qint64 echoRepliesSent()
{
    QFile snmp(QStringLiteral("/proc/net/snmp"));
    if (!snmp.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = snmp.readAll().split('\n');
    for (int i = 0; i + 1 < lines.size(); ++i) {
        if (!lines[i].startsWith("Icmp:") || !lines[i + 1].startsWith("Icmp:"))
            continue;
        const QList<QByteArray> names = lines[i].simplified().split(' ');
        const QList<QByteArray> values = lines[i + 1].simplified().split(' ');
        const qsizetype at = names.indexOf("OutEchoReps");
        return at >= 0 && at < values.size() ? values[at].toLongLong() : -1;
    }
    return -1;
}

// Away from the event loop until `count` more echo replies have left, or a
// minute has passed; the replies counted.
qint64 holdUntilAnswered(qint64 before, qint64 count)
{
    QElapsedTimer held;
    held.start();
    qint64 answered = 0;
    while ((answered = echoRepliesSent() - before) < count && held.elapsed() < 60'000)
        QThread::msleep(10);
    return answered;
}

int usage()
{
    std::fputs("usage: probe_tool [--means datagram,helper,program|none] "
               "[--ping-program PATH]... [--helper PATH]... [--batch [--kill-helper|--hold]] ADDRESS...\n",
               stderr);
    return 2;
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QList<EchoMeans> means = UnixProbe::allMeans();
    QStringList programs;
    QStringList helpers;
    QStringList addresses;
    bool batch = false;
    bool killHelper = false;
    bool hold = false;
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (arg == QLatin1String("--means") && !args.isEmpty()) {
            const auto parsed = parseMeans(args.takeFirst());
            if (!parsed)
                return usage();
            means = *parsed;
        } else if (arg == QLatin1String("--ping-program") && !args.isEmpty()) {
            programs << args.takeFirst();
        } else if (arg == QLatin1String("--helper") && !args.isEmpty()) {
            helpers << args.takeFirst();
        } else if (arg == QLatin1String("--batch")) {
            batch = true;
        } else if (arg == QLatin1String("--kill-helper")) {
            killHelper = true;
        } else if (arg == QLatin1String("--hold")) {
            hold = true;
        } else if (arg.startsWith(QLatin1String("--"))) {
            return usage();
        } else {
            addresses << arg;
        }
    }
    if (addresses.isEmpty())
        return usage();

    UnixProbe probe(means, programs.isEmpty() ? UnixProbe::defaultPingPrograms() : programs, {},
                    helpers.isEmpty() ? UnixProbe::defaultHelperPrograms() : helpers);
    QTextStream out(stdout);
    const auto means_name = [&probe] {
        const auto used = probe.means();
        return used ? UnixProbe::name(*used) : QStringLiteral("none");
    };
    if (batch) {
        QList<std::optional<ProbeResult>> results(addresses.size());
        QList<qint64> times(addresses.size());
        QElapsedTimer timer;
        timer.start();
        const qint64 repliesBefore = echoRepliesSent();
        int known = 0;
        const auto running = probe.start(addresses, [&](int index, const ProbeResult &result) {
            results[index] = result;
            times[index] = timer.elapsed();
            ++known;
        });
        if (hold)
            out << "held=" << holdUntilAnswered(repliesBefore, addresses.size()) << '\n';
        const pid_t helper = probe.helperPid();
        bool killed = false;
        while (known < addresses.size()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (killHelper && !killed && probe.inFlightNow() + known == addresses.size()) {
                if (helper <= 0)
                    return usage();
                ::kill(helper, SIGKILL);
                killed = true;
            }
        }
        for (int i = 0; i < addresses.size(); ++i)
            out << "result=" << monitor::textOf(results[i]->state) << " means=" << means_name() << " ms=" << times[i] << '\n';
        if (!killHelper)
            return 0;
        out.flush();
        // The next round starts the helper again.
        std::optional<ProbeResult> first;
        const auto again = probe.start({addresses.first()}, [&](int, const ProbeResult &r) { first = r; });
        while (!first)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        out << "helper=" << helper << ',' << probe.helperPid() << '\n';
        out << "result=" << monitor::textOf(first->state) << " means=" << means_name() << " ms=0\n";
        addresses.removeFirst();
    }
    for (const QString &address : addresses) {
        QElapsedTimer timer;
        timer.start();
        const QString result = monitor::textOf(probeAndWait(probe, address).state);
        const qint64 ms = timer.elapsed();
        const auto used = probe.means();
        out << "result=" << result << " means="
            << (used ? UnixProbe::name(*used) : QStringLiteral("none")) << " ms=" << ms << '\n';
        out.flush();
    }
    return 0;
}
