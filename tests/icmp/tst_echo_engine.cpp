// The engine that keeps echo requests in flight, over a means of our own
// that sends nothing: pacing and the limits of requests at once, a time-out
// per request from its own send, requests asked ahead of the line,
// duplicate and late answers, batches dropped with requests outstanding,
// and the request book's numbering.
#include "icmp/address.h"
#include "icmp/engine.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>
#include <map>
#include <utility>

namespace {

class FakeMeans final : public echo::Means {
public:
    int limit = echo::maxOutstanding;
    int timeout = 200;
    std::map<quint16, echoaddr::Destination> inFlight;   // sequence -> destination
    QList<quint16> sent;
    QList<qint64> sentAtMs;
    QList<quint16> forgotten;
    QList<quint16> arrived;   // answers waiting to be read
    int most = 0;
    QElapsedTimer clock;

    FakeMeans() { clock.start(); }
    int capacity() const override { return limit; }
    int timeoutMs() const override { return timeout; }
    bool send(quint16 sequence, const echoaddr::Destination &destination, qint64 &sentAtNs) override
    {
        sentAtNs = echo::realTimeNs();
        inFlight[sequence] = destination;
        sent << sequence;
        sentAtMs << clock.elapsed();
        most = qMax(most, int(inFlight.size()));
        return true;
    }
    void forget(quint16 sequence) override
    {
        inFlight.erase(sequence);
        forgotten << sequence;
    }
    void drain() override
    {
        const QList<quint16> now = std::exchange(arrived, {});
        for (const quint16 sequence : now)
            reply(sequence);
    }
    void reply(quint16 sequence, const QString &result = QStringLiteral("ok"))
    {
        inFlight.erase(sequence);
        answer({sequence, monitor::stateOf(result), 5000});
    }
};

struct Rig {
    QList<std::pair<echo::Asker, ProbeResult>> results;
    echo::Engine engine{[this](const echo::Asker &asker, const ProbeResult &result) {
                            results.append({asker, result});
                        },
                        65530};
    FakeMeans *means = nullptr;

    Rig()
    {
        auto owned = std::make_unique<FakeMeans>();
        means = owned.get();
        engine.setMeans(std::move(owned));
    }
    void submit(quint64 batch, int count, const QString &prefix = QStringLiteral("192.0.2."))
    {
        for (int i = 0; i < count; ++i)
            engine.submit({batch, i}, prefix + QString::number(i % 250 + 1));
    }
    // Every other request to an IPv6 address: one line and one pace for both.
    void submitBothFamilies(quint64 batch, int count)
    {
        for (int i = 0; i < count; ++i)
            engine.submit({batch, i}, (i % 2 ? QStringLiteral("2001:db8::") : QStringLiteral("192.0.2."))
                                          + QString::number(i % 250 + 1));
    }
    QString resultOf(quint64 batch, int index) const
    {
        for (const auto &[asker, result] : results)
            if (asker.batch == batch && asker.index == index)
                return result.state == monitor::State::Unknown ? QStringLiteral("<empty>") : monitor::textOf(result.state);
        return QStringLiteral("<none>");
    }
};

}

class EchoEngineTest : public QObject {
    Q_OBJECT
private slots:
    // Requests leave one per millisecond on average, never more than the
    // means carries at once, and each gets its own sequence number.
    void pacingAndLimits_data()
    {
        QTest::addColumn<int>("capacity");
        QTest::addColumn<int>("requests");
        QTest::addColumn<bool>("bothFamilies");
        QTest::newRow("sockets") << echo::maxOutstanding << echo::maxOutstanding + 500 << false;
        QTest::newRow("ping program pool") << 64 << 200 << false;
        QTest::newRow("IPv4 and IPv6 in one line") << echo::maxOutstanding << echo::maxOutstanding + 500
                                                   << true;
    }
    void pacingAndLimits()
    {
        QFETCH(int, capacity);
        QFETCH(int, requests);
        QFETCH(bool, bothFamilies);
        Rig rig;
        rig.means->limit = capacity;
        rig.means->timeout = 60000;
        if (bothFamilies)
            rig.submitBothFamilies(1, requests);
        else
            rig.submit(1, requests);
        QVERIFY(rig.results.isEmpty());   // nothing from within submit
        QTRY_COMPARE_WITH_TIMEOUT(int(rig.means->sent.size()), capacity < requests ? capacity : requests, 10000);
        // Let the pacing run on a while: the limit holds.
        QTest::qWait(50);
        QCOMPARE(rig.means->most, qMin(capacity, requests));
        QCOMPARE(rig.engine.inFlight(), qMin(capacity, requests));
        // n sends take at least n - 1 - catchUp gaps.
        const int n = int(rig.means->sent.size());
        QVERIFY2(rig.means->sentAtMs.last() - rig.means->sentAtMs.first() >= n - 1 - echo::SendPacer::catchUp,
                 qPrintable(QString::number(rig.means->sentAtMs.last() - rig.means->sentAtMs.first())));
        // Answers free room for the rest, and the limit still holds.
        QElapsedTimer waited;
        waited.start();
        while (rig.means->sent.size() < requests && waited.elapsed() < 20000) {
            for (const auto &entry : std::map(rig.means->inFlight))
                rig.means->reply(entry.first);
            QTest::qWait(5);
        }
        QCOMPARE(int(rig.means->sent.size()), requests);
        QCOMPARE(rig.means->most, qMin(capacity, requests));
        QList<quint16> numbers = rig.means->sent;
        std::sort(numbers.begin(), numbers.end());
        QCOMPARE(std::unique(numbers.begin(), numbers.end()), numbers.end());
    }

