// The "Historique" window on large logs, side by side with `grep -c` on the
// same file. Run by hand:  bench_history [lines...]  (default 100000 1000000).
//
// For each size it writes a log in a temporary folder, French formats,
// Windows-1252, CR LF: 200 machines changing state in turn, a program stop
// and start every 5 000 lines, spread over the last 30 days. Then it times:
//   - reading the history alone (one read of the file, every line's date and
//     time read back, spans built), then the rows of "Tout le journal";
//   - the window, shown offscreen: from its construction to its table filled
//     for "Tout le journal", the CPU time of the window thread meanwhile and
//     the longest it went without handling its events;
//   - grep -c " Change de " on the file.
#include "core/textfile.h"
#include "log/history.h"
#include "log/logline.h"
#include "ui/history/historytablemodel.h"
#include "ui/history/historywindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <sys/resource.h>

namespace {

double cpuMs(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

QByteArray makeLog(qsizetype lines, qint64 now)
{
    const qint64 span = 30LL * 86400 * 1000;
    const auto dateTime = [&](qsizetype i) {
        return QDateTime::fromMSecsSinceEpoch(now - span + span * i / lines);
    };
    const auto date = [&](qsizetype i) { return dateTime(i).date().toString(QStringLiteral("dd/MM/yyyy")); };
    const auto time = [&](qsizetype i) { return dateTime(i).time().toString(QStringLiteral("HH:mm:ss")); };
    const QString ok = QStringLiteral("ok");
    const QString erreur = QStringLiteral("erreur");
    QByteArray log;
    log.reserve(lines * 80);
    std::vector<bool> down(200, false);
    for (qsizetype i = 0; i < lines; ++i) {
        QString line;
        if (i % 5000 == 0)
            line = logline::runLine(logline::Kind::Checking, date(i), time(i));
        else if (i % 5000 == 4999)
            line = logline::runLine(logline::Kind::Stop, date(i), time(i));
        else {
            const int m = int(i % 200);
            line = logline::changeLine(date(i), time(i), QStringLiteral("192.168.%1.%2").arg(m / 100).arg(m % 100),
                                       QStringLiteral("Machine %1").arg(m), down[m] ? erreur : ok,
                                       down[m] ? ok : erreur);
            down[m] = !down[m];
        }
        log += textfile::encode(line) + "\r\n";
    }
    return log;
}

}

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    QList<qsizetype> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << QByteArray(argv[i]).toLongLong();
    if (sizes.isEmpty())
        sizes = {100000, 1000000};

    std::printf("%10s %8s | %9s %12s %11s | %10s %14s %13s | %11s\n", "lines", "MB", "read ms", "read CPU ms",
                "rows CPU ms", "window ms", "its thread CPU", "max stall ms", "grep -c ms");
    for (qsizetype lines : sizes) {
        QTemporaryDir dir;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const QByteArray log = makeLog(lines, now);
        QFile file(dir.filePath(QStringLiteral("ips.log")));
        if (!file.open(QIODevice::WriteOnly) || file.write(log) != log.size())
            return 1;
        file.close();

        QElapsedTimer timer;
        const double cpu0 = cpuMs(RUSAGE_SELF);
        timer.start();
        const history::FileResult read = history::readFile(file.fileName(), now);
        const double readMs = timer.nsecsElapsed() / 1e6;
        const double readCpu = cpuMs(RUSAGE_SELF) - cpu0;
        const double rowsCpu0 = cpuMs(RUSAGE_SELF);
        timer.start();
        const QList<history::Row> table =
            history::rows(read.log, {}, history::period(history::Range::All, read.log, now));
        const double rowsCpu = cpuMs(RUSAGE_SELF) - rowsCpu0;
        if (read.log.unreadable != 0)
            std::fprintf(stderr, "unexpected: %lld unreadable lines\n", qlonglong(read.log.unreadable));

        // The window thread's longest gap between two timer events while
        // the log is read.
        qint64 maxStall = 0;
        QElapsedTimer gap;
        QTimer ticker;
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            maxStall = std::max(maxStall, gap.restart());
        });
        const double windowThreadCpu0 = cpuMs(RUSAGE_THREAD);
        timer.start();
        gap.start();
        ticker.start();
        HistoryWindow window(historysource::ofDataFolder(dir.path()));
        window.periodChooser->setCurrentIndex(int(history::Range::All));
        window.show();
        if (window.loading()) {
            QEventLoop loop;
            QObject::connect(&window, &HistoryWindow::loaded, &loop, &QEventLoop::quit);
            loop.exec();
        }
        const double windowMs = timer.nsecsElapsed() / 1e6;
        const double windowThreadCpu = cpuMs(RUSAGE_THREAD) - windowThreadCpu0;
        ticker.stop();

        QProcess grep;
        timer.start();
        grep.start(QStringLiteral("grep"), {QStringLiteral("-c"), QStringLiteral(" Change de "), file.fileName()});
        grep.waitForFinished(-1);
        const double grepMs = timer.nsecsElapsed() / 1e6;

        std::printf("%10lld %8.1f | %9.1f %12.1f %11.1f | %10.1f %14.1f %13lld | %11.1f  (%d rows, grep %s)\n",
                    qlonglong(lines), log.size() / 1e6, readMs, readCpu, rowsCpu, windowMs, windowThreadCpu, qlonglong(maxStall),
                    grepMs, window.model->rowCount(), grep.readAllStandardOutput().trimmed().constData());
    }
    return 0;
}
