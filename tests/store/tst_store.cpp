// The store of check results on real SQLite files in the test's folder: what
// the runner's checks leave there, the history figures read back, the fold
// into hours, an older schema brought up to date, the metrics of its writes
// and the rosters it drops.
#include "check/tablecheckrunner.h"
#include "log/history.h"
#include "store/checkrecorder.h"
#include "store/resultstore.h"
#include "store/storefile.h"
#include "store/storemetrics.h"
#include "store/storereading.h"
#include "tests/store/storeenv.h"
#include "tests/store/storefixture.h"
#include "tests/support/fakes.h"
#include "tests/support/filesystems.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QtTest>
#include <optional>

using namespace storeenv;

namespace {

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
    void metricsTellTheLastWrite();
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
            const monitor::State state = parts.at(1) == u"o" ? monitor::State::Up
                : parts.at(1) == u"e"                           ? monitor::State::Down
                                                                : monitor::State::Unknown;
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
        entries.append({address(0), QStringLiteral("A"), {monitor::State::Up, false, quint32(10 + n)}});
        // Silent at one check of four.
        entries.append({address(1), QStringLiteral("B"),
                        {n % 4 == 0 ? monitor::State::Down : monitor::State::Up, false, 300}});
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
    QCOMPARE(store.write(start + 3 * minute, {{address(0), QStringLiteral("A"), {monitor::State::Up, false, 14}}}),
             MaybeStoreError());
    const QList<storereading::Point> points = storereading::series(store, address(0), QStringLiteral("A"),
                                                                   start, start + day);
    QCOMPARE(points.size(), 2);
    QCOMPARE(points.at(0).meanMs, 12.0);
    QCOMPARE(points.at(1).meanMs, 14.0);
    QCOMPARE(store.fold(start + 9 * day, 10), MaybeStoreError());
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

// Lists over time: A alone, then B, C used long ago and again now. Once
// their checks are past every retention, A's and B's rows go with them and
// C's stays; A coming back is written under a row of its own again.
void StoreTest::rostersNoCheckRefersToAreDropped()
{
    QTemporaryDir dir;
    ResultStore store(dir.path() + u'/');
    const auto list = [](int machines, monitor::State state) {
        QList<ResultStore::Entry> entries;
        for (int i = 0; i < machines; ++i)
            entries.append({address(i), QStringLiteral("Machine %1").arg(i + 1), {state, false, 5}});
        return entries;
    };
    const QList<ResultStore::Entry> a = list(1, monitor::State::Up);
    const QList<ResultStore::Entry> b = list(2, monitor::State::Up);
    const QList<ResultStore::Entry> c = list(3, monitor::State::Down);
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