    // Each request ends on its own time-out, counted from its own send, with
    // "erreur"; a reply in time gives "ok" and the means' round trip.
    void timeOutPerRequest()
    {
        Rig rig;
        rig.means->timeout = 300;
        rig.submit(1, 3);
        QTRY_COMPARE(rig.means->sent.size(), 3);
        rig.means->reply(rig.means->sent.at(1));
        QTRY_COMPARE(rig.results.size(), 1);
        QCOMPARE(rig.resultOf(1, 1), QStringLiteral("ok"));
        QCOMPARE(rig.results.first().second.roundTripMs(), 5u);
        QElapsedTimer waited;
        waited.start();
        QTRY_COMPARE_WITH_TIMEOUT(rig.results.size(), 3, 5000);
        QVERIFY2(waited.elapsed() >= 250, qPrintable(QString::number(waited.elapsed())));
        QCOMPARE(rig.resultOf(1, 0), QStringLiteral("erreur"));
        QCOMPARE(rig.resultOf(1, 2), QStringLiteral("erreur"));
        QCOMPARE(rig.means->forgotten.size(), 2);
    }

    // A request asked ahead leaves before every request still waiting in
    // line, after those asked ahead before it.
    void requestsAheadLeaveFirst()
    {
        Rig rig;
        rig.means->limit = 1;   // one at a time: the rest wait in line
        rig.means->timeout = 60000;
        rig.submit(1, 3);
        QTRY_COMPARE(int(rig.means->sent.size()), 1);
        rig.engine.submit({2, 0}, QStringLiteral("198.51.100.1"), true);
        rig.engine.submit({3, 0}, QStringLiteral("2001:db8::2"), true);
        rig.submit(4, 1, QStringLiteral("203.0.113."));
        QStringList order;
        while (rig.means->sent.size() < 6) {
            const auto [sequence, destination] = *rig.means->inFlight.begin();
            order << probeaddress::textOf(destination);
            rig.means->reply(sequence);
            const int before = int(rig.means->sent.size());
            QTRY_VERIFY(rig.means->sent.size() > before || before == 6);
        }
        order << probeaddress::textOf(rig.means->inFlight.begin()->second);
        const QStringList expected{"192.0.2.1", "198.51.100.1", "2001:db8::2", "192.0.2.2",
                                   "192.0.2.3", "203.0.113.1"};
        QCOMPARE(order, expected);
    }

    // As many requests may wait at once as the pace lets leave within the
    // 2 s time-out, so that silent machines do not slow the pace down.
    void outstandingMatchesThePace()
    {
        QCOMPARE(echo::maxOutstanding, 2000);
        QCOMPARE(echo::maxOutstanding * echo::sendGap, std::chrono::milliseconds(2000));
    }

    // An answer that arrived in time but is read only once the thread wakes
    // up past the time-out still counts: the means is drained before any
    // request runs out.
    void answerWaitingWhenTheThreadWakesLate()
    {
        Rig rig;
        rig.means->timeout = 1000;
        rig.submit(1, 2);
        QTRY_COMPARE(rig.means->sent.size(), 2);
        rig.means->arrived << rig.means->sent.at(0);
        QThread::msleep(1500);   // the thread held up past both time-outs
        QTRY_COMPARE(rig.results.size(), 2);
        QCOMPARE(rig.resultOf(1, 0), QStringLiteral("ok"));
        QCOMPARE(rig.resultOf(1, 1), QStringLiteral("erreur"));
    }

