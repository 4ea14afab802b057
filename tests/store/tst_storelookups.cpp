// How each host name was reached, kept in the store as its changes: a row
// only when the lookup's outcome or address differs from the last (read
// again after the store is opened anew), none for an address typed as such,
// the period's rows read with the one in force at its start, and old rows
// dropped with the hours but for the last before them. An older file gets
// the table.
#include "store/resultstore.h"
#include "store/storereading.h"
#include "tests/store/storefixture.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr qint64 minute = 60 * 1000;
constexpr qint64 day = 24 * 60 * minute;
const qint64 start = 1797170400000;
const QString name = QStringLiteral("nas.test");
const monitor::MachineKey nas{name, QStringLiteral("NAS"), 1};

using Failure = monitor::LookupFailure;

ResultStore::Entry nasEntry(Failure failure, const QString &address)
{
    ResultStore::Entry entry{name, QStringLiteral("NAS"), {monitor::State::Up, false, 3}};
    if (address.isEmpty())
        entry.result = {monitor::State::Down, false, 0};
    entry.probedAddress = address;
    entry.lookupFailure = failure;
    return entry;
}

ResultStore::Entry typed()
{
    return {storefixture::address(0), QStringLiteral("Routeur"), {monitor::State::Up, false, 1}};
}

int rows(ResultStore &store)
{
    QSqlQuery query(store.database());
    return query.exec(QStringLiteral("SELECT count(*) FROM lookups")) && query.next() ? query.value(0).toInt() : -1;
}

QStringList texts(const QList<storereading::LookupChange> &changes)
{
    QStringList out;
    for (const storereading::LookupChange &c : changes)
        out << QStringLiteral("%1 %2 %3").arg((c.time - start) / minute).arg(int(c.failure)).arg(c.address);
    return out;
}

}

class StoreLookupsTest : public QObject {
    Q_OBJECT
private slots:
    void onlyChangesAreKept();
    void oldRowsGoButTheLastBeforeThem();
    void olderFileGetsTheTable();
};

void StoreLookupsTest::onlyChangesAreKept()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    {
        ResultStore store(folder);
        QCOMPARE(store.open(), MaybeStoreError());
        const QList<std::pair<Failure, QString>> checks = {
            {Failure::None, QStringLiteral("10.0.0.9")},       // 0: found
            {Failure::None, QStringLiteral("10.0.0.9")},       // 3: the same
            {Failure::NoAnswer, QStringLiteral("10.0.0.9")},   // 6: the last good address
            {Failure::NoAnswer, QStringLiteral("10.0.0.9")},   // 9: the same
            {Failure::NoSuchName, QString()},                  // 12: nothing sent
        };
        for (int i = 0; i < checks.size(); ++i)
            QCOMPARE(store.write(start + 3 * i * minute, {typed(), nasEntry(checks[i].first, checks[i].second)}),
                     MaybeStoreError());
        QCOMPARE(rows(store), 3);
    }
    ResultStore store(folder);
    QCOMPARE(store.open(), MaybeStoreError());
    // Opened anew: the last row is read back, and the same outcome adds none.
    QCOMPARE(store.write(start + 15 * minute, {typed(), nasEntry(Failure::NoSuchName, QString())}),
             MaybeStoreError());
    QCOMPARE(rows(store), 3);
    QCOMPARE(store.write(start + 18 * minute, {typed(), nasEntry(Failure::None, QStringLiteral("10.0.0.10"))}),
             MaybeStoreError());
    QCOMPARE(rows(store), 4);

    MaybeStoreError error;
    // From 10:00 on: the row in force then (found at 6) comes first.
    QCOMPARE(texts(storereading::lookups(store, nas, start + 10 * minute, start + day, &error)),
             (QStringList{QStringLiteral("6 2 10.0.0.9"), QStringLiteral("12 1 "), QStringLiteral("18 0 10.0.0.10")}));
    QCOMPARE(texts(storereading::lookups(store, nas, start - day, start + 12 * minute, &error)),
             (QStringList{QStringLiteral("0 0 10.0.0.9"), QStringLiteral("6 2 10.0.0.9")}));
    QCOMPARE(error, MaybeStoreError());
    // An address typed as such is never looked up.
    QVERIFY(storereading::lookups(store, {storefixture::address(0), QStringLiteral("Routeur"), 1}, start - day,
                                  start + day)
                .isEmpty());
}

// The hours go after 400 days; so do the lookup rows older than that, but
// for each machine's last one before, which still holds when they begin.
void StoreLookupsTest::oldRowsGoButTheLastBeforeThem()
{
    QTemporaryDir dir;
    ResultStore store(dir.path() + u'/');
    QCOMPARE(store.open(), MaybeStoreError());
    QCOMPARE(store.write(start, {nasEntry(Failure::None, QStringLiteral("10.0.0.9"))}), MaybeStoreError());
    QCOMPARE(store.write(start + 3 * minute, {nasEntry(Failure::NoAnswer, QStringLiteral("10.0.0.9"))}),
             MaybeStoreError());
    QCOMPARE(store.write(start + 402 * day, {nasEntry(Failure::NoAnswer, QStringLiteral("10.0.0.9"))}),
             MaybeStoreError());
    QCOMPARE(store.fold(start + 402 * day, 2), MaybeStoreError());
    QCOMPARE(rows(store), 1);
    QCOMPARE(texts(storereading::lookups(store, nas, start + 401 * day, start + 403 * day)),
             QStringList{QStringLiteral("3 2 10.0.0.9")});
}

void StoreLookupsTest::olderFileGetsTheTable()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    {
        storefixture::RawStoreFile file(folder, QStringLiteral("v1"));
        QVERIFY(file.isOpen());
        const QByteArray failed = file.run(storefixture::versionOne({"PRAGMA user_version=1"}));
        QVERIFY2(failed.isEmpty(), failed.constData());
    }
    ResultStore store(folder);
    QCOMPARE(store.open(), MaybeStoreError());
    QCOMPARE(store.write(start, {nasEntry(Failure::NoSuchName, QString())}), MaybeStoreError());
    QCOMPARE(texts(storereading::lookups(store, nas, start, start + day)), QStringList{QStringLiteral("0 1 ")});
}

QTEST_GUILESS_MAIN(StoreLookupsTest)
#include "tst_storelookups.moc"
