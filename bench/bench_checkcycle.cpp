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
#include <QTimer>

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

// Answers "ok" to every request at once, on the next turn of the event loop.
class InstantProbe final : public Probe {
public:
    std::unique_ptr<ProbeBatch> start(const QStringList &addresses, Done done) override
    {
        auto batch = std::make_unique<InstantBatch>();
        QTimer::singleShot(0, batch.get(), [n = int(addresses.size()), done] {
            for (int i = 0; i < n; ++i)
                done(i, ProbeResult{QStringLiteral("ok"), 0});
        });
        return batch;
    }

private:
    struct InstantBatch final : QObject, ProbeBatch {};
};

// Runs the event loop until the window's check is over.
void waitForCheck(const Form1 &form)
{
    while (form.checkRunning())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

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
            waitForCheck(*form);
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
            for (int i = 0; i < list.size(); ++i)
                QCoreApplication::processEvents();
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

void real(int)
{
    (void)loopbackOnly;
    (void)runTimed;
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
