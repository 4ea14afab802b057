// The days of folded hours (one row a day, its hours' spans joined) on real
// SQLite files: a period reads the same whether its days come as their rows
// or as their hours, and a store of version 3, as the older program left
// it, is brought up to date with its days made, in one transaction.
#include "log/history.h"
#include "store/resultstore.h"
#include "store/storefile.h"
#include "store/storereading.h"
#include "tests/store/storefixture.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr qint64 minute = 60 * 1000;
constexpr qint64 hour = 60 * minute;
constexpr qint64 day = 24 * hour;
// 13/12/2026 00:00 UTC, a day's start.
constexpr qint64 base = 1797120000000;
constexpr qint64 readNow = base + 20 * day;

using storefixture::address;

// Four days of three machines every 3 minutes, folded: machine 1 down
// across two midnights, machine 2 losing an echo now and then, machine 3
// left out of the list for a day and a half; the program stopped for five
// hours on the third day.
bool writeDays(ResultStore &store)
{
    for (qint64 t = base + 5 * hour; t < base + 4 * day; t += 3 * minute) {
        if (t >= base + 2 * day + 10 * hour && t < base + 2 * day + 15 * hour)
            continue;
        const qint64 m = (t - base) / minute;
        QList<ResultStore::Entry> entries;
        const bool firstDown = (t >= base + day - 2 * hour && t < base + day + 3 * hour)
            || (t >= base + 3 * day - 30 * minute && t < base + 3 * day + 9 * minute);
        entries.append({address(0), QStringLiteral("Machine 1"),
                        {firstDown ? monitor::State::Down : monitor::State::Up, false, 5}});
        const bool lost = m % 97 < 3;
        entries.append({address(1), QStringLiteral("Machine 2"),
                        {lost ? monitor::State::Down : monitor::State::Up, false, 7}});
        if (t < base + day + 12 * hour || t >= base + 3 * day)
            entries.append({address(2), QStringLiteral("Machine 3"),
                            {m % 50 == 0 ? monitor::State::Unknown : monitor::State::Up, false, 9}});
        if (store.write(t, entries))
            return false;
    }
    int folded = 0;
    return !store.fold(base + 4 * day + ResultStore::keptWholeMs, 1000, &folded) && folded > 0;
}

// Every machine's spans, last change and rows over the period, as text.
QStringList described(ResultStore &store, history::Period period)
{
    MaybeStoreError error;
    const storereading::Spans read = storereading::spans(store, period.from, period.to, readNow, &error);
    if (error)
        return {error->text()};
    QStringList lines;
    for (const history::MachineLog &m : read.log.machines) {
        QStringList spans;
        for (const history::Span &s : m.spans)
            spans << QStringLiteral("%1-%2:%3").arg((s.from - base) / minute).arg((s.to - base) / minute).arg(int(s.state));
        lines << m.ip + u' ' + spans.join(u' ') + QStringLiteral(" last %1").arg(m.lastChange.value_or(-1));
    }
    lines << QStringLiteral("first %1 last %2").arg(read.log.firstLine.value_or(-1)).arg(read.log.lastLine.value_or(-1));
    for (const history::Row &row : history::rows(read.log, {}, period))
        lines << QStringLiteral("%1 up %2 down %3 outages %4 longest %5")
                     .arg(row.ip)
                     .arg(row.upMs)
                     .arg(row.downMs)
                     .arg(row.outages.size())
                     .arg(row.longestMs);
    return lines;
}

const QList<history::Period> periods = {
    {0, readNow},                                   // "Tout le journal"
    {base + day, readNow},                          // from a midnight
    {base + day + 7 * hour + 13 * minute, readNow}, // from inside a day
    {base + 2 * day + 11 * hour, base + 3 * day + hour},
    {base + 5 * hour + 2 * minute, base + 2 * day}, // ending at a midnight
};

int count(ResultStore &store, const QString &query)
{
    QSqlQuery q(store.database());
    return q.exec(query) && q.next() ? q.value(0).toInt() : -1;
}

}

class StoreDaysTest : public QObject {
    Q_OBJECT
private slots:
    void daysReadAsTheirHours();
    void versionThreeIsBroughtUpToDate();
    void failedUpgradeLeavesVersionThree();
};

