// The cache of host names on the clock's 64-bit monotonic milliseconds: an
// answer ages the same past 2^32 ms (49.7 days) as before it, so a month-old
// answer never comes back as fresh or as "last good" when a 32-bit counter
// would have wrapped, and a name is forgotten a day after its last answer,
// whether still asked for or not.
#include "resolve/namecache.h"
#include "tests/support/fakes.h"

#include <QtTest>

namespace {

using Failure = monitor::LookupFailure;
using Outcome = Lookup::Outcome;

constexpr qint64 second = 1000;
constexpr qint64 day = 24 * 3600 * second;
constexpr qint64 wrap = qint64(1) << 32;   // where a 32-bit millisecond counter starts again

const QString name = QStringLiteral("alpha.test");
const QString address = QStringLiteral("192.0.2.7");

Lookup found(quint32 ttl)
{
    return {Outcome::Found, address, ttl};
}

Lookup noAnswer()
{
    return {Outcome::NoAnswer, QString(), 0};
}

}

class TestNameCache : public QObject {
    Q_OBJECT
private slots:
    void ageAcrossTheWrap_data();
    void ageAcrossTheWrap();
    void staleNamesForgotten();
    void askedNamesKeptForADay();
};

void TestNameCache::ageAcrossTheWrap_data()
{
    QTest::addColumn<qint64>("start");      // the clock when the name was found
    QTest::addColumn<qint64>("later");      // ms after that
    QTest::addColumn<bool>("fresh");
    QTest::addColumn<bool>("lastGood");     // a lookup with no answer still gives the address
    QTest::newRow("within its ttl, across 2^32") << wrap - 10 * second << 59 * second << true << true;
    QTest::newRow("past its ttl, across 2^32") << wrap - 10 * second << 61 * second << false << true;
    QTest::newRow("a day, started past 2^32") << 3 * wrap + 5 << day << false << true;
    QTest::newRow("past a day, started past 2^32") << 3 * wrap + 5 << day + 1 << false << false;
    // 2^32 ms later a 32-bit counter reads 10 s after the answer.
    QTest::newRow("49.7 days and 10 s later") << qint64(1000) << wrap + 10 * second << false << false;
    QTest::newRow("twice 49.7 days later") << qint64(1000) << 2 * wrap << false << false;
}

void TestNameCache::ageAcrossTheWrap()
{
    QFETCH(qint64, start);
    QFETCH(qint64, later);
    QFETCH(bool, fresh);
    QFETCH(bool, lastGood);
    FakeClock clock;
    clock.ticks = start;
    NameCache cache(clock);
    QCOMPARE(cache.settle(name, found(60)).address, address);
    QCOMPARE(cache.fresh(name), std::optional<QString>(address));

    clock.ticks += later;
    QCOMPARE(cache.fresh(name).has_value(), fresh);
    if (fresh)
        return;
    const NameCache::Target target = cache.settle(name, noAnswer());
    QCOMPARE(target.address, lastGood ? address : QString());
    QCOMPARE(target.failure, Failure::NoAnswer);
}

void TestNameCache::staleNamesForgotten()
{
    // Names found once and never asked for again (taken off the list) go a
    // day after their answer; a name found since stays.
    FakeClock clock;
    clock.ticks = wrap - 1;
    NameCache cache(clock);
    for (int i = 0; i < 1000; ++i)
        cache.settle(QStringLiteral("gone%1.test").arg(i), found(300));
    clock.ticks += 12 * 3600 * second;
    cache.settle(name, found(300));
    cache.forgetStale();
    QCOMPARE(cache.size(), 1001);   // nothing is a day old yet

    clock.ticks += 12 * 3600 * second + 1;
    cache.forgetStale();
    QCOMPARE(cache.size(), 1);
    QCOMPARE(cache.settle(QStringLiteral("gone7.test"), noAnswer()).address, QString());
    QCOMPARE(cache.settle(name, noAnswer()).address, address);

    clock.ticks += 12 * 3600 * second;
    cache.forgetStale();
    QCOMPARE(cache.size(), 0);
}

void TestNameCache::askedNamesKeptForADay()
{
    // A name still asked for but whose lookups get no answer is forgotten
    // too, once its last good address may no longer stand in.
    FakeClock clock;
    NameCache cache(clock);
    cache.settle(name, found(1));
    for (int hour = 1; hour <= 24; ++hour) {
        clock.ticks += 3600 * second;
        cache.forgetStale();
        QVERIFY(!cache.fresh(name));
        QCOMPARE(cache.settle(name, noAnswer()).address, address);
    }
    clock.ticks += 1;
    cache.forgetStale();
    QCOMPARE(cache.size(), 0);
    QCOMPARE(cache.settle(name, noAnswer()).address, QString());
}

QTEST_GUILESS_MAIN(TestNameCache)
#include "tst_namecache.moc"
