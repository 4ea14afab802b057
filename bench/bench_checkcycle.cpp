// The check cycle's own cost, and real checks side by side with fping. Run
// by hand:
//   bench_checkcycle                 overhead only (offscreen, nothing sent)
//   bench_checkcycle --real [S [N]]  also the real checks (S silent of N,
//                                    default 200 of 254)
//   bench_checkcycle --real6 [S [N]] the same over IPv6 (N up to 254)
// The --real part sends ICMP echo only to 127.0.0.0/16 (answering), and to
// 198.51.100.0/24 (N up to 254) or 127.128.0.0/16 (larger N) routed to a tun
// device nobody reads (silent); --real6 to 2001:db8:a::/64 (local to the
// loopback, answering) and 2001:db8:1::/64 (routed to that tun, silent),
// beside `fping -6`. Both refuse to run where any other network
// interface exists: run it through bench/checkcycle_bench.sh, which builds
// that network namespace.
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
//   - events only: a bare loop handing control to the window system once
//     per machine, for scale.
// Then the check's batch alone beside the bare probe, every machine "ok"
// and answering: the cost of looking whether any must be asked again.
// Real: the window checks, with the system probe, (1) 254 addresses of
// which S (default 200) are silent, beside `fping -q -r0 -t2000` on the
// same addresses, with its default pace and with -i 1; (2) 1 000 loopback
// addresses beside the same with -i 1. With N other than 254: N addresses
// of which S are silent, beside fping -i 1 only (its default pace of 10 ms
// would take minutes).
// Wall and CPU time (fping's CPU is its own process's; sentello's is the
// window process's, plus sentello-icmp's when it sends), the same check
// again once every machine's state is known (silent machines in erreur: no
// second request goes out), the first check in a window never shown
// (nothing painted), the ratio of the first check's wall time to the mean
// of fping run just before and just after it, and the longest wait of the
// window thread between two turns of its event loop during the check. On a
// machine shared with other work the wall times vary; CPU times less.
// The window here is shown on the offscreen platform, in this process: it
// paints, but no X server takes its frames. bench/checkcycle_bench.sh's
// window mode times the installed program in a real X window instead.
#include "bench/checkbench.h"
#include "check/checkbatch.h"
#include "icmp/probe.h"
#include "icmp/unix_probe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

using namespace checkbench;

