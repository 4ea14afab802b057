// The store of check results on real SQLite files in the test's folder: what
// the runner's checks leave there, the history figures read back, the fold
// into hours, an older schema brought up to date, and the faults (a damaged,
// locked, planted or full file) that must leave the checks and ips.log as
// they are.
#include "check/tablecheckrunner.h"
#include "log/history.h"
#include "store/checkrecorder.h"
#include "store/resultstore.h"
#include "store/storefile.h"
#include "store/storemetrics.h"
#include "store/storereading.h"
#include "tests/store/storefixture.h"
#include "tests/support/fakes.h"
#include "tests/support/filesystems.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QtTest>
#include <optional>

#include <csignal>
#include <sys/stat.h>

namespace {

const QString ok = QStringLiteral("ok");
const QString erreur = QStringLiteral("erreur");
constexpr qint64 minute = 60 * 1000;
constexpr qint64 day = 24 * 60 * minute;
// 13/12/2026 14:00 UTC, a whole hour.
constexpr qint64 start = 1797170400000;

using storefixture::address;

// Opens the store in `folder` as the next start does, with its look at the
// whole file; sets `count` to the checks it holds. The failure, or empty.
QString checksAfterIntegrityCheck(const QString &folder, qint64 *count)
{
    ResultStore store(folder);
    if (const MaybeStoreError error = store.open(true))
        return QStringLiteral("the store did not open: ") + error->text();
    QSqlQuery query(store.database());
    if (!query.exec(QStringLiteral("PRAGMA integrity_check")) || !query.next())
        return QStringLiteral("no integrity check");
    if (query.value(0).toString() != QStringLiteral("ok"))
        return QStringLiteral("integrity check: ") + query.value(0).toString();
    query.finish();
    if (!query.exec(QStringLiteral("SELECT count(*) FROM checks")) || !query.next())
        return QStringLiteral("no count of checks");
    *count = query.value(0).toLongLong();
    return {};
}

// A table of machines, ips.log and the store in the test's folder; checks
// run through the fake probe, at a wall clock the test moves.
struct StoreEnv : TestEnv {
    TableCheckRunner runner{m, probe, clock};
    qint64 now = start;
    CheckRecorder recorder{runner, m, [this] { return now; }};

    explicit StoreEnv(int machines)
    {
        m.chemin = dir.path() + u'/';
        load(machines);
    }
    // The table as the editor's reload leaves it: every state forgotten.
    void load(int machines)
    {
        m.effacerListe();
        for (int i = 0; i < machines; ++i)
            m.tab_ip.append({address(i), QStringLiteral("Machine %1").arg(i + 1), QString()});
    }
    // Runs one check to its end and waits until its write has settled.
    bool check()
    {
        QSignalSpy completed(&runner, &TableCheckRunner::completed);
        QSignalSpy settled(&recorder, &CheckRecorder::settled);
        if (!runner.start())
            return false;
        if (completed.isEmpty() && !completed.wait(30000))
            return false;
        return !settled.isEmpty() || settled.wait(30000);
    }
    QString db() const { return storefile::path(m.chemin); }
};

QList<history::Row> storeRows(const QString &folder, qint64 from, qint64 to, qint64 now,
                              const QList<std::pair<QString, QString>> &table)
{
    ResultStore store(folder);
    if (store.open(true))
        return {};
    const storereading::Spans spans = storereading::spans(store, from, to, now);
    return history::rows(spans.log, table, {from, to});
}

QList<std::pair<QString, QString>> tableOf(int machines)
{
    QList<std::pair<QString, QString>> table;
    for (int i = 0; i < machines; ++i)
        table.append({address(i), QStringLiteral("Machine %1").arg(i + 1)});
    return table;
}

QString sqlite3()
{
    return QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
}

// sqlite3 on the store, answering each line at once (interactive: its
// output is flushed; the lines it echoes name no result, see expect()).
void startSqlite3(QProcess &process, const QString &db)
{
    process.start(sqlite3(), {QStringLiteral("-interactive"), db});
}

// Whether sqlite3 has printed `text` so far; the queries build their
// markers with || so that the echo of a query never matches.
bool printed(QProcess &process, QByteArray &seen, const QByteArray &text)
{
    seen += process.readAllStandardOutput();
    return seen.contains(text);
}

// sqlite3 started on the store with `statements`, once it has printed `text`.
bool sqlite3Printed(QProcess &process, const QString &db, const QByteArray &statements, QByteArray &seen,
                    const QByteArray &text)
{
    startSqlite3(process, db);
    if (!process.waitForStarted())
        return false;
    process.write(statements);
    return QTest::qWaitFor([&] { return printed(process, seen, text); }, 30000);
}

// A store of `checks` checks of 1 000 machines written by the writer
// program, closed: its journal folded into the file.
bool writeStore(const QString &folder, int checks)
{
    QProcess writer;
    writer.start(QStringLiteral(STORE_WRITER), {folder, QString::number(checks)});
    return writer.waitForFinished(120000) && writer.exitStatus() == QProcess::NormalExit && writer.exitCode() == 0
        && !QFile::exists(storefile::path(folder) + QStringLiteral("-wal"));
}

// What sqlite3's own quick check says of a file, or nothing without sqlite3.
QString sqlite3QuickCheck(const QString &db)
{
    if (sqlite3().isEmpty())
        return {};
    QProcess check;
    check.start(sqlite3(), {db, QStringLiteral("PRAGMA quick_check")});
    if (!check.waitForFinished(60000))
        return QStringLiteral("sqlite3 did not end");
    return QString::fromUtf8(check.readAllStandardOutput() + check.readAllStandardError()).trimmed();
}

QByteArray checksum(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

}

class StoreTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { useFrenchLocale(); }
    void checksAreKeptAcrossAReload();
    void resultHoldsUntilTheNextCheck_data();
    void resultHoldsUntilTheNextCheck();
    void secondRequestAndRoundTripAreKept();
    void oldChecksFoldIntoHours();
    void olderSchemaIsBroughtUpToDate();
    void faultLeavesChecksAndLog_data();
    void faultLeavesChecksAndLog();
    void anotherProgramReadsAndWritesMeanwhile();
    void killedWriterLosesAtMostTheCheckUnderWay();
    void damagedPagesAreFoundAndNeverWritten();
    void removedJournalIsToldAndLosesNoCheck();
    void removedJournalIsToldByTheRecorderAndTheStoreStaysUp();
    void fullDiskIsToldOnceAndLosesNothing();
    void metricsTellTheLastWrite();
    void refusedWalIsToldOnceAndInTheMetrics();
    void rostersNoCheckRefersToAreDropped();
};

