// The store of check results. Run by hand:
//   bench_store [folder] [days] [minutes...] [--keep]
// (default: a temporary folder under /dev/shm when there is one, so that
// a year of commits is not a year of disk flushes; the figures that depend
// on the disk, the write of one check, are taken in the folder given;
// days: 365; minutes: the intervals of the long stores, 3 by default, e.g.
// "3 1"; --keep leaves the long stores in place, for the next):
//   bench_store --read DATAFOLDER [--sqlite]
// times the window's periods on a store already written (a store of an
// older schema is brought up to date first, and that is timed too), and
// with --sqlite the peer beside each.
//
//   1. One check of 32 768 machines handed to the recorder, as the runner
//      does at the end of a check: the window thread's part (the hand-over)
//      and its longest wait for events meanwhile; the write on the store's
//      thread, wall and CPU; a first check (the machines named for the
//      first time) and the next ones.
//   2. 1 000 machines checked every 3 minutes for 30 days, written through
//      the writer (write, then fold) with the clock moved on each time; then
//      the "Historique" window shown offscreen on "7 jours" and "30 jours", from its
//      construction to its table filled, beside sqlite3 totalling every
//      machine's availability over the same 30 days from the same results
//      laid out one row per result (a copy of the file).
//   3. The same for a year (or the days given), once per interval: the
//      file's size, and the window on each period, "24 heures" to "Tout le
//      journal", each beside sqlite3 totalling the same period's
//      availability from a row per result.
#include "check/tablecheckrunner.h"
#include "store/checkrecorder.h"
#include "store/resultcodec.h"
#include "store/resultstore.h"
#include "store/storefile.h"
#include "store/storewriter.h"
#include "ui/history/historytablemodel.h"
#include "ui/history/historywindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <sys/resource.h>

