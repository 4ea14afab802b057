// "Analyser" on large logs, side by side with `grep -c` for the two endings on
// the same file. Run by hand:  bench_analysis [lines...]  (default 100000 1000000).
//
// For each size it writes a log of state-change lines in a temporary folder,
// then times and measures:
//   - the analysis alone (one read of the file, split, matched);
//   - "Analyser" on the panel, shown offscreen: the analysis on its thread,
//     both list models and the first layout and paint of both lists, and the
//     longest the window thread went without turning its event loop meanwhile;
//   - what the panel still holds once "x" has closed it;
//   - grep -c "erreur<CR>$" and grep -c "ok<CR>$" on the file (two processes).
// Memory is the growth of the resident set: the peak during the step
// (VmHWM, reset through /proc/self/clear_refs) and what is still held after;
// both are approximate (the allocator may reuse pages freed before the step),
// so the bytes the analysis keeps are also counted from its own buffers.
// grep streams the file through a small buffer and keeps nothing; the
// analysis streams it too but keeps every entry's bytes (decoded only when
// shown), which makes touching freshly allocated memory part of its cost.
#include "core/clock.h"
#include "core/module1.h"
#include "icmp/probe.h"
#include "core/textfile.h"
#include "log/analysis.h"
#include "ui/analysislistmodel.h"
#include "ui/analysispanel.h"
#include "ui/boxes.h"
#include "ui/context.h"
#include "ui/twips.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QDeadlineTimer>
#include <QListView>
#include <QScrollBar>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>

namespace {

// The panel never probes; nothing is sent.
class NoProbe final : public Probe {
public:
    std::unique_ptr<ProbeBatch> start(const QStringList &, Done) override { return nullptr; }
};

qint64 statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// CPU time (user + system) of this process or of its waited-for children, in
// ms: on a machine shared with other work it varies less than the wall clock.
double cpuMs(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// CPU time of the calling thread, in ms: what the window thread itself spent,
// whatever else the machine was doing.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Makes VmHWM start again from the present resident size.
bool resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

struct Memory {
    qint64 before = 0;
    void start()
    {
        resetPeak();
        before = statusKb("VmRSS");
    }
    double peakMb() const { return (statusKb("VmHWM") - before) / 1024.0; }
    double heldMb() const { return (statusKb("VmRSS") - before) / 1024.0; }
};

// `lines` state-change lines, alternately to "erreur" and to "ok", between a
// start and a stop line, as the program writes them (Windows-1252, CR LF).
qint64 writeLog(const QString &path, qint64 lines)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return -1;
    static const char *const descs[] = {"Serveur de fichiers", "Poste comptabilit\xE9", "Imprimante",
                                        "Routeur principal", "", "Cam\xE9ra entr\xE9" "e"};
    QByteArray chunk;
    chunk += "[D\xE9marrage de Sentello le 13/12/2026 \xE0 08:00:00]\r\n";
    for (qint64 i = 0; i < lines; ++i) {
        const int seconds = int(i % 86400);
        chunk += QStringLiteral("[13/12/2026 \xE0 %1:%2:%3] IP: 192.168.%4.%5 (")
                     .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
                     .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                     .arg(seconds % 60, 2, 10, QLatin1Char('0'))
                     .arg(i / 254 % 256)
                     .arg(i % 254 + 1)
                     .toLatin1();
        chunk += descs[i % 6];
        chunk += i % 2 == 0 ? ") Change de ok \xE0 erreur\r\n" : ") Change de erreur \xE0 ok\r\n";
        if (chunk.size() > (1 << 20)) {
            file.write(chunk);
            chunk.clear();
        }
    }
    chunk += "[Arr\xEAt du programme le 13/12/2026 \xE0 18:00:00]\r\n";
    file.write(chunk);
    return file.size();
}

struct GrepRun {
    qint64 count = -1;
    double ms = 0;
    double cpu = 0;
};

GrepRun grepCount(const QByteArray &pattern, const QString &path)
{
    QProcess grep;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));   // bytes, as the analysis reads
    grep.setProcessEnvironment(env);
    const double cpuBefore = cpuMs(RUSAGE_CHILDREN);
    QElapsedTimer timer;
    timer.start();
    grep.start(QStringLiteral("grep"), {QStringLiteral("-c"), QString::fromLatin1(pattern), path});
    if (!grep.waitForFinished(-1))
        return {};
    GrepRun run;
    run.ms = timer.nsecsElapsed() / 1e6;
    run.cpu = cpuMs(RUSAGE_CHILDREN) - cpuBefore;
    run.count = grep.readAllStandardOutput().trimmed().toLongLong();
    return run;
}