// Every check is kept: a machine silent from the first check is known down
// from there (the log alone names it only at its first change), and the
// editor's reload in between forgets the states, not the figures.
void StoreTest::checksAreKeptAcrossAReload()
{
    StoreEnv env(3);
    env.probe.results.insert(address(1), erreur);
    QVERIFY(env.check());
    env.now += 3 * minute;
    QVERIFY(env.check());
    env.load(3);
    env.probe.results.insert(address(2), erreur);
    env.now += 3 * minute;
    QVERIFY(env.check());
    env.now += 3 * minute;
    QVERIFY(env.check());

    // ips.log holds only the one change line of machine 3's answer lost
    // after the reload (the others' first results are no change).
    const QList<history::Row> rows = storeRows(env.m.chemin, start - day, start + day, env.now, tableOf(3));
    QCOMPARE(rows.size(), 3);
    QCOMPARE(history::availabilityText(rows.at(0)), QStringLiteral("100,0 %"));
    QCOMPARE(history::availabilityText(rows.at(1)), QStringLiteral("0,0 %"));
    QCOMPARE(rows.at(1).downMs, 9 * minute);
    QCOMPARE(rows.at(1).outages.size(), 1);
    QCOMPARE(rows.at(1).outages.first().from, start);
    // Up for the two checks before the reload, down from the third.
    QCOMPARE(rows.at(2).upMs, 6 * minute);
    QCOMPARE(rows.at(2).downMs, 3 * minute);
    QCOMPARE(rows.at(2).lastChange, std::optional<qint64>(start + 6 * minute));
    QCOMPARE(env.recorder.pending(), 0);
    QVERIFY(env.recorder.storeBytes() > 0);
    QVERIFY(env.recorder.lastWriteUs() >= 0);
}

// How long each result holds, read back as spans in minutes from the first
// check: until the next check, unless that comes after more than twice the
// gap before (the program was stopped), never less than 10 minutes, never
// past the clock; a first check takes the gap after its next.
void StoreTest::resultHoldsUntilTheNextCheck_data()
{
    QTest::addColumn<QString>("checks");   // minute:state, o ok, e erreur, - none
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("now");
    QTest::addColumn<QString>("spans");
    QTest::addColumn<int>("lastChange");   // -1: none
    QTest::newRow("every 3 minutes") << "0:o 3:o 6:e" << 0 << 100 << "0-6 up, 6-16 down" << 6;
    QTest::newRow("stopped, then again") << "0:o 3:o 6:o 60:e" << 0 << 500 << "0-16 up, 60-168 down" << 60;
    QTest::newRow("a single check") << "0:e" << 0 << 100 << "0-10 down" << -1;
    QTest::newRow("two checks") << "0:o 20:e" << 0 << 100 << "0-10 up, 20-60 down" << 20;
    QTest::newRow("first takes the gap after its next") << "0:e 30:o 33:o" << 0 << 100 << "0-10 down, 30-43 up" << 30;
    QTest::newRow("first held by a long gap after") << "0:e 25:o 50:o" << 0 << 200 << "0-25 down, 25-100 up" << 25;
    QTest::newRow("the clock cuts the last") << "0:o 3:o" << 0 << 5 << "0-5 up" << -1;
    QTest::newRow("a check before the period") << "0:e 3:e 6:e" << 4 << 100 << "4-16 down" << -1;
    QTest::newRow("no result holds nothing") << "0:o 3:- 6:o 9:o" << 0 << 100 << "0-3 up, 6-19 up" << 6;
}