namespace {

constexpr qint64 minute = 60 * 1000;
constexpr qint64 day = 24 * 60 * minute;

double cpuMs(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

class NoProbe final : public Probe {
public:
    std::unique_ptr<ProbeBatch> start(const QStringList &, Done) override { return nullptr; }
};

QString machineIp(int i)
{
    return QStringLiteral("10.%1.%2.%3").arg(i >> 16 & 255).arg(i >> 8 & 255).arg(i & 255);
}

// Round trips of a few ms on a LAN to some 60 ms far away, with jitter;
// about one echo in 200 lost, and one machine down an hour a day.
CheckReport report(int machines, qint64 time, QRandomGenerator &random)
{
    // The names are the table's, the same at every check.
    static QList<CheckReport::Machine> names;
    for (int i = int(names.size()); i < machines; ++i)
        names.append({i, machineIp(i), QStringLiteral("Machine %1").arg(i), {}});
    CheckReport r;
    r.machines.reserve(machines);
    for (int i = 0; i < machines; ++i) {
        CheckReport::Machine m = names.at(i);
        const quint32 base = 1 + quint32(i % 60);
        const bool down = (i == 7 && (time / (60 * minute)) % 24 == 3) || random.bounded(200) == 0;
        m.result = down ? monitor::down() : monitor::upAfter((base + random.bounded(base / 4 + 2)) * 1000);
        r.machines.append(m);
    }
    return r;
}

struct Fill {
    double wallS = 0;
    double cpuS = 0;
    int checks = 0;
};

Fill fill(const QString &folder, int machines, qint64 from, qint64 to, qint64 interval = 3 * minute)
{
    QRandomGenerator random(42);
    StoreWriter writer;
    QObject::connect(&writer, &StoreWriter::failed, [](const StoreError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
    });
    Fill out;
    QElapsedTimer timer;
    timer.start();
    const double cpu0 = cpuMs(RUSAGE_SELF);
    for (qint64 t = from; t < to; t += interval, ++out.checks)
        writer.write(folder, t, report(machines, t, random));
    out.wallS = timer.nsecsElapsed() / 1e9;
    out.cpuS = (cpuMs(RUSAGE_SELF) - cpu0) / 1e3;
    return out;
}

qint64 folderBytes(const QString &folder)
{
    return QFileInfo(storefile::path(folder)).size()
        + QFileInfo(storefile::path(folder) + QStringLiteral("-wal")).size();
}

// The same results laid out one row per machine and check (and per
// machine and hour), in a copy of the file, for sqlite3 to total on its own.
QString flatCopy(const QString &folder, const QString &copy)
{
    QFile::copy(storefile::path(folder), copy);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("flat"));
        db.setDatabaseName(copy);
        db.open();
        QSqlQuery q(db);
        q.exec(QStringLiteral("PRAGMA journal_mode=OFF"));
        q.exec(QStringLiteral("CREATE TABLE flat(time INTEGER, machine INTEGER, state INTEGER, rtt INTEGER)"));
        q.exec(QStringLiteral("CREATE TABLE flat_hours(hour INTEGER, machine INTEGER, checks INTEGER, answered INTEGER)"));
        db.transaction();
        QSqlQuery rows(db);
        rows.setForwardOnly(true);
        rows.exec(QStringLiteral("SELECT c.time, r.machines, c.results FROM checks c JOIN rosters r ON r.id = c.roster"));
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral("INSERT INTO flat VALUES(?, ?, ?, ?)"));
        while (rows.next()) {
            const QList<qint64> ids = resultcodec::unpackIds(rows.value(1).toByteArray());
            const QList<resultcodec::Result> results = resultcodec::unpackResults(rows.value(2).toByteArray());
            for (qsizetype i = 0; i < qMin(ids.size(), results.size()); ++i) {
                insert.bindValue(0, rows.value(0));
                insert.bindValue(1, ids.at(i));
                insert.bindValue(2, int(results.at(i).state));
                insert.bindValue(3, results.at(i).rttMs);
                insert.exec();
            }
        }
        QSqlQuery hours(db);
        hours.setForwardOnly(true);
        hours.exec(QStringLiteral("SELECT hour, figures FROM hours"));
        insert.prepare(QStringLiteral("INSERT INTO flat_hours VALUES(?, ?, ?, ?)"));
        while (hours.next())
            for (const resultcodec::HourFigures &f : resultcodec::unpackHours(hours.value(1).toByteArray())) {
                insert.bindValue(0, hours.value(0));
                insert.bindValue(1, f.machine);
                insert.bindValue(2, f.checks);
                insert.bindValue(3, f.answered);
                insert.exec();
            }
        rows.finish();
        hours.finish();
        db.commit();
        q.exec(QStringLiteral("DROP TABLE checks"));
        q.exec(QStringLiteral("DROP TABLE hours"));
        q.exec(QStringLiteral("VACUUM"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("flat"));
    return copy;
}

// The "Historique" window on the folder and period, offscreen: from its
// construction to its table settled, then a machine chosen to its round
// trips drawn.
void showHistory(const QString &folder, history::Range range)
{
    QElapsedTimer timer;
    const double threadCpu0 = cpuMs(RUSAGE_THREAD);
    timer.start();
    HistoryWindow window(historysource::ofDataFolder(folder));
    window.periodChooser->setCurrentIndex(int(range));
    window.show();
    while (window.loading()) {
        QEventLoop loop;
        QObject::connect(&window, &HistoryWindow::loaded, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const double windowMs = timer.nsecsElapsed() / 1e6;
    const double threadCpu = cpuMs(RUSAGE_THREAD) - threadCpu0;
    std::printf("  history window on \"%s\" to a settled table: %.0f ms (window thread CPU %.0f ms), %d rows, %s\n",
                qPrintable(window.periodChooser->currentText()), windowMs, threadCpu, window.model->rowCount(),
                qPrintable(window.sourceLabel->text()));
    timer.start();
    window.table->selectRow(7);
    while (window.latencyLoading()) {
        QEventLoop loop;
        QObject::connect(&window, &HistoryWindow::latencyLoaded, &loop, &QEventLoop::quit);
        loop.exec();
    }
    std::printf("  a machine chosen to its round trips drawn: %.0f ms (%s)\n", timer.nsecsElapsed() / 1e6,
                qPrintable(window.latencyLabel->text()));
}

void oneCheck(const QString &folder)
{
    Module1 m;
    m.chemin = folder;
    NoProbe probe;
    SystemClock clock;
    TableCheckRunner runner(m, probe, clock);
    CheckRecorder recorder(runner, m);
    QRandomGenerator random(7);
    std::printf("One check of 32 768 machines (%s)\n", qPrintable(folder));
    std::printf("  %-12s %18s %18s %12s %14s\n", "", "window thread ms", "longest wait ms", "write ms",
                "write CPU ms");
    for (int round = 0; round < 4; ++round) {
        const CheckReport r = report(32768, QDateTime::currentMSecsSinceEpoch(), random);
        qint64 longest = 0;
        QElapsedTimer gap;
        QTimer ticker;
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] { longest = std::max(longest, gap.restart()); });
        const double cpu0 = cpuMs(RUSAGE_SELF);
        const double threadCpu0 = cpuMs(RUSAGE_THREAD);
        QEventLoop loop;
        QObject::connect(&recorder, &CheckRecorder::settled, &loop, &QEventLoop::quit);
        gap.start();
        ticker.start();
        QElapsedTimer handOver;
        handOver.start();
        emit runner.completed(r);
        const double handOverMs = handOver.nsecsElapsed() / 1e6;
        loop.exec();
        ticker.stop();
        const double writeCpu = cpuMs(RUSAGE_SELF) - cpu0 - (cpuMs(RUSAGE_THREAD) - threadCpu0);
        std::printf("  %-12s %18.2f %18lld %12.1f %14.1f\n", round == 0 ? "first" : "next", handOverMs,
                    qlonglong(longest), recorder.lastWriteUs() / 1e3, writeCpu);
    }
}


// sqlite3 totalling every machine's availability since `since` from the
// flat copy: the query a row-per-result store would run.
double sqliteTotal(const QString &flat, qint64 since)
{
    const QString query = QStringLiteral(
        "SELECT count(*), sum(up * 1.0 / n) FROM ("
        " SELECT machine, sum(up) AS up, sum(n) AS n FROM ("
        "  SELECT machine, sum(state = 1) AS up, count(*) AS n FROM flat WHERE time >= %1 GROUP BY machine"
        "  UNION ALL"
        "  SELECT machine, sum(answered), sum(checks) FROM flat_hours WHERE hour >= %2 GROUP BY machine)"
        " GROUP BY machine);")
        .arg(since)
        .arg(since / ResultStore::hourMs);
    QProcess sqlite;
    QElapsedTimer timer;
    timer.start();
    sqlite.start(QStringLiteral("sqlite3"), {flat, query});
    sqlite.waitForFinished(-1);
    const double ms = timer.nsecsElapsed() / 1e6;
    std::printf("  sqlite3, the same period's availability from a row per result: %.0f ms (%s)\n", ms,
                sqlite.readAllStandardOutput().simplified().constData());
    return ms;
}

// What a long store holds, by kind of row.
void describe(const QString &folder)
{
    ResultStore store(folder);
    if (store.open(true))
        return;
    QSqlQuery q(store.database());
    if (q.exec(QStringLiteral("SELECT (SELECT count(*) FROM checks), (SELECT avg(length(results)) FROM checks), "
                              "(SELECT count(*) FROM hours), (SELECT avg(length(figures)) FROM hours), "
                              "(SELECT avg(length(states)) FROM hours)"))
        && q.next())
        std::printf("  %d checks whole (%.0f bytes each), %d hours folded (%.0f bytes of round trips, "
                    "%.0f bytes of states each)\n",
                    q.value(0).toInt(), q.value(1).toDouble(), q.value(2).toInt(), q.value(3).toDouble(),
                    q.value(4).toDouble());
}

// Every period of the window on a long store, each beside sqlite3 on the
// same period (the window's: up to the time it is shown).
// flatPath empty: the window alone.
void periods(const QString &folder, const QString &flatPath)
{
    const QString flat = flatPath.isEmpty() ? QString() : flatCopy(folder, flatPath);
    if (!flat.isEmpty())
        std::printf("  (a row per result: %.0f MB)\n", QFileInfo(flat).size() / 1e6);
    for (const history::Range range :
         {history::Range::Day, history::Range::Week, history::Range::Month, history::Range::All}) {
        showHistory(folder, range);
        if (flat.isEmpty())
            continue;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        sqliteTotal(flat, range == history::Range::All ? 0 : history::period(range, history::Log(), now).from);
    }
    if (!flat.isEmpty())
        QFile::remove(flat);
}

}

