// The check cycle's own cost, and a real check of loopback addresses side by
// side with fping. Run by hand:
//   bench_checkcycle                 overhead only (offscreen, nothing sent)
//   bench_checkcycle --real [N]      also N loopback addresses (default 200)
// The --real part sends ICMP echo to 127.0.0.0/8 only, and refuses to run
// where any network interface other than loopback exists: run it through
// bench/checkcycle_bench.sh, which gives it a network namespace of its own.
//
// Overhead: the main window is shown offscreen and checks 1 000, 8 000 and
// 32 768 machines with a probe that answers "ok" at once. Per machine:
//   - first check: no stored state, so no change line;
//   - again: the same results, no change line (the steady state), wall
//     time and CPU time;
//   - all change: every machine changes, one log line (open, write, close)
//     each;
//   - hidden: "again" with the window hidden, so that nothing is painted:
//     the difference from "again" is what the window's repaints cost;
//   - events only: a bare loop doing just what every check must do per
//     machine, handing control to the window system once.
// Real: the same window checks N loopback addresses with the system probe
// (one echo, wait for the answer, next); the same probes in a bare loop
// without the window; fping on the same addresses, with -i 1 (1 ms between
// targets) and with its default pacing. Wall and CPU time (fping's CPU is
// its own process's); "vs check" is the check's wall time over the row's.
// On a machine shared with other work the wall times vary; CPU times less.
#include "core/clock.h"
#include "core/module1.h"
#include "core/probe.h"
#include "ui/boxes.h"
#include "ui/context.h"
#include "ui/form1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <sys/resource.h>

