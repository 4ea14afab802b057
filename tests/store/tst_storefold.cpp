// The fold of old checks into hours on real SQLite files: the same checks
// read back the same spans, outages and changes before and after their
// hours are folded, whatever their pattern; a store of version 2 (hours of
// figures alone) is brought up to date in one transaction and reads back as
// it did.
#include "log/history.h"
#include "store/resultcodec.h"
#include "store/resultstore.h"
#include "store/storefile.h"
#include "store/storereading.h"
#include "store/storewriter.h"
#include "tests/store/storefixture.h"

#include <QMap>
#include <QSqlError>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr qint64 minute = 60 * 1000;
constexpr qint64 day = 24 * 60 * minute;
// 13/12/2026 10:00 UTC, a whole hour.
constexpr qint64 base = 1797156000000;
constexpr qint64 readNow = base + 30 * day;

using storefixture::address;

// "from-to/step:states" (checks every `step` minutes in [from, to)) or
// "minute:states", later ones replacing earlier ones at the same minute.
// One state a machine: o ok, e erreur, - no result, x not in the list.
QMap<int, QString> checksOf(const QString &pattern)
{
    QMap<int, QString> checks;
    for (const QString &part : pattern.split(u' ', Qt::SkipEmptyParts)) {
        const QStringList sides = part.split(u':');
        const QString when = sides.at(0);
        if (!when.contains(u'-')) {
            checks.insert(when.toInt(), sides.at(1));
            continue;
        }
        const QStringList range = when.split(u'/');
        const QStringList bounds = range.at(0).split(u'-');
        for (int m = bounds.at(0).toInt(); m < bounds.at(1).toInt(); m += range.at(1).toInt())
            checks.insert(m, sides.at(1));
    }
    return checks;
}

bool writePattern(ResultStore &store, const QString &pattern)
{
    const QMap<int, QString> checks = checksOf(pattern);
    for (auto it = checks.cbegin(); it != checks.cend(); ++it) {
        QList<ResultStore::Entry> entries;
        for (int i = 0; i < it->size(); ++i) {
            const QChar c = it->at(i);
            if (c == u'x')
                continue;
            const monitor::State state = c == u'o' ? monitor::State::Up
                : c == u'e'                          ? monitor::State::Down
                                                     : monitor::State::Unknown;
            entries.append({address(i), QStringLiteral("Machine %1").arg(i + 1),
                            {state, false, quint32(state == monitor::State::Up ? 5 + it.key() % 7 : 0)}});
        }
        if (store.write(base + it.key() * minute, entries))
            return false;
    }
    return true;
}

QString timeText(std::optional<qint64> t)
{
    return t ? QString::number(double(*t - base) / minute) : QStringLiteral("none");
}

// A machine's address, and for a later copy of a line which one it is.
QString named(const QString &ip, int occurrence)
{
    return occurrence > 1 ? ip + QStringLiteral("#%1").arg(occurrence) : ip;
}

// Everything the history shows of a read: every machine's spans and last
// change, the first and last check, where the store begins; and per period,
// each machine's known time, outages and longest outage.
QStringList described(const storereading::Spans &read, const QList<history::Period> &periods)
{
    QStringList lines;
    QMap<QString, QString> machines;
    for (const history::MachineLog &m : read.log.machines) {
        QStringList spans;
        for (const history::Span &s : m.spans)
            spans << QStringLiteral("%1-%2 %3")
                         .arg(timeText(s.from), timeText(s.to), s.state == history::State::Up ? u"up" : u"down");
        machines.insert(named(m.ip, m.occurrence),
                        spans.join(u", ") + QStringLiteral("; last change ") + timeText(m.lastChange));
    }
    for (auto it = machines.cbegin(); it != machines.cend(); ++it)
        lines << it.key() + u' ' + *it;
    lines << QStringLiteral("first %1 last %2 covered from %3")
                 .arg(timeText(read.log.firstLine), timeText(read.log.lastLine), timeText(read.coveredFrom));
    for (const history::Period &period : periods)
        for (const history::Row &row : history::rows(read.log, {}, period)) {
            QStringList outages;
            for (const history::Outage &o : row.outages)
                outages << QStringLiteral("%1-%2").arg(timeText(o.from), timeText(o.to));
            lines << QStringLiteral("%1 in %2-%3: up %4 down %5 outages %6 longest %7 %8")
                         .arg(named(row.ip, row.occurrence), timeText(period.from), timeText(period.to))
                         .arg(row.upMs / 1000)
                         .arg(row.downMs / 1000)
                         .arg(outages.join(u' '))
                         .arg(row.longestMs / 1000)
                         .arg(history::availabilityText(row));
        }
    return lines;
}

