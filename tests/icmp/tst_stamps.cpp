// When an answer counts, for every means alike: stamped by the kernel
// within the time-out of its request; a clock set back meanwhile does not
// turn an answer into a silence.
#include "icmp/wire/stamps.h"

#include <QtTest>

class TestStamps : public QObject {
    Q_OBJECT
private slots:
    void inTime_data();
    void inTime();
};

void TestStamps::inTime_data()
{
    QTest::addColumn<qint64>("afterNs");   // the receive stamp minus the send time
    QTest::addColumn<bool>("counts");
    QTest::addColumn<uint>("us");
    QTest::newRow("at once") << qint64(0) << true << 0u;
    QTest::newRow("1,5 ms") << qint64(1'500'000) << true << 1500u;
    QTest::newRow("at the time-out") << qint64(2'000'000'000) << true << 2'000'000u;
    QTest::newRow("just past it") << qint64(2'000'000'001) << false << 2'000'000u;
    QTest::newRow("long past it") << qint64(60'000'000'000) << false << 60'000'000u;
    // Past what 32 bits of microseconds hold: the largest count, not a wrap.
    QTest::newRow("two hours past") << qint64(7'200'000'000'000) << false << 4'294'967'295u;
    // The real-time clock was set back between the send and the answer.
    QTest::newRow("the clock set back") << qint64(-3'000'000'000) << true << 0u;
}

void TestStamps::inTime()
{
    QFETCH(qint64, afterNs);
    const std::int64_t sent = stamps::realTimeNs();
    QTEST(stamps::inTime(sent, sent + afterNs), "counts");
    QTEST(uint(stamps::wholeUs(sent, sent + afterNs)), "us");
}

QTEST_GUILESS_MAIN(TestStamps)
#include "tst_stamps.moc"