void StoreTest::resultHoldsUntilTheNextCheck()
{
    QFETCH(QString, checks);
    QFETCH(int, from);
    QFETCH(int, now);
    QFETCH(QString, spans);
    QFETCH(int, lastChange);
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    {
        ResultStore store(folder);
        for (const QString &check : checks.split(u' ')) {
            const QStringList parts = check.split(u':');
            const resultcodec::State state = parts.at(1) == u"o" ? resultcodec::Ok
                : parts.at(1) == u"e"                           ? resultcodec::Erreur
                                                                : resultcodec::None;
            QCOMPARE(store.write(start + parts.at(0).toInt() * minute,
                                 {{address(0), QStringLiteral("A"), {state, false, 1}}}),
                     MaybeStoreError());
        }
    }
    ResultStore store(folder);
    QCOMPARE(store.open(true), MaybeStoreError());
    const storereading::Spans read = storereading::spans(store, start + from * minute, start + day,
                                                         start + now * minute);
    QCOMPARE(read.log.machines.size(), 1);
    QStringList texts;
    for (const history::Span &span : read.log.machines.first().spans)
        texts << QStringLiteral("%1-%2 %3")
                     .arg((span.from - start) / minute)
                     .arg((span.to - start) / minute)
                     .arg(span.state == history::State::Up ? u"up" : u"down");
    QCOMPARE(texts.join(QStringLiteral(", ")), spans);
    QCOMPARE(read.log.machines.first().lastChange,
             lastChange < 0 ? std::nullopt : std::optional<qint64>(start + lastChange * minute));
}

void StoreTest::secondRequestAndRoundTripAreKept()
{
    StoreEnv env(2);
    env.m.tab_ip[1].etat = ok;
    // Machine 2 answered before: its lost echo is asked again, and the
    // second answer decides.
    env.probe.nextResults.insert(address(1), {erreur, ok});
    env.probe.onProbe = [&env](const QString &) { env.clock.ticks += 7; };
    QVERIFY(env.check());
    ResultStore store(env.m.chemin);
    QCOMPARE(store.open(true), MaybeStoreError());
    const QList<storereading::Point> first = storereading::series(store, address(0), QStringLiteral("Machine 1"),
                                                                  start - day, start + day);
    const QList<storereading::Point> second = storereading::series(store, address(1), QStringLiteral("Machine 2"),
                                                                   start - day, start + day);
    QCOMPARE(first.size(), 1);
    QCOMPARE(second.size(), 1);
    QCOMPARE(first.first().answered, 1u);
    QCOMPARE(first.first().askedAgain, false);
    QCOMPARE(first.first().meanMs, 7.0);
    QCOMPARE(second.first().answered, 1u);
    QCOMPARE(second.first().askedAgain, true);
}

// Checks every 15 minutes over the first two days of ten and the last one:
// the two fold into 48 hours, the last stays whole, and the figures read
// back are the same either way.
void StoreTest::oldChecksFoldIntoHours()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    ResultStore store(folder);
    const qint64 end = start + 10 * day;
    int written = 0;
    for (qint64 t = start; t < end; t += 15 * minute) {
        if (t >= start + 2 * day && t < end - day)
            continue;
        const int n = written++ % 4;   // 4 checks an hour
        QList<ResultStore::Entry> entries;
        entries.append({address(0), QStringLiteral("A"), {resultcodec::Ok, false, quint32(10 + n)}});
        // Silent at one check of four.
        entries.append({address(1), QStringLiteral("B"),
                        {n % 4 == 0 ? resultcodec::Erreur : resultcodec::Ok, false, 300}});
        QCOMPARE(store.write(t, entries), MaybeStoreError());
    }
    int folded = 0;
    QCOMPARE(store.fold(end, 1000, &folded), MaybeStoreError());
    QCOMPARE(folded, 48);
    QSqlQuery count(store.database());
    QVERIFY(count.exec(QStringLiteral("SELECT (SELECT count(*) FROM checks), (SELECT count(*) FROM hours)")));
    QVERIFY(count.next());
    QCOMPARE(count.value(0).toInt(), 24 * 4);
    QCOMPARE(count.value(1).toInt(), 48);
    count.finish();

    const QList<storereading::Point> a = storereading::series(store, address(0), QStringLiteral("A"), start, end);
    QCOMPARE(a.size(), 48 + 24 * 4);
    const storereading::Point &hour = a.first();
    QCOMPARE(hour.spanMs, ResultStore::hourMs);
    QCOMPARE(hour.checks, 4u);
    QCOMPARE(hour.answered, 4u);
    QCOMPARE(hour.minMs, 10u);
    QCOMPARE(hour.maxMs, 13u);
    QCOMPARE(hour.meanMs, 11.5);
    QCOMPARE(a.at(48).spanMs, qint64(0));
    const QList<storereading::Point> b = storereading::series(store, address(1), QStringLiteral("B"), start, end);
    QCOMPARE(b.first().answered, 3u);

    // Availability the same in folded days and whole ones: 75 %.
    const storereading::Spans spans = storereading::spans(store, start, end, end);
    const QList<history::Row> rows = history::rows(spans.log, {{address(1), QStringLiteral("B")}},
                                                   {start, start + 2 * day});
    QCOMPARE(history::availabilityText(rows.first()), QStringLiteral("75,0 %"));
    const QList<history::Row> recent = history::rows(spans.log, {{address(1), QStringLiteral("B")}},
                                                     {end - day, end});
    QCOMPARE(history::availabilityText(recent.first()), QStringLiteral("75,0 %"));
    QCOMPARE(spans.coveredFrom, std::optional<qint64>(start));
    QCOMPARE(spans.wholeFrom, std::optional<qint64>(end - day));

    // Past 400 days, the hours go too.
    QCOMPARE(store.fold(start + 403 * day, 0), MaybeStoreError());
    QVERIFY(count.exec(QStringLiteral("SELECT count(*) FROM hours")));
    QVERIFY(count.next());
    QCOMPARE(count.value(0).toInt(), 0);
}