storereading::Spans readAll(ResultStore &store, qint64 from = base - day, qint64 to = readNow)
{
    MaybeStoreError error;
    storereading::Spans read = storereading::spans(store, from, to, readNow, &error);
    if (error)
        qWarning() << error->text();
    return read;
}

}

class StoreFoldTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }
    void foldedHoursReadAsTheirChecks_data();
    void foldedHoursReadAsTheirChecks();
    void versionTwoIsBroughtUpToDate();
    void duplicateLinesKeepTracksOfTheirOwn();
    void failedUpgradeLeavesVersionTwo();
};

// foldHours: how many of the pattern's first hours are folded (the rest
// stay whole checks, read after the folded ones).
void StoreFoldTest::foldedHoursReadAsTheirChecks_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("foldHours");
    QTest::addColumn<int>("outages");   // the first machine's, over the whole store; -1: not counted
    QTest::newRow("outage inside an hour") << "0-240/3:oo 21-39/3:eo" << 4 << 1;
    QTest::newRow("outage across an hour") << "0-300/5:oo 50-70/5:eo" << 5 << 1;
    QTest::newRow("21 minutes across an hour") << "0-300/3:oo 48-69/3:eo" << 5 << 1;
    QTest::newRow("outage over several hours") << "0-600/3:oo 99-309/3:ee" << 10 << 1;
    QTest::newRow("outage over the last folded hour") << "0-600/3:oo 99-309/3:ee" << 3 << 1;
    QTest::newRow("two checkers interleaved") << "0-600/3:oo 100-310/3:ee" << 3 << 70;
    QTest::newRow("half-checked hour") << "30-240/3:oe" << 4 << 0;
    QTest::newRow("checked, stopped, checked in one hour") << "0-15/3:oo 40-240/3:oe" << 4 << 0;
    QTest::newRow("program stopped for hours") << "0-100/3:oe 400-600/3:eo" << 10 << 1;
    QTest::newRow("stopped between folded and whole") << "0-100/3:oe 400-600/3:eo" << 3 << 1;
    QTest::newRow("unknown results") << "0-200/3:oo 60-75/3:-o 130:--" << 4 << 0;
    QTest::newRow("left out of the list a while") << "0-200/3:oo 60-90/3:ox" << 4 << 0;
    QTest::newRow("first check at an hour's end") << "0-300/3:ox 57-300/3:oe" << 5 << 0;
    QTest::newRow("a machine checked twice only") << "0-180/3:ox 57:oo 58:oe" << 3 << 0;
    QTest::newRow("a machine checked once only") << "0-180/3:ox 119:oe" << 3 << 0;
    QTest::newRow("held for hours after a long gap") << "0-60/30:oo 300:oo" << 10 << 0;
    QTest::newRow("irregular intervals") << "0-240/7:oe 100-240/2:eo 150-170/1:o- 203:xo" << 3 << -1;
    QTest::newRow("every minute, changing") << "0-180/1:oo 10-20/1:eo 59-61/1:ee 119:eo" << 2 << 3;
}