void benchOne(qint64 lines)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ips.log"));
    const qint64 bytes = writeLog(path, lines);
    std::printf("\n== %lld change lines, %.1f MB ==\n", static_cast<long long>(lines), bytes / 1048576.0);

    // Reading the file alone, in one piece: the floor of any analysis.
    QElapsedTimer timer;
    double cpu = cpuMs(RUSAGE_SELF);
    timer.start();
    {
        QByteArray whole;
        (void)textfile::readAll(path, whole);
    }
    const double readMs = timer.nsecsElapsed() / 1e6;
    const double readCpu = cpuMs(RUSAGE_SELF) - cpu;

    // The analysis alone.
    Memory memory;
    memory.start();
    cpu = cpuMs(RUSAGE_SELF);
    timer.restart();
    analysis::Result result = analysis::analyse(path);
    const double analyseMs = timer.nsecsElapsed() / 1e6;
    const double analyseCpu = cpuMs(RUSAGE_SELF) - cpu;
    const double analysePeak = memory.peakMb();
    const double analyseHeld = memory.heldMb();
    const qint64 erreurs = result.erreurs.size();
    const qint64 oks = result.oks.size();
    const bool failed = bool(result.error);
    // What the analysis keeps, counted from its own buffers: the log text and
    // one offset per entry (the resident-set figures also see the allocator).
    const double keptMb = (result.entries.capacity()
                           + (result.erreurs.size() + result.oks.size()) * qsizetype(sizeof(qsizetype)))
        / 1048576.0;
    const double entriesMb = result.entries.size() / 1048576.0;
    result = {};

    // "Analyser" on the panel, to the first paint of both lists. The log is
    // read on its own thread; meanwhile a timer on the window thread ticks
    // every 5 ms, and the longest gap between two ticks is the longest the
    // window would have kept a click or a repaint waiting.
    Module1 m;
    m.chemin = dir.path() + u'/';
    NoProbe probe;
    SystemClock clock;
    RealBoxes boxes;
    Context ctx{m, probe, clock, boxes, [&dir] { return dir.path(); }};
    AnalysisPanel panel(ctx, nullptr);
    panel.resize(twips::toPixels(8200), twips::toPixels(4215));
    panel.show();
    QCoreApplication::processEvents();

    QElapsedTimer sinceTick;
    qint64 longestGapNs = 0;
    double longestBusyMs = 0;
    double cpuAtTick = threadCpuMs();
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGapNs = std::max(longestGapNs, sinceTick.nsecsElapsed());
        const double threadCpu = threadCpuMs();
        longestBusyMs = std::max(longestBusyMs, threadCpu - cpuAtTick);
        cpuAtTick = threadCpu;
        sinceTick.restart();
    });

    memory.start();
    cpu = cpuMs(RUSAGE_SELF);
    timer.restart();
    sinceTick.start();
    cpuAtTick = threadCpuMs();
    ticker.start(5);
    panel.analyse_log_Click();
    const double clickMs = timer.nsecsElapsed() / 1e6;
    while (panel.isReading())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double readyMs = timer.nsecsElapsed() / 1e6;
    QCoreApplication::processEvents();   // the lists' delayed layout
    panel.List1->viewport()->repaint();
    panel.List2->viewport()->repaint();
    const double shownMs = timer.nsecsElapsed() / 1e6;
    const double shownCpu = cpuMs(RUSAGE_SELF) - cpu;
    // The lists lay out their rows a batch per turn of the event loop, so the
    // window answers meanwhile; the scroll bars reach their end when done.
    const auto laidOut = [](const QListView *list) {
        // The bar counts rows (one step per row) once every row is placed.
        const int rows = list->model()->rowCount();
        const int rowHeight = rows ? list->visualRect(list->model()->index(0, 0)).height() : 1;
        return list->verticalScrollBar()->maximum() + list->viewport()->height() / rowHeight >= rows - 1;
    };
    QDeadlineTimer deadline(30000);
    while (!(laidOut(panel.List1) && laidOut(panel.List2)) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double laidOutMs = timer.nsecsElapsed() / 1e6;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ticker.stop();
    const double longestGapMs = longestGapNs / 1e6;
    const double panelPeak = memory.peakMb();
    const double panelHeld = memory.heldMb();
    const qint64 panelErreurs = panel.erreurs->count();
    const qint64 panelOks = panel.oks->count();

    // "x": the panel lets its lists go.
    panel.Command7_Click();
    const double closedHeld = memory.heldMb();

    // grep on the same file, one process per ending.
    const GrepRun grepErreur = grepCount("erreur\r$", path);
    const GrepRun grepOk = grepCount("ok\r$", path);
    const double grepMs = grepErreur.ms + grepOk.ms;

    const double grepCpu = grepErreur.cpu + grepOk.cpu;
    std::printf("%-32s %10s %10s %10s %10s  %s\n", "", "wall (ms)", "cpu (ms)", "peak (MB)",
                "held (MB)", "erreur/ok");
    std::printf("%-32s %10.1f %10.1f\n", "reading the file (one read)", readMs, readCpu);
    std::printf("%-32s %10.1f %10.1f %10.1f %10.1f  %lld/%lld%s\n", "analysis (read, split, match)",
                analyseMs, analyseCpu, analysePeak, analyseHeld, static_cast<long long>(erreurs),
                static_cast<long long>(oks), failed ? " ERROR" : "");
    std::printf("%-32s %10.1f\n", "Analyser: back to the window", clickMs);
    std::printf("%-32s %10.1f\n", "Analyser: lists ready", readyMs);
    std::printf("%-32s %10.1f %10.1f %10.1f %10.1f  %lld/%lld\n", "Analyser: to the first paint",
                shownMs, shownCpu, panelPeak, panelHeld, static_cast<long long>(panelErreurs),
                static_cast<long long>(panelOks));
    std::printf("%-32s %10.1f%s\n", "Analyser: every row laid out", laidOutMs,
                deadline.hasExpired() ? " (not reached)" : "");
    std::printf("%-32s %10s %10s %10s %10.1f\n", "after \"x\"", "", "", "", closedHeld);
    std::printf("%-32s %10.1f %10.1f %10s %10s  %lld/%lld\n", "grep -c, both endings", grepMs,
                grepCpu, "", "", static_cast<long long>(grepErreur.count),
                static_cast<long long>(grepOk.count));
    std::printf("kept by the analysis: %.1f MB (entries %.1f MB + %.1f MB of offsets; the log is %.1f MB)\n",
                keptMb, entriesMb, keptMb - entriesMb, bytes / 1048576.0);
    std::printf("window thread during Analyser (timer every 5 ms): longest wait %.1f ms (wall, with\n"
                "  whatever else the machine runs), longest own work between two ticks %.1f ms (CPU)\n",
                longestGapMs, longestBusyMs);
    std::printf("ratio to grep (wall / cpu): analysis %.2f / %.2f, Analyser shown %.2f / %.2f\n",
                analyseMs / grepMs, analyseCpu / grepCpu, shownMs / grepMs, shownCpu / grepCpu);
    if (erreurs != grepErreur.count || oks != grepOk.count || panelErreurs != erreurs
        || panelOks != oks)
        std::printf("COUNTS DIFFER\n");
}

}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QList<qint64> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << QByteArray(argv[i]).toLongLong();
    if (sizes.isEmpty())
        sizes = {100000, 1000000};
    for (qint64 lines : sizes)
        benchOne(lines);
    return 0;
}