// Version 1 had no hours: its checks are kept and the hours table added.
void StoreTest::olderSchemaIsBroughtUpToDate()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    {
        storefixture::RawStoreFile file(folder, QStringLiteral("v1"));
        QVERIFY(file.isOpen());
        const QByteArray failed = file.run(storefixture::versionOne({
            "INSERT INTO machines VALUES(5, '192.0.2.1', 'A')",
            "INSERT INTO rosters VALUES(1, x'05')",
            // ok in 12 ms: 12 << 3 | 1
            "INSERT INTO checks VALUES(1, 1797170400000, 1, x'61')",
            "PRAGMA user_version=1",
        }));
        QVERIFY2(failed.isEmpty(), failed.constData());
    }

    ResultStore store(folder);
    QCOMPARE(store.open(), MaybeStoreError());
    QSqlQuery q(store.database());
    QVERIFY(q.exec(QStringLiteral("PRAGMA user_version")) && q.next());
    QCOMPARE(q.value(0).toInt(), ResultStore::schemaVersion);
    q.finish();
    QCOMPARE(store.write(start + 3 * minute, {{address(0), QStringLiteral("A"), {resultcodec::Ok, false, 14}}}),
             MaybeStoreError());
    const QList<storereading::Point> points = storereading::series(store, address(0), QStringLiteral("A"),
                                                                   start, start + day);
    QCOMPARE(points.size(), 2);
    QCOMPARE(points.at(0).meanMs, 12.0);
    QCOMPARE(points.at(1).meanMs, 14.0);
    QCOMPARE(store.fold(start + 9 * day, 10), MaybeStoreError());
}

void StoreTest::faultLeavesChecksAndLog_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("kind");
    QTest::newRow("damaged") << "damaged" << int(StoreError::Kind::Corrupt);
    QTest::newRow("link") << "link" << int(StoreError::Kind::Unsafe);
    QTest::newRow("fifo") << "fifo" << int(StoreError::Kind::Unsafe);
    QTest::newRow("folder") << "folder" << int(StoreError::Kind::Unsafe);
    QTest::newRow("locked") << "locked" << int(StoreError::Kind::Locked);
    QTest::newRow("newer") << "newer" << int(StoreError::Kind::CannotOpen);
}

// A store written by a later version of the program (its user_version
// higher), which this one cannot open.
bool writeNewerStore(const QString &db)
{
    bool made = false;
    {
        QSqlDatabase newer = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("newer"));
        newer.setDatabaseName(db);
        QSqlQuery q(newer);
        made = newer.open() && q.exec(QStringLiteral("CREATE TABLE later(x)"))
            && q.exec(QStringLiteral("PRAGMA user_version=%1").arg(ResultStore::schemaVersion + 1));
        q.finish();
        newer.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("newer"));
    return made;
}