void StoreFoldTest::foldedHoursReadAsTheirChecks()
{
    QFETCH(QString, pattern);
    QFETCH(int, foldHours);
    QFETCH(int, outages);
    QTemporaryDir dir;
    ResultStore store(dir.path() + u'/');
    QVERIFY(writePattern(store, pattern));
    const QList<history::Period> periods = {
        {base - day, readNow},            // "Tout le journal"
        {base + 50 * minute, base + 130 * minute},
        {base + 61 * minute, base + 62 * minute},
        {base + 170 * minute, base + 7 * 60 * minute},
    };
    const QStringList before = described(readAll(store), periods);

    int folded = 0;
    QCOMPARE(store.fold(base + ResultStore::keptWholeMs + foldHours * 60 * minute, 1000, &folded),
             MaybeStoreError());
    QVERIFY(folded > 0);
    QSqlQuery whole(store.database());
    QVERIFY(whole.exec(QStringLiteral("SELECT count(*) FROM checks WHERE time < %1")
                           .arg(base + foldHours * 60 * minute)));
    QVERIFY(whole.next());
    QCOMPARE(whole.value(0).toInt(), 0);
    whole.finish();

    const storereading::Spans afterRead = readAll(store);
    const QStringList after = described(afterRead, periods);
    QCOMPARE(after, before);
    if (outages >= 0) {
        const QList<history::Row> rows = history::rows(afterRead.log, {}, periods.first());
        QVERIFY(!rows.isEmpty());
        QCOMPARE(rows.first().ip, address(0));
        QCOMPARE(rows.first().outages.size(), outages);
    }

    // Read from inside the folded hours, as a period of the window does:
    // the same spans and outages as the whole read shows of the period (a
    // machine not read has none there).
    for (const history::Period &period : periods) {
        QMap<QString, history::Row> part;
        for (const history::Row &row : history::rows(readAll(store, period.from, period.to).log, {}, period))
            part.insert(row.ip, row);
        for (const history::Row &row : history::rows(readAll(store).log, {}, period)) {
            const history::Row read = part.value(row.ip);
            QCOMPARE(read.spans, row.spans);
            QCOMPARE(read.outages.size(), row.outages.size());
            QCOMPARE(read.longestMs, row.longestMs);
        }
    }
}

// Two lines of the list with the same address and description are two
// machines, each with a track of its own, before and after the fold: a
// check every 15 minutes leaves no unknown gap, and the second copy's
// outage is its own.
void StoreFoldTest::duplicateLinesKeepTracksOfTheirOwn()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    StoreWriter writer;
    QSignalSpy failed(&writer, &StoreWriter::failed);
    for (int m = 0; m < 180; m += 15) {
        CheckReport report;
        CheckReport::Machine first;
        first.ip = address(0);
        first.desc = QStringLiteral("Double");
        first.result = monitor::upAfter(3000);
        CheckReport::Machine second = first;
        second.index = 1;
        if (m >= 60 && m < 90)
            second.result = monitor::down();
        report.machines = {first, second};
        writer.write(folder, base + m * minute, report);
    }
    QCOMPARE(failed.count(), 0);

    ResultStore store(folder);
    QCOMPARE(store.open(), MaybeStoreError());
    const QList<history::Period> periods = {{base - day, readNow}};
    const QStringList expected = {
        QStringLiteral("192.0.2.1 0-195 up; last change none"),
        QStringLiteral("192.0.2.1#2 0-60 up, 60-90 down, 90-195 up; last change 90"),
        QStringLiteral("first 0 last 165 covered from 0"),
        QStringLiteral("192.0.2.1 in -1440-43200: up 11700 down 0 outages  longest 0 100,0 %"),
        QStringLiteral("192.0.2.1#2 in -1440-43200: up 9900 down 1800 outages 60-90 longest 1800 84,6 %"),
    };
    QCOMPARE(described(readAll(store), periods), expected);
    const monitor::MachineKey secondCopy{address(0), QStringLiteral("Double"), 2};
    QCOMPARE(storereading::series(store, secondCopy, base, base + day).size(), 12);

    QCOMPARE(store.fold(base + ResultStore::keptWholeMs + 3 * 60 * minute, 10), MaybeStoreError());
    QCOMPARE(described(readAll(store), periods), expected);
    QCOMPARE(storereading::series(store, secondCopy, base, base + day).size(), 3);
}