namespace {

// Answers "ok" to every request at once, on the next turn of the event loop.
class InstantProbe final : public Probe {
public:
    std::unique_ptr<ProbeBatch> start(const QStringList &addresses, Done done) override
    {
        auto batch = std::make_unique<InstantBatch>();
        QTimer::singleShot(0, batch.get(), [n = int(addresses.size()), done] {
            for (int i = 0; i < n; ++i)
                done(i, monitor::upAfter(0));
        });
        return batch;
    }

private:
    struct InstantBatch final : QObject, ProbeBatch {};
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

// What asking again costs when nobody needs it: the same instant answers
// taken straight from the probe, and through the check's batch with every
// machine "ok" before (each result is looked at, none is asked again).
void batchOverhead()
{
    std::printf("\nThe check's batch over the probe, instant probe, no machine asked again "
                "(µs per machine)\n");
    std::printf("%9s %12s %12s\n", "machines", "probe", "check batch");
    InstantProbe probe;
    for (const int n : {1000, 32768}) {
        const QStringList list = addresses(QStringLiteral("10.1"), n);
        const QList<monitor::State> states(n, monitor::State::Up);
        auto run = [&](bool throughBatch) {
            int got = 0;
            const Probe::Done done = [&got](int, const ProbeResult &) { ++got; };
            return measure([&] {
                const std::unique_ptr<ProbeBatch> batch =
                    throughBatch ? std::unique_ptr<ProbeBatch>(CheckBatch::start(probe, list, states, done))
                                 : probe.start(list, done);
                while (got < n)
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
                return true;
            });
        };
        run(false);   // warm-up
        const Cost direct = run(false);
        const Cost batch = run(true);
        std::printf("%9d %12.3f %12.3f\n", n, direct.wallUs / n, batch.wallUs / n);
    }
}

// The CPU time of a process so far, from its scheduler statistics (in
// nanoseconds, where /proc/PID/stat counts ticks of 10 ms); -1 when it
// cannot be read.
double processCpuUs(pid_t pid)
{
    if (pid <= 0)
        return -1;
    QFile file(QStringLiteral("/proc/%1/schedstat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const double ns = file.readLine().split(' ').value(0).toDouble(&ok);
    return ok ? ns / 1000.0 : -1;
}

// The helper's process, when the probe sends through sentello-icmp.
pid_t helperPid(const Probe &probe)
{
    const auto *unixProbe = dynamic_cast<const UnixProbe *>(&probe);
    return unixProbe ? unixProbe->helperPid() : -1;
}

// A window check, with the CPU time sentello-icmp spent meanwhile (-1 when
// there is no helper, or it was started again in between, or its /proc
// entry is closed to this user).
struct CheckCost {
    Cost window;
    bool helper = false;
    double helperCpuUs = -1;
    bool cpuKnown() const { return !helper || helperCpuUs >= 0; }
    double cpuUs() const { return window.cpuUs + std::max(0.0, helperCpuUs); }
};

CheckCost checkWithHelper(Bench &bench, const Probe &probe)
{
    const pid_t pid = helperPid(probe);
    const double before = processCpuUs(pid);
    CheckCost cost;
    cost.helper = pid > 0;
    cost.window = bench.check();
    const double after = helperPid(probe) == pid ? processCpuUs(pid) : -1;
    if (before >= 0 && after >= 0)
        cost.helperCpuUs = after - before;
    return cost;
}

void printCheck(const char *name, const CheckCost &cost)
{
    std::printf("%-34s %10.1f %10.1f", name, cost.window.wallUs / 1000.0,
                cost.window.cpuUs / 1000.0);
    if (cost.helperCpuUs >= 0)
        std::printf(" %10.1f\n", cost.helperCpuUs / 1000.0);
    else
        std::printf(" %10s\n", "-");
}

// fping on the list, timed with its CPU time; nothing when it is not
// installed or did not run.
struct Peer {
    QString name;
    Cost cost;
    int exitCode = 0;
};

std::optional<Peer> runFping(const QStringList &list, const QStringList &fpingExtra)
{
    const QString fping = QStandardPaths::findExecutable(QStringLiteral("fping"));
    if (fping.isEmpty())
        return std::nullopt;
    QStringList arguments{QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("0"),
                          QStringLiteral("-t"), QStringLiteral("2000")};
    arguments << fpingExtra << list;
    Peer peer;
    peer.name = QStringLiteral("fping -q -r0 -t2000 ") + fpingExtra.join(u' ');
    peer.cost = runTimed(fping, arguments, &peer.exitCode);
    if (peer.cost.wallUs < 0)
        return std::nullopt;
    return peer;
}

void printPeer(const char *when, const Peer &peer)
{
    const QByteArray name = (peer.name + QLatin1String(when)).toUtf8();
    std::printf("%-34s %10.1f %10.1f\n", name.constData(), peer.cost.wallUs / 1000.0,
                peer.cost.cpuUs / 1000.0);
}

void compare(Probe &probe, const char *title, const QStringList &list,
             const QStringList &fpingExtra)
{
    const int n = int(list.size());
    std::printf("\n%s: %d addresses\n", title, n);
    Bench bench(probe, list.mid(0, 2));
    bench.setMachines(list);
    // fping just before and just after the first check, which is set beside
    // the mean of the two: the machine's load and state change over a run
    // of several checks, and a peer timed once at its end would see another
    // machine than the check it is compared with.
    const std::optional<Peer> before = runFping(list, fpingExtra);
    const CheckCost check = checkWithHelper(bench, probe);
    const std::optional<Peer> after = runFping(list, fpingExtra);
    // Again with the window thread watched: the watch wakes it every
    // millisecond, which would weigh on the figures above.
    GapWatch gaps;
    gaps.start();
    bench.check();
    const double longestGap = gaps.stop();
    // The steady state: every machine's state is known and none changes,
    // so none is asked a second time.
    const CheckCost steady = checkWithHelper(bench, probe);
    int answered = 0;
    for (const t_machine &machine : std::as_const(bench.m.tab_ip))
        answered += machine.etat == QLatin1String("ok");
    // The first check again in a window never shown: what is left once
    // nothing is painted is the probe's and the check's own work.
    Bench hiddenBench(probe, list.mid(0, 2), false);
    hiddenBench.setMachines(list);
    const CheckCost hidden = checkWithHelper(hiddenBench, probe);

    std::printf("%-34s %10s %10s %10s %10s %10s\n", "", "wall ms", "CPU ms", "helper CPU",
                "vs fping", "CPU vs");
    if (before)
        printPeer(" (before)", *before);
    printCheck("sentello check (actu, window)", check);
    if (after)
        printPeer(" (after)", *after);
    printCheck("  again, states known, no change", steady);
    printCheck("  first check, window hidden", hidden);
    std::printf("  answered: %d of %d; boxes shown: %d; longest gap on the window thread "
                "(a second check, watched): %.1f ms\n",
                answered, n, bench.boxes.shown, longestGap);
    if (!before || !after) {
        std::printf("fping is not installed or did not run: no comparison\n");
        return;
    }
    const Cost peer{(before->cost.wallUs + after->cost.wallUs) / 2,
                    (before->cost.cpuUs + after->cost.cpuUs) / 2};
    std::printf("%-34s %10.1f %10.1f %10s %9.2fx", qPrintable(before->name + QLatin1String(" (mean)")),
                peer.wallUs / 1000.0, peer.cpuUs / 1000.0, "", check.window.wallUs / peer.wallUs);
    if (check.cpuKnown())
        std::printf(" %9.2fx\n", check.cpuUs() / peer.cpuUs);
    else
        std::printf(" %10s\n", "-");
    std::printf("  (\"vs fping\": sentello's first check over the mean of fping just before "
                "and after it, wall time; \"CPU vs\": the same for CPU time, window and helper "
                "together; fping exit status %d)\n",
                after->exitCode);
    if (!check.cpuKnown())
        std::printf("  (sentello-icmp's CPU time could not be read: its /proc entry is closed "
                    "to this user)\n");
}

// `total` addresses of which `silentCount` are silent, spread through the
// list as they would be in an administrator's list, not gathered at its
// end; `address(silent, number)` names the number-th of each kind.
QStringList spread(int total, int silentCount, const std::function<QString(bool, int)> &address)
{
    QStringList list;
    int silent = 0, answering = 0;
    for (int i = 0; i < total; ++i) {
        const bool isSilent = (qint64(i) * silentCount) / total
            != (qint64(i + 1) * silentCount) / total;
        int &number = isSilent ? silent : answering;
        list << address(isSilent, number++);
    }
    return list;
}

// Up to 254: answering ones on 127.0.0.0/24, silent ones in
// 198.51.100.0/24; more: answering ones in 127.0.0.0/16, silent ones in
// 127.128.0.0/16 (250 addresses per third byte, as `addresses` counts).
QStringList mixed(int total, int silentCount)
{
    if (total <= 254)
        return spread(total, silentCount, [](bool silent, int number) {
            return (silent ? QStringLiteral("198.51.100.%1") : QStringLiteral("127.0.0.%1")).arg(number + 1);
        });
    return spread(total, silentCount, [](bool silent, int number) {
        return (silent ? QStringLiteral("127.128.%1.%2") : QStringLiteral("127.0.%1.%2"))
            .arg(number / 250)
            .arg(number % 250 + 1);
    });
}

// The IPv6 list: answering ones in 2001:db8:a::/64, silent ones in
// 2001:db8:1::/64.
QStringList mixed6(int total, int silentCount)
{
    return spread(total, silentCount, [](bool silent, int number) {
        return (silent ? QStringLiteral("2001:db8:1::%1") : QStringLiteral("2001:db8:a::%1")).arg(number + 1, 0, 16);
    });
}

void real(int silentCount, int total, bool ipv6)
{
    if (!loopbackOnly()) {
        std::printf("\nThe real part runs only where loopback and the unread silent0 are the "
                    "only interfaces: use bench/checkcycle_bench.sh (a network namespace of its "
                    "own).\n");
        return;
    }
    const std::unique_ptr<Probe> probe = makeSystemProbe();
    if (const auto *unixProbe = dynamic_cast<const UnixProbe *>(probe.get()))
        std::printf("\nProbe means: %s\n",
                    unixProbe->means() ? qPrintable(UnixProbe::name(*unixProbe->means())) : "none");
    if (ipv6) {
        const QByteArray title = QStringLiteral("Real ICMPv6, %1 silent of %2 addresses, fping -6 at "
                                                "its fastest pace").arg(silentCount).arg(total).toUtf8();
        compare(*probe, title.constData(), mixed6(total, silentCount),
                {QStringLiteral("-6"), QStringLiteral("-i"), QStringLiteral("1")});
        return;
    }
    if (total != 254) {
        const QByteArray title = QStringLiteral("Real ICMP, %1 silent of %2 addresses, fping at "
                                                "its fastest pace").arg(silentCount).arg(total).toUtf8();
        compare(*probe, title.constData(), mixed(total, silentCount),
                {QStringLiteral("-i"), QStringLiteral("1")});
        return;
    }
    const QStringList list = mixed(254, silentCount);
    compare(*probe, "Real ICMP, mixed /24", list, {});
    compare(*probe, "Real ICMP, mixed /24, fping at its fastest pace", list,
            {QStringLiteral("-i"), QStringLiteral("1")});
    compare(*probe, "Real ICMP, loopback only", addresses(QStringLiteral("127.0"), 1000),
            {QStringLiteral("-i"), QStringLiteral("1")});
}

}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();

    overhead();
    batchOverhead();
    const bool ipv6 = args.contains(QStringLiteral("--real6"));
    const qsizetype realAt = args.indexOf(ipv6 ? QStringLiteral("--real6") : QStringLiteral("--real"));
    if (realAt < 0)
        return 0;
    const int total = args.value(realAt + 2, QStringLiteral("254")).toInt();
    const int silent = args.value(realAt + 1, QStringLiteral("200")).toInt();
    // Room for the addresses: 254 in the small list, and 250 per third byte
    // in the two /16 of the large one.
    const bool fits = total >= 1 && silent >= 0 && silent <= total
        && (total <= 254 || (!ipv6 && total - silent <= 128 * 250 && silent <= 256 * 250));
    if (!fits) {
        std::fprintf(stderr, "--real S N: S silent of N addresses; up to 254, or up to 32 000 "
                             "answering and 64 000 silent\n");
        return 2;
    }
    real(silent, total, ipv6);
    return 0;
}
