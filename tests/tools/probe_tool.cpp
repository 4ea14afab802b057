// Drives the real probe from the shell tests: probes each address given and
// prints one line per address, "result=<ok|erreur|> means=<name|none> ms=<n>".
//   probe_tool [--means datagram,raw,program|none] [--ping-program PATH]... ADDRESS...
// Without --means every means is allowed, in the program's order; without
// --ping-program the program's own locations are searched.
#include "icmp/unix_probe.h"
#include "icmp/probe_wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>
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

int usage()
{
    std::fputs("usage: probe_tool [--means datagram,raw,program|none] "
               "[--ping-program PATH]... ADDRESS...\n", stderr);
    return 2;
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QList<EchoMeans> means = UnixProbe::allMeans();
    QStringList programs;
    QStringList addresses;
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (arg == QLatin1String("--means") && !args.isEmpty()) {
            const auto parsed = parseMeans(args.takeFirst());
            if (!parsed)
                return usage();
            means = *parsed;
        } else if (arg == QLatin1String("--ping-program") && !args.isEmpty()) {
            programs << args.takeFirst();
        } else if (arg.startsWith(QLatin1String("--"))) {
            return usage();
        } else {
            addresses << arg;
        }
    }
    if (addresses.isEmpty())
        return usage();

    UnixProbe probe(means, programs.isEmpty() ? UnixProbe::defaultPingPrograms() : programs);
    QTextStream out(stdout);
    for (const QString &address : addresses) {
        QElapsedTimer timer;
        timer.start();
        const QString result = probeAndWait(probe, address).result;
        const qint64 ms = timer.elapsed();
        const auto used = probe.means();
        out << "result=" << result << " means="
            << (used ? UnixProbe::name(*used) : QStringLiteral("none")) << " ms=" << ms << '\n';
        out.flush();
    }
    return 0;
}