// A store of version 2 as the older program left it: whole checks, and an
// hour folded into figures alone (4 checks, 3 answered).
void StoreFoldTest::versionTwoIsBroughtUpToDate()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    {
        storefixture::RawStoreFile file(folder, QStringLiteral("v2"));
        QVERIFY(file.isOpen());
        const QByteArray failed = file.run(storefixture::versionTwo({
            "INSERT INTO machines VALUES(5, '192.0.2.1', 'Machine 1')",
            "INSERT INTO rosters VALUES(1, x'05')",
            "PRAGMA user_version=2",
        }));
        QVERIFY2(failed.isEmpty(), failed.constData());
        QSqlQuery q(file.database());
        resultcodec::HourFigures figures;
        figures.machine = 5;
        figures.checks = 4;
        figures.answered = 3;
        figures.minMs = figures.maxMs = 9;
        figures.meanMs = 9;
        QVERIFY(q.prepare(QStringLiteral("INSERT INTO hours VALUES(?, ?)")));
        q.addBindValue(base / ResultStore::hourMs);
        q.addBindValue(resultcodec::packHours({figures}));
        QVERIFY(q.exec());
        // Whole checks every 15 minutes over the next two hours: ok in 12 ms.
        for (int m = 60; m < 180; m += 15) {
            QVERIFY(q.prepare(QStringLiteral("INSERT INTO checks(time, roster, results) VALUES(?, 1, ?)")));
            q.addBindValue(base + m * minute);
            q.addBindValue(resultcodec::packResults({{monitor::State::Up, false, 12}}));
            QVERIFY(q.exec());
        }
    }

    ResultStore store(folder);
    QCOMPARE(store.open(), MaybeStoreError());
    QSqlQuery q(store.database());
    QVERIFY(q.exec(QStringLiteral("PRAGMA user_version")) && q.next());
    QCOMPARE(q.value(0).toInt(), ResultStore::schemaVersion);
    QVERIFY(q.exec(QStringLiteral("SELECT count(*), count(states) FROM hours")) && q.next());
    QCOMPARE(q.value(0).toInt(), 1);
    QCOMPARE(q.value(1).toInt(), 0);
    q.finish();

    // As version 2 read it: the old hour its answered share up, then down;
    // the whole checks each until the next.
    const QStringList expected = {
        QStringLiteral("192.0.2.1 0-45 up, 45-60 down, 60-195 up; last change none"),
        QStringLiteral("first 60 last 165 covered from 0"),
    };
    QCOMPARE(described(readAll(store), {}), expected);
    const QList<storereading::Point> points = storereading::series(store, address(0), QStringLiteral("Machine 1"),
                                                                   base, base + day);
    QCOMPARE(points.size(), 1 + 8);
    QCOMPARE(points.first().checks, 4u);
    QCOMPARE(points.first().answered, 3u);

    // The whole checks folded now read back exactly; the old hour as before.
    const QStringList beforeFold = described(readAll(store), {{base, base + day}});
    QCOMPARE(store.fold(base + ResultStore::keptWholeMs + 3 * 60 * minute, 10), MaybeStoreError());
    QVERIFY(q.exec(QStringLiteral("SELECT count(*), count(states) FROM hours")) && q.next());
    QCOMPARE(q.value(0).toInt(), 3);
    QCOMPARE(q.value(1).toInt(), 2);
    q.finish();
    const QStringList afterFold = described(readAll(store), {{base, base + day}});
    QCOMPARE(afterFold.mid(0, 1), beforeFold.mid(0, 1));
    QCOMPARE(afterFold.last(), beforeFold.last());
}

// The upgrade is one transaction: when a step fails (here a table of the
// new version already there), the file stays of version 2, as it was.
void StoreFoldTest::failedUpgradeLeavesVersionTwo()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    {
        storefixture::RawStoreFile file(folder, QStringLiteral("v2"));
        QVERIFY(file.isOpen());
        const QByteArray failed = file.run(storefixture::versionTwo({"CREATE TABLE tails(x)", "PRAGMA user_version=2"}));
        QVERIFY2(failed.isEmpty(), failed.constData());
    }
    {
        ResultStore store(folder);
        QVERIFY(store.open().has_value());
    }
    {
        storefixture::RawStoreFile file(folder, QStringLiteral("look"));
        QVERIFY(file.isOpen());
        QSqlQuery q(file.database());
        QVERIFY(q.exec(QStringLiteral("PRAGMA user_version")) && q.next());
        QCOMPARE(q.value(0).toInt(), 2);
        // The column the upgrade added first is gone with it.
        QVERIFY(!q.exec(QStringLiteral("SELECT states FROM hours")));
    }
}

QTEST_GUILESS_MAIN(StoreFoldTest)
#include "tst_storefold.moc"