// A store that cannot be written: every check runs and logs as without it,
// the fault is told once, and the file found is left as it was.
void StoreTest::faultLeavesChecksAndLog()
{
    QFETCH(QString, fault);
    QFETCH(int, kind);
    StoreEnv env(2);
    env.recorder.setBusyTimeoutMs(50);
    const QString target = env.path(QStringLiteral("ailleurs.db"));
    const QByteArray garbage(8192, '\x5a');
    QProcess locker;
    if (fault == QStringLiteral("damaged")) {
        env.write(storefile::name, garbage);
    } else if (fault == QStringLiteral("link")) {
        env.write(QStringLiteral("ailleurs.db"), garbage);
        QVERIFY(QFile::link(target, env.db()));
    } else if (fault == QStringLiteral("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(env.db()).constData(), 0600), 0);
    } else if (fault == QStringLiteral("folder")) {
        QVERIFY(QFile::setPermissions(env.dir.path(), QFile::Permissions(0x7777)));
    } else if (fault == QStringLiteral("newer")) {
        QVERIFY(writeNewerStore(env.db()));
    } else {
        if (sqlite3().isEmpty())
            QSKIP("sqlite3 is not installed (Debian package sqlite3)");
        // Another program holds the write lock for as long as the test needs.
        QVERIFY(env.check());
        QByteArray seen;
        QVERIFY(sqlite3Printed(locker, env.db(), "PRAGMA busy_timeout=10000; BEGIN IMMEDIATE; SELECT 'he' || 'ld';\n",
                               seen, "held"));
    }
    QSignalSpy told(&env.recorder, &CheckRecorder::unavailable);
    // Only the locked store has kept a check before its fault.
    const qint64 keptAt = env.now;
    env.now += 3 * minute;
    env.m.tab_ip[1].etat = ok;
    env.probe.results.insert(address(1), erreur);
    QVERIFY(env.check());
    env.probe.results.insert(address(1), ok);
    env.now += 3 * minute;
    QVERIFY(env.check());
    QCOMPARE(told.size(), 1);
    const StoreError error = told.first().first().value<StoreError>();
    QCOMPARE(int(error.kind), kind);
    // Down in the metrics, the figures of the last write gone; when the
    // store last kept a check stays, and ages.
    const QByteArray down = storemetrics::families(env.recorder);
    QVERIFY2(down.contains("\nsentello_store_up 0\n"), down.constData());
    QVERIFY2(!down.contains("sentello_store_bytes") && !down.contains("sentello_store_write_seconds")
                 && !down.contains("sentello_store_wal"),
             down.constData());
    const QByteArray lastWrite = "\nsentello_store_last_write_timestamp_seconds " + QByteArray::number(keptAt / 1000) + '\n';
    QCOMPARE(down.contains(lastWrite), fault == QStringLiteral("locked"));
    QCOMPARE(down.contains("sentello_store_last_write_timestamp_seconds"), fault == QStringLiteral("locked"));
    QVERIFY(error.text().startsWith(QStringLiteral("Résultats des vérifications non enregistrés : ")));
    // ips.log as without a store: machine 2's two changes.
    QCOMPARE(env.read(QStringLiteral("ips.log")).count("Change de"), 2);
    QCOMPARE(env.m.tab_ip.at(1).etat, ok);

    if (fault == QStringLiteral("damaged"))
        QCOMPARE(env.read(storefile::name), garbage);
    if (fault == QStringLiteral("link"))
        QCOMPARE(env.read(QStringLiteral("ailleurs.db")), garbage);
    if (fault == QStringLiteral("folder"))
        QVERIFY(QFile::setPermissions(env.dir.path(), QFile::Permissions(0x7700)));
    if (fault == QStringLiteral("locked")) {
        // Once the other program lets go, the next check is kept, and a new
        // fault would be told again.
        locker.write("COMMIT;\n.quit\n");
        locker.closeWriteChannel();
        QVERIFY(locker.waitForFinished(30000));
        env.now += 3 * minute;
        QVERIFY(env.check());
        QCOMPARE(told.size(), 1);
        const QByteArray up = storemetrics::families(env.recorder);
        QVERIFY2(up.contains("\nsentello_store_up 1\n") && up.contains("\nsentello_store_bytes ")
                     && up.contains("\nsentello_store_last_write_timestamp_seconds "
                                    + QByteArray::number(env.now / 1000) + '\n'),
                 up.constData());
        ResultStore store(env.m.chemin);
        QCOMPARE(store.open(true), MaybeStoreError());
        QCOMPARE(storereading::series(store, address(1), QStringLiteral("Machine 2"), start - day,
                                      start + day).size(), 2);
    }
}

// Another program reading (the history window) holds a read open while the
// writer goes on, and another writer (the agent) writes between checks.
void StoreTest::anotherProgramReadsAndWritesMeanwhile()
{
    if (sqlite3().isEmpty())
        QSKIP("sqlite3 is not installed (Debian package sqlite3)");
    StoreEnv env(2);
    QVERIFY(env.check());
    QProcess reader;
    QByteArray seen;
    QVERIFY(sqlite3Printed(reader, env.db(), "BEGIN; SELECT 'read' || 'ing', count(*) FROM checks;\n", seen,
                           "reading|1"));
    QSignalSpy told(&env.recorder, &CheckRecorder::unavailable);
    env.now += 3 * minute;
    QVERIFY(env.check());
    {
        // The agent's check, from its own connection, between the window's.
        ResultStore agent(env.m.chemin);
        QCOMPARE(agent.write(env.now + minute, {{address(0), QStringLiteral("Machine 1"),
                                                 {resultcodec::Erreur, false, 0}}}),
                 MaybeStoreError());
    }
    env.now += 3 * minute;
    QVERIFY(env.check());
    QCOMPARE(told.size(), 0);
    // The reader's view stays as it began, then sees all once it ends it.
    reader.write("SELECT 'sti' || 'll', count(*) FROM checks; COMMIT; SELECT 'n' || 'ow', count(*) FROM checks;\n"
                 ".quit\n");
    reader.closeWriteChannel();
    QVERIFY(reader.waitForFinished(30000));
    QVERIFY2(printed(reader, seen, "still|1") && seen.contains("now|4"), seen.constData());
}

// A writer killed at a moment of its own, five times over on one file: the
// file opens for the history window at once, is whole, and holds every check
// said kept, with at most the one under way besides.
void StoreTest::killedWriterLosesAtMostTheCheckUnderWay()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    qint64 held = 0;
    for (int round = 0; round < 5; ++round) {
        QProcess writer;
        writer.start(QStringLiteral(STORE_WRITER), {folder});
        QVERIFY(writer.waitForStarted());
        QByteArray said;
        // A few checks in; the writer does nothing but write, so the kill
        // comes inside a write nearly always.
        QVERIFY2(QTest::qWaitFor([&] {
                     said += writer.readAllStandardOutput();
                     return said.count("kept ") >= 3 + round;
                 }, 60000),
                 writer.readAllStandardError().constData());
        QCOMPARE(::kill(pid_t(writer.processId()), SIGKILL), 0);
        QVERIFY(writer.waitForFinished(30000));
        said += writer.readAllStandardOutput();
        const qint64 kept = said.count("kept ");

        qint64 count = 0;
        const QString failure = checksAfterIntegrityCheck(folder, &count);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY2(count >= held + kept && count <= held + kept + 1,
                 qPrintable(QStringLiteral("%1 checks held, %2 before and %3 said kept").arg(count).arg(held).arg(kept)));
        held = count;
    }
}