void StoreDaysTest::daysReadAsTheirHours()
{
    QTemporaryDir dir;
    ResultStore store(dir.path() + u'/');
    QVERIFY(writeDays(store));
    QCOMPARE(count(store, QStringLiteral("SELECT count(*) FROM days")), 4);
    QList<QStringList> withDays;
    for (const history::Period &period : periods)
        withDays << described(store, period);
    // The same read from the hours alone.
    QVERIFY(QSqlQuery(store.database()).exec(QStringLiteral("DELETE FROM days")));
    for (qsizetype i = 0; i < periods.size(); ++i)
        QCOMPARE(described(store, periods.at(i)), withDays.at(i));
    // The outages across midnights are one each, not cut at the day's end:
    // 5 h (22:00 to 03:00) and 39 min.
    const QStringList all = withDays.first();
    const auto first = std::find_if(all.cbegin(), all.cend(),
                                    [](const QString &line) { return line.startsWith(QStringLiteral("192.0.2.1 up ")); });
    QVERIFY(first != all.cend());
    QVERIFY2(first->contains(QStringLiteral(" down %1 outages 2 longest %2").arg(5 * hour + 39 * minute).arg(5 * hour)),
             qPrintable(*first));
}

// A store of version 3 made by this program's writer and then laid out as
// version 3 left it (no days, user_version 3): brought up to date, it gets
// the same day rows as a fold makes, and reads back the same.
void StoreDaysTest::versionThreeIsBroughtUpToDate()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    QList<QStringList> before;
    QList<QByteArray> days;
    {
        ResultStore store(folder);
        QVERIFY(writeDays(store));
        for (const history::Period &period : periods)
            before << described(store, period);
        QSqlQuery q(store.database());
        QVERIFY(q.exec(QStringLiteral("SELECT states FROM days ORDER BY day")));
        while (q.next())
            days << q.value(0).toByteArray();
    }
    {
        storefixture::RawStoreFile file(folder, QStringLiteral("v3"));
        QVERIFY(file.isOpen());
        const QByteArray failed = file.run({"DROP TABLE days", "DROP TABLE lookups", "PRAGMA user_version=3"});
        QVERIFY2(failed.isEmpty(), failed.constData());
        QSqlQuery q(file.database());
        QVERIFY(q.exec(QStringLiteral("SELECT group_concat(name) FROM (SELECT name FROM sqlite_master "
                                      "WHERE type = 'table' ORDER BY name)"))
                && q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("checks,hours,machines,rosters,tails"));
    }

    ResultStore store(folder);
    QCOMPARE(store.open(), MaybeStoreError());
    QCOMPARE(count(store, QStringLiteral("PRAGMA user_version")), ResultStore::schemaVersion);
    QSqlQuery q(store.database());
    QVERIFY(q.exec(QStringLiteral("SELECT states FROM days ORDER BY day")));
    QList<QByteArray> made;
    while (q.next())
        made << q.value(0).toByteArray();
    q.finish();
    QCOMPARE(made.size(), 4);
    QCOMPARE(made, days);
    for (qsizetype i = 0; i < periods.size(); ++i)
        QCOMPARE(described(store, periods.at(i)), before.at(i));
}

// The upgrade is one transaction: when it fails (here a table of the new
// version already there), the file stays of version 3, as it was.
void StoreDaysTest::failedUpgradeLeavesVersionThree()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    {
        ResultStore store(folder);
        QVERIFY(writeDays(store));
    }
    {
        storefixture::RawStoreFile file(folder, QStringLiteral("v3"));
        QVERIFY(file.isOpen());
        const QByteArray failed = file.run({"DROP TABLE days", "CREATE TABLE days(x)", "PRAGMA user_version=3"});
        QVERIFY2(failed.isEmpty(), failed.constData());
    }
    {
        ResultStore store(folder);
        QVERIFY(store.open());
    }
    storefixture::RawStoreFile file(folder, QStringLiteral("look"));
    QVERIFY(file.isOpen());
    QSqlQuery q(file.database());
    QVERIFY(q.exec(QStringLiteral("PRAGMA user_version")) && q.next());
    QCOMPARE(q.value(0).toInt(), 3);
    QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM days")) && q.next());
    QCOMPARE(q.value(0).toInt(), 0);
    QVERIFY(q.exec(QStringLiteral("SELECT count(*), count(states) FROM hours")) && q.next());
    QVERIFY(q.value(0).toInt() > 0);
    QCOMPARE(q.value(1).toInt(), q.value(0).toInt());
}

QTEST_GUILESS_MAIN(StoreDaysTest)
#include "tst_storedays.moc"