namespace {

QStringList addresses(const QString &firstOctets, int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QStringLiteral("%1.%2.%3").arg(firstOctets).arg(i / 250).arg(i % 250 + 1);
    return list;
}

double cpuUs(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

struct Cost {
    double wallUs = -1;
    double cpuUs = -1;
};

template<typename F>
Cost measure(F &&work, int who = RUSAGE_SELF)
{
    const double cpuBefore = cpuUs(who);
    QElapsedTimer timer;
    timer.start();
    if (!work())
        return {};
    return {double(timer.nsecsElapsed()) / 1000.0, cpuUs(who) - cpuBefore};
}

class InstantProbe final : public Probe {
public:
    QString ping_ip(const QString &) override { return QStringLiteral("ok"); }
};

// No box may stop a benchmark; any box shown is counted and reported.
class CountingBoxes final : public Boxes {
public:
    int shown = 0;
    BoxAnswer message(QWidget *, const QString &, const QString &, BoxIcon, BoxButtons,
                      BoxAnswer) override
    {
        ++shown;
        return BoxAnswer::Ok;
    }
    QString input(QWidget *, const QString &, const QString &, const QString &) override
    {
        ++shown;
        return {};
    }
};

// A program folder and a main window loaded from it.
struct Bench {
    QTemporaryDir dir;
    Module1 m;
    SystemClock clock;
    CountingBoxes boxes;
    std::unique_ptr<Context> ctx;
    std::unique_ptr<Form1> form;

    // warmUp: probed once before any timing (fonts, styles, first paint).
    Bench(Probe &probe, const QStringList &warmUp, bool shown = true)
    {
        ctx = std::make_unique<Context>(Context{m, probe, clock, boxes, [this] { return dir.path(); }});
        form = std::make_unique<Form1>(*ctx);
        form->endProgram = [] {};
        form->Form_Load();
        if (shown)
            form->show();
        setMachines(warmUp);
        check();
    }
    void setMachines(const QStringList &addresses, const QString &etat = {})
    {
        m.tab_ip.clear();
        for (const QString &ip : addresses)
            m.tab_ip.append(t_machine{ip, QStringLiteral("Machine ") + ip, etat});
    }
    Cost check()
    {
        return measure([this] {
            form->actu();
            return true;
        });
    }
};

void overhead()
{
    std::printf("Check cycle overhead, instant probe, window shown offscreen (µs per machine)\n");
    std::printf("%9s %12s %12s %12s %12s %12s %12s %13s\n", "machines", "first check", "again",
                "again, CPU", "all change", "hidden", "events only", "again, total");
    InstantProbe probe;
    const QStringList warmUp = addresses(QStringLiteral("10.2"), 100);
    for (const int n : {1000, 8000, 32768}) {
        const QStringList list = addresses(QStringLiteral("10.1"), n);
        Bench bench(probe, warmUp);
        bench.setMachines(list);
        const Cost first = bench.check();
        const Cost again = bench.check();
        bench.setMachines(list, QStringLiteral("erreur"));
        const Cost allChange = bench.check();

        Bench hiddenBench(probe, warmUp, false);
        hiddenBench.setMachines(list);
        hiddenBench.check();
        const Cost hidden = hiddenBench.check();

        const Cost eventsOnly = measure([&] {
            for (const QString &ip : list) {
                (void)probe.ping_ip(ip);
                QCoreApplication::processEvents();
            }
            return true;
        });

        std::printf("%9d %12.1f %12.1f %12.1f %12.1f %12.1f %12.1f %10.0f ms\n", n,
                    first.wallUs / n, again.wallUs / n, again.cpuUs / n, allChange.wallUs / n,
                    hidden.wallUs / n, eventsOnly.wallUs / n, again.wallUs / 1000.0);
        if (bench.boxes.shown || hiddenBench.boxes.shown)
            std::printf("          (boxes were shown: %d)\n", bench.boxes.shown + hiddenBench.boxes.shown);
    }
}

// True when loopback is the only network interface this process can see.
bool loopbackOnly()
{
    QFile dev(QStringLiteral("/proc/net/dev"));
    if (!dev.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = dev.readAll().split('\n');
    for (const QByteArray &line : lines.mid(2)) {   // two header lines
        const QByteArray name = line.left(line.indexOf(':')).trimmed();
        if (!name.isEmpty() && name != "lo")
            return false;
    }
    return true;
}

Cost runTimed(const QString &program, const QStringList &arguments, int *exitCode)
{
    return measure(
        [&] {
            QProcess process;
            process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            process.start(program, arguments);
            if (!process.waitForStarted() || !process.waitForFinished(600000))
                return false;
            *exitCode = process.exitCode();
            return true;
        },
        RUSAGE_CHILDREN);
}

void real(int n)
{
    if (!loopbackOnly()) {
        std::printf("\nThe real part runs only where loopback is the only interface: use "
                    "bench/checkcycle_bench.sh (a network namespace of its own).\n");
        return;
    }
    const std::unique_ptr<Probe> probe = makeSystemProbe();
    const QStringList list = addresses(QStringLiteral("127.0"), n);
    std::printf("\nReal ICMP, %d loopback addresses (%s ... %s), one after the other\n", n,
                qPrintable(list.first()), qPrintable(list.last()));
    if (probe->ping_ip(list.first()) != QLatin1String("ok")) {
        std::printf("127.0.0.1 does not answer: is loopback up?\n");
        return;
    }

    Bench bench(*probe, list.mid(0, 20));
    bench.setMachines(list);
    bench.check();
    const Cost check = bench.check();

    int answered = 0;
    const Cost bare = measure([&] {
        for (const QString &ip : list)
            answered += probe->ping_ip(ip) == QLatin1String("ok");
        return true;
    });

    std::printf("%-32s %10s %10s %12s %8s\n", "", "wall ms", "CPU ms", "wall µs/addr",
                "vs check");
    auto row = [&](const char *what, const Cost &cost) {
        if (cost.wallUs < 0) {
            std::printf("%-32s %10s\n", what, "n/a");
            return;
        }
        std::printf("%-32s %10.1f %10.1f %12.1f %7.2fx\n", what, cost.wallUs / 1000.0,
                    cost.cpuUs / 1000.0, cost.wallUs / n, check.wallUs / cost.wallUs);
    };
    row("sentello check (actu, window)", check);
    row("same probes, bare loop", bare);
    std::printf("  check overhead: %.1f µs per address; bare loop: %d of %d answered; "
                "boxes shown: %d\n",
                (check.wallUs - bare.wallUs) / n, answered, n, bench.boxes.shown);

    const QString fping = QStandardPaths::findExecutable(QStringLiteral("fping"));
    if (fping.isEmpty()) {
        std::printf("fping is not installed: no comparison\n");
        return;
    }
    const QStringList common{QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("0"),
                             QStringLiteral("-t"), QStringLiteral("2000")};
    int code = 0;
    row("fping -i 1", runTimed(fping, QStringList(common) << QStringLiteral("-i")
                                                          << QStringLiteral("1") << list, &code));
    if (code != 0)
        std::printf("  (fping -i 1 exited with %d: not every address answered)\n", code);
    row("fping (default pacing)", runTimed(fping, QStringList(common) << list, &code));
    if (code != 0)
        std::printf("  (fping exited with %d: not every address answered)\n", code);
}

}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();

    overhead();
    const qsizetype realAt = args.indexOf(QStringLiteral("--real"));
    if (realAt >= 0)
        real(qBound(1, args.value(realAt + 1, QStringLiteral("200")).toInt(), 32768));
    return 0;
}