// Four pages of random bytes in the middle of a store of a few hundred
// checks, as a failing disk leaves them: the writer finds them when it opens
// the file (SQLite's quick check), says so once, never writes the file
// again, and the checks and ips.log go on; the readers say the file is
// damaged rather than give figures with days missing. Once the file is
// moved away, a new store is begun.
void StoreTest::damagedPagesAreFoundAndNeverWritten()
{
    StoreEnv env(2);
    QVERIFY(writeStore(env.m.chemin, 400));
    const qint64 pages = QFileInfo(env.db()).size() / 16384;
    QVERIFY2(pages >= 40, qPrintable(QString::number(pages)));
    QVERIFY(damagePages(env.db(), pages / 2 - 2, 4));
    const QString verdict = sqlite3QuickCheck(env.db());
    QVERIFY2(verdict != QStringLiteral("ok"), "the damage missed every page in use");
    const QByteArray before = checksum(env.db());
    QVERIFY(!before.isEmpty());

    QVERIFY(storemetrics::families(env.recorder).contains("\nsentello_store_up 1\n"));
    QSignalSpy told(&env.recorder, &CheckRecorder::unavailable);
    env.recorder.openStore();
    env.m.tab_ip[1].etat = ok;
    env.probe.results.insert(address(1), erreur);
    QVERIFY(env.check());
    env.probe.results.insert(address(1), ok);
    env.now += 3 * minute;
    QVERIFY(env.check());
    env.now += 3 * minute;
    QVERIFY(env.check());
    QCOMPARE(told.size(), 1);
    const StoreError error = told.first().first().value<StoreError>();
    QCOMPARE(int(error.kind), int(StoreError::Kind::Corrupt));
    QCOMPARE(error.file, env.db());
    QVERIFY2(error.text().contains(QStringLiteral("est endommagé")), qPrintable(error.text()));
    QVERIFY(storemetrics::families(env.recorder).contains("\nsentello_store_up 0\n"));
    QCOMPARE(env.read(QStringLiteral("ips.log")).count("Change de"), 2);
    QCOMPARE(checksum(env.db()), before);

    {
        ResultStore store(env.m.chemin);
        MaybeStoreError read = store.open(true);
        if (!read)
            storereading::spans(store, 0, std::numeric_limits<qint64>::max() / 2, env.now, &read);
        QVERIFY(read);
        QCOMPARE(int(read->kind), int(StoreError::Kind::Corrupt));
        MaybeStoreError series;
        if (!store.open(true))
            storereading::series(store, QStringLiteral("10.0.0.1"), QStringLiteral("Machine 0"), 0,
                                 std::numeric_limits<qint64>::max() / 2, &series);
        QVERIFY(series);
        QCOMPARE(int(series->kind), int(StoreError::Kind::Corrupt));
    }
    QCOMPARE(checksum(env.db()), before);

    // The user moves the damaged file aside: the next check begins a new
    // store, and the one moved is as it was.
    const QString aside = env.db() + QStringLiteral(".endommage");
    QVERIFY(QFile::rename(env.db(), aside));
    env.now += 3 * minute;
    QVERIFY(env.check());
    QCOMPARE(told.size(), 1);
    QVERIFY(storemetrics::families(env.recorder).contains("\nsentello_store_up 1\n"));
    QCOMPARE(checksum(aside), before);
    ResultStore store(env.m.chemin);
    QCOMPARE(store.open(true), MaybeStoreError());
    QCOMPARE(storereading::series(store, address(1), QStringLiteral("Machine 2"), start - day, start + day).size(), 1);
}

// The journal removed under the writer between two checks, then the writer
// killed before the next: the file alone holds every check said kept (each
// is copied from the journal into the file once committed). Then the same
// under a writer that goes on writing: the removal is said once, the store
// goes on with a new journal, and a kill in the middle of a write loses at
// most that check.
void StoreTest::removedJournalIsToldAndLosesNoCheck()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    const QString journal = storefile::path(folder) + QStringLiteral("-wal");
    qint64 held = 0;
    for (const bool goOn : {false, true}) {
        QProcess writer;
        writer.start(QStringLiteral(STORE_WRITER), {folder, QStringLiteral("--steps")});
        QVERIFY(writer.waitForStarted());
        QByteArray said;
        QByteArray complaints;
        const auto keptAtLeast = [&](qint64 n) {
            return QTest::qWaitFor([&] {
                said += writer.readAllStandardOutput();
                complaints += writer.readAllStandardError();
                return said.count("kept ") >= n;
            }, 60000);
        };
        writer.write("5\n");
        QVERIFY2(keptAtLeast(5), complaints.constData());
        QVERIFY(QFile::exists(journal));
        QVERIFY(QFile::remove(journal));
        if (goOn) {
            writer.write("3\n");
            QVERIFY2(keptAtLeast(8), complaints.constData());
            QVERIFY2(complaints.contains("-wal a été supprimé"), complaints.constData());
            // Killed in the middle of its writing, nearly always.
            writer.write("1000000\n");
            QVERIFY2(keptAtLeast(12), complaints.constData());
        }
        QCOMPARE(::kill(pid_t(writer.processId()), SIGKILL), 0);
        QVERIFY(writer.waitForFinished(30000));
        said += writer.readAllStandardOutput();
        complaints += writer.readAllStandardError();
        QCOMPARE(complaints.count("-wal a été supprimé"), goOn ? 1 : 0);
        QCOMPARE(complaints.count('\n'), goOn ? 1 : 0);
        const qint64 kept = said.count("kept ");

        qint64 count = 0;
        const QString failure = checksAfterIntegrityCheck(folder, &count);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY2(count >= held + kept && count <= held + kept + (goOn ? 1 : 0),
                 qPrintable(QStringLiteral("%1 checks held, %2 before and %3 said kept").arg(count).arg(held).arg(kept)));
        held = count;
    }
}