    // A second answer to a request, or one after its time-out, is not
    // delivered, and is never credited to another request.
    void duplicateAndLateAnswers()
    {
        Rig rig;
        rig.means->timeout = 200;
        rig.submit(1, 2);
        QTRY_COMPARE(rig.means->sent.size(), 2);
        const quint16 first = rig.means->sent.at(0);
        const quint16 second = rig.means->sent.at(1);
        rig.means->reply(first);
        rig.means->reply(first, QStringLiteral("erreur"));   // duplicate
        QTRY_COMPARE(rig.results.size(), 2);                  // 0 answered, 1 timed out
        rig.means->reply(second);                             // late
        QTest::qWait(20);
        QCOMPARE(rig.results.size(), 2);
        QCOMPARE(rig.resultOf(1, 0), QStringLiteral("ok"));
        QCOMPARE(rig.resultOf(1, 1), QStringLiteral("erreur"));
    }

    // A batch dropped with requests waiting and in flight: none of its
    // results comes, its requests are let go, another batch goes on.
    void cancelledBatch()
    {
        Rig rig;
        rig.means->timeout = 60000;
        rig.submit(1, 50);
        rig.submit(2, 2, QStringLiteral("198.51.100."));
        QTRY_VERIFY(rig.means->sent.size() >= 5);
        rig.engine.cancel(1);
        QTRY_COMPARE_WITH_TIMEOUT(int(rig.means->inFlight.size()), 2, 5000);
        for (const auto &[sequence, destination] : std::map(rig.means->inFlight))
            rig.means->reply(sequence);
        QTRY_COMPARE(rig.results.size(), 2);
        QCOMPARE(rig.resultOf(2, 0), QStringLiteral("ok"));
        QCOMPARE(rig.resultOf(2, 1), QStringLiteral("ok"));
        QVERIFY(rig.means->sent.size() < 52);
    }

    // Addresses that are no destination give "erreur" without a send; with
    // no means, or once the means said it cannot send, the empty result.
    void resultsWithoutSending()
    {
        Rig rig;
        const QStringList refused{"serveur", "0.0.0.0", "::", "ff02::1", "::ffff:0.0.0.0",
                                  "fe80::1%sentello-none"};
        for (int i = 0; i < refused.size(); ++i)
            rig.engine.submit({1, i}, refused.at(i));
        QTRY_COMPARE(rig.results.size(), refused.size());
        QVERIFY(rig.means->sent.isEmpty());
        for (int i = 0; i < refused.size(); ++i)
            QCOMPARE(rig.resultOf(1, i), QStringLiteral("erreur"));
        const int before = int(rig.results.size());

        rig.means->limit = 1;
        rig.submit(2, 3);
        QTRY_COMPARE(rig.means->sent.size(), 1);
        rig.means->reply(rig.means->sent.at(0), QString());   // "cannot send"
        QTRY_COMPARE(rig.results.size(), before + 3);
        QCOMPARE(rig.means->sent.size(), 1);   // not tried again for the others
        for (int i = 0; i < 3; ++i)
            QCOMPARE(rig.resultOf(2, i), QStringLiteral("<empty>"));

        rig.engine.setMeans(nullptr);
        rig.submit(3, 1);
        QTRY_COMPARE(rig.results.size(), before + 4);
        QCOMPARE(rig.resultOf(3, 0), QStringLiteral("<empty>"));
    }

    // The book hands out numbers in turn, wraps past 65535, skips numbers
    // still in flight, and refuses more than the limit.
    void requestBook()
    {
        echo::RequestBook book(65534);
        const auto now = echo::SteadyClock::now();
        QCOMPARE(*book.add({{1, 0}, echoaddr::ipv4(1), now, 0}), quint16(65534));
        QCOMPARE(*book.add({{1, 1}, echoaddr::ipv4(1), now, 0}), quint16(65535));
        QCOMPARE(*book.add({{1, 2}, echoaddr::ipv4(1), now, 0}), quint16(0));
        QVERIFY(book.take(65535));
        QVERIFY(!book.take(65535));
        while (!book.full())
            QVERIFY(book.add({{1, 3}, echoaddr::ipv4(1), now + std::chrono::seconds(1), 0}));
        QCOMPARE(book.size(), echo::maxOutstanding);
        QVERIFY(!book.add({{1, 4}, echoaddr::ipv4(1), now, 0}));
        const auto expired = book.takeExpired(now);
        QCOMPARE(int(expired.size()), 2);
        QCOMPARE(expired.at(0).first, quint16(65534));
        QCOMPARE(expired.at(1).first, quint16(0));
    }
};

QTEST_MAIN(EchoEngineTest)
#include "tst_echo_engine.moc"