int main(int argc, char *argv[])
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    QStringList args = app.arguments().mid(1);
    const bool keep = args.removeAll(QStringLiteral("--keep")) > 0;
    const bool withSqlite = args.removeAll(QStringLiteral("--sqlite")) > 0;
    if (args.size() == 2 && args.first() == QStringLiteral("--read")) {
        // A store written before: brought up to date by a writer if older.
        const QString folder = QDir(args.at(1)).absolutePath() + QLatin1Char('/');
        QElapsedTimer timer;
        timer.start();
        const double cpu0 = cpuMs(RUSAGE_SELF);
        ResultStore writer(folder);
        if (const MaybeStoreError error = writer.open()) {
            std::fprintf(stderr, "%s\n", qPrintable(error->text()));
            return 1;
        }
        writer.close();
        std::printf("%s opened by a writer (brought up to date if older) in %.1f s (CPU %.1f s), %.1f MB\n",
                    qPrintable(folder), timer.nsecsElapsed() / 1e9, (cpuMs(RUSAGE_SELF) - cpu0) / 1e3,
                    folderBytes(folder) / 1e6);
        describe(folder);
        QTemporaryDir scratch(QDir(folder).absoluteFilePath(QStringLiteral("../bench_store-flat-XXXXXX")));
        periods(folder, withSqlite ? scratch.path() + QStringLiteral("/flat.db") : QString());
        return 0;
    }
    const QString base = !args.isEmpty() ? args.at(0)
                         : QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm")
                                                                               : QDir::tempPath();
    QTemporaryDir dir(base + QStringLiteral("/bench_store-XXXXXX"));
    if (!dir.isValid())
        return 1;
    dir.setAutoRemove(!keep);
    QDir(dir.path()).mkdir(QStringLiteral("one"));
    QDir(dir.path()).mkdir(QStringLiteral("month"));
    const QString one = dir.path() + QStringLiteral("/one/");
    const QString month = dir.path() + QStringLiteral("/month/");

    oneCheck(one);

    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const Fill filled = fill(month, 1000, now - 30 * day, now);
    std::printf("\n30 days, 1 000 machines: %d checks written in %.1f s (CPU %.1f s), %.1f MB\n", filled.checks,
                filled.wallS, filled.cpuS, folderBytes(month) / 1e6);
    {
        showHistory(month, history::Range::Week);
        showHistory(month, history::Range::Month);
        const QString flat = flatCopy(month, dir.path() + QStringLiteral("/flat.db"));
        std::printf("  (a row per result: %.0f MB)\n", QFileInfo(flat).size() / 1e6);
        sqliteTotal(flat, now - 30 * day);
        QFile::remove(flat);
    }

    const int days = args.size() > 1 ? args.at(1).toInt() : 365;
    QList<int> intervals;
    for (qsizetype i = 2; i < args.size(); ++i)
        intervals.append(args.at(i).toInt());
    if (intervals.isEmpty())
        intervals.append(3);
    for (const int interval : std::as_const(intervals)) {
        const QString year = dir.path() + QStringLiteral("/days%1-every%2min/").arg(days).arg(interval);
        QDir().mkpath(year);
        const Fill yearFill = fill(year, 1000, now - days * day, now, interval * minute);
        std::printf("\n%d days, 1 000 machines every %d min: %d checks written in %.1f s (CPU %.1f s), %.1f MB\n",
                    days, interval, yearFill.checks, yearFill.wallS, yearFill.cpuS, folderBytes(year) / 1e6);
        describe(year);
        periods(year, dir.path() + QStringLiteral("/flat.db"));
        if (keep)
            std::printf("  kept: %s\n", qPrintable(year));
    }
    double load[3] = {};
    if (getloadavg(load, 3) == 3)
        std::printf("load average at the end: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    return 0;
}