// The window's recorder: the journal removed between two checks is told
// once; the check is kept all the same and the store stays up.
void StoreTest::removedJournalIsToldByTheRecorderAndTheStoreStaysUp()
{
    StoreEnv env(2);
    QVERIFY(env.check());
    QSignalSpy told(&env.recorder, &CheckRecorder::unavailable);
    QVERIFY(QFile::remove(env.db() + QStringLiteral("-wal")));
    for (int i = 0; i < 2; ++i) {
        env.now += 3 * minute;
        QVERIFY(env.check());
    }
    QCOMPARE(told.size(), 1);
    const StoreError error = told.first().first().value<StoreError>();
    QCOMPARE(int(error.kind), int(StoreError::Kind::JournalLost));
    QVERIFY2(error.text().startsWith(QStringLiteral("Le journal %1-wal a été supprimé").arg(env.db())),
             qPrintable(error.text()));
    QVERIFY(storemetrics::families(env.recorder).contains("\nsentello_store_up 1\n"));
    ResultStore store(env.m.chemin);
    QCOMPARE(store.open(true), MaybeStoreError());
    QCOMPARE(storereading::series(store, address(0), QStringLiteral("Machine 1"), start - day, start + day).size(), 3);
}

// A full disk: the check and its change line go on, the fault is told once,
// and once there is room again the checks are kept again.
void StoreTest::fullDiskIsToldOnceAndLosesNothing()
{
    TestEnv outer;
    const QString folder = outer.path(QStringLiteral("disque"));
    QVERIFY(QDir().mkpath(folder));
    SmallTmpfs disk(folder, 512 * 1024);
    if (!disk.error().isEmpty())
        QSKIP(qPrintable(disk.error()));
    StoreEnv env(0);
    env.m.chemin = folder + u'/';
    env.load(200);
    QVERIFY(env.check());
    const auto readLog = [&folder] {
        QFile file(folder + QStringLiteral("/ips.log"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray log = readLog();
    QVERIFY(disk.fill(QStringLiteral("remplissage")));
    QSignalSpy told(&env.recorder, &CheckRecorder::unavailable);
    // Each check under new names needs room of its own.
    for (int i = 0; i < 3; ++i) {
        for (t_machine &machine : env.m.tab_ip)
            machine.desc += u'x';
        env.now += 3 * minute;
        QVERIFY(env.check());
    }
    QCOMPARE(told.size(), 1);
    QCOMPARE(int(told.first().first().value<StoreError>().kind), int(StoreError::Kind::DiskFull));
    QCOMPARE(readLog(), log);
    QVERIFY(QFile::remove(folder + QStringLiteral("/remplissage")));
    env.probe.results.insert(address(1), erreur);
    env.now += 3 * minute;
    QVERIFY(env.check());
    QCOMPARE(told.size(), 1);
    QCOMPARE(env.m.tab_ip.at(1).etat, erreur);
    QVERIFY(readLog().size() > log.size() && readLog().startsWith(log));
    ResultStore store(env.m.chemin);
    QCOMPARE(store.open(true), MaybeStoreError());
    const QList<storereading::Point> points = storereading::series(
        store, address(0), env.m.tab_ip.at(0).desc, start - day, start + day);
    QCOMPARE(points.size(), 1);
}

// The store's metrics from the first check on: up before anything is
// known; once a check is kept, when (the recorder's clock), the size, the
// write's time and the journal written ahead, each described once.
void StoreTest::metricsTellTheLastWrite()
{
    StoreEnv env(2);
    const QByteArray before = storemetrics::families(env.recorder);
    QCOMPARE(before, QByteArray("# HELP sentello_store_up Whether the store of check results takes the checks "
                                "(0: cannot be opened, damaged, locked, unreadable or full; told once on "
                                "standard error).\n# TYPE sentello_store_up gauge\nsentello_store_up 1\n"));
    env.now = start + 1234;
    QVERIFY(env.check());
    env.now = start + 3 * minute + 5678;
    QVERIFY(env.check());
    const QByteArray after = storemetrics::families(env.recorder);
    QVERIFY2(after.contains("\nsentello_store_last_write_timestamp_seconds 1797170585.678\n"), after.constData());
    QVERIFY2(after.contains("\nsentello_store_bytes " + QByteArray::number(QFileInfo(env.db()).size()
                                                                            + QFileInfo(env.db() + "-wal").size())
                            + '\n'),
             after.constData());
    QVERIFY2(after.contains("\nsentello_store_wal 1\n"), after.constData());
    const qsizetype at = after.indexOf("\nsentello_store_write_seconds ");
    QVERIFY2(at >= 0, after.constData());
    bool number = false;
    const double seconds = after.mid(at + 30, after.indexOf('\n', at + 1) - at - 30).toDouble(&number);
    QVERIFY(number && seconds > 0 && seconds < 60);
    for (const char *name : {"sentello_store_up", "sentello_store_last_write_timestamp_seconds", "sentello_store_bytes",
                             "sentello_store_write_seconds", "sentello_store_wal"})
        QCOMPARE(after.count(QByteArray("# HELP ") + name + ' '), 1);
}

// SQLite refuses to write the journal ahead where it has no shared memory
// (here its unix-dotfile VFS, which has none): the store says so once, the
// metrics say it, and the checks are kept all the same, in a rollback
// journal.
void StoreTest::refusedWalIsToldOnceAndInTheMetrics()
{
    {
        QTemporaryDir dir;
        ResultStore plain(dir.path() + u'/');
        QCOMPARE(plain.open(), MaybeStoreError());
        QVERIFY(plain.writesAhead());
        QCOMPARE(plain.journalMode(), QStringLiteral("wal"));
        ResultStore noShm(dir.path() + QStringLiteral("/sans/"));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sans")));
        noShm.setVfs(QStringLiteral("unix-dotfile"));
        QCOMPARE(noShm.open(), MaybeStoreError());
        QVERIFY(!noShm.writesAhead());
        QCOMPARE(noShm.journalMode(), QStringLiteral("delete"));
    }
    StoreEnv env(2);
    env.recorder.setVfs(QStringLiteral("unix-dotfile"));
    QSignalSpy told(&env.recorder, &CheckRecorder::unavailable);
    for (int i = 0; i < 3; ++i) {
        env.now += 3 * minute;
        QVERIFY(env.check());
    }
    QCOMPARE(told.size(), 1);
    const StoreError error = told.first().first().value<StoreError>();
    QCOMPARE(int(error.kind), int(StoreError::Kind::NoWal));
    QCOMPARE(error.text(), QStringLiteral("SQLite refuse le journal écrit en avance (WAL) pour %1 (mode « delete ») : "
                                          "les résultats sont enregistrés avec un journal ordinaire, et la fenêtre "
                                          "d'historique peut retarder leur écriture ; les vérifications et ips.log "
                                          "continuent.").arg(env.db()));
    const QByteArray figures = storemetrics::families(env.recorder);
    QVERIFY2(figures.contains("\nsentello_store_up 1\n") && figures.contains("\nsentello_store_wal 0\n"),
             figures.constData());
    QVERIFY(!QFile::exists(env.db() + QStringLiteral("-wal")));
    ResultStore store(env.m.chemin);
    QCOMPARE(store.open(true), MaybeStoreError());
    QCOMPARE(storereading::series(store, address(0), QStringLiteral("Machine 1"), start - day, start + day).size(), 3);
}

// Lists over time: A alone, then B, C used long ago and again now. Once
// their checks are past every retention, A's and B's rows go with them and
// C's stays; A coming back is written under a row of its own again.
void StoreTest::rostersNoCheckRefersToAreDropped()
{
    QTemporaryDir dir;
    ResultStore store(dir.path() + u'/');
    const auto list = [](int machines, resultcodec::State state) {
        QList<ResultStore::Entry> entries;
        for (int i = 0; i < machines; ++i)
            entries.append({address(i), QStringLiteral("Machine %1").arg(i + 1), {state, false, 5}});
        return entries;
    };
    const QList<ResultStore::Entry> a = list(1, resultcodec::Ok);
    const QList<ResultStore::Entry> b = list(2, resultcodec::Ok);
    const QList<ResultStore::Entry> c = list(3, resultcodec::Erreur);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(store.write(start + i * 15 * minute, a), MaybeStoreError());
    QCOMPARE(store.write(start + 2 * ResultStore::hourMs, c), MaybeStoreError());
    for (int i = 0; i < 4; ++i)
        QCOMPARE(store.write(start + day + i * 15 * minute, b), MaybeStoreError());
    const qint64 now = start + ResultStore::keptHoursMs + 2 * day;
    QCOMPARE(store.write(now - minute, c), MaybeStoreError());
    const auto rosters = [&store] {
        QSqlQuery q(store.database());
        QStringList sizes;
        if (q.exec(QStringLiteral("SELECT length(machines) FROM rosters ORDER BY id")))
            while (q.next())
                sizes.append(q.value(0).toString());
        return sizes.join(u' ');
    };
    const auto orphans = [&store] {
        QSqlQuery q(store.database());
        if (!q.exec(QStringLiteral("SELECT count(*) FROM checks WHERE roster NOT IN (SELECT id FROM rosters)"))
            || !q.next())
            return -1;
        return q.value(0).toInt();
    };
    // Machine ids 1, 2 and 3, one byte each.
    QCOMPARE(rosters(), QStringLiteral("1 3 2"));

    int folded = 0;
    QCOMPARE(store.fold(now, 1000, &folded), MaybeStoreError());
    QCOMPARE(folded, 3);
    QCOMPARE(rosters(), QStringLiteral("3"));
    QCOMPARE(orphans(), 0);

    QCOMPARE(store.write(now, a), MaybeStoreError());
    QCOMPARE(rosters(), QStringLiteral("3 1"));
    QCOMPARE(orphans(), 0);
    const QList<storereading::Point> points = storereading::series(store, address(0), QStringLiteral("Machine 1"),
                                                                   now - day, now + day);
    QCOMPARE(points.size(), 2);
    QCOMPARE(points.last().answered, 1u);
    QCOMPARE(points.first().answered, 0u);
}

QTEST_GUILESS_MAIN(StoreTest)
#include "tst_store.moc"
