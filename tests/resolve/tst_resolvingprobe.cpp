// Host names in front of the probe: addresses pass untouched, a name is
// looked up and probed at its first address, its answer is kept for its time
// to live (30 s at least), and a name server that stops answering leaves the
// last good address in use for a day. Only a name that does not exist, or
// one never resolved, gets "erreur" with nothing sent.
#include "resolve/resolvingprobe.h"
#include "tests/support/fakes.h"

#include <QtTest>
#include <map>
#include <memory>

namespace {

using Failure = monitor::LookupFailure;
using Outcome = Lookup::Outcome;

// Lookups wait until the test answers them.
class FakeResolver final : public Resolver {
public:
    // Tests read this list to count lookups, for instance one lookup for three requests of a name,
    // and to see the trimmed spelling that was asked.
    QStringList asked;   // every lookup, in order
    // Never calls done itself: a lookup stays pending until the test calls answer(), so each test
    // chooses when a lookup ends and with what.
    void lookUp(const QString &name, Done done) override
    {
        asked << name;
        waiting_.push_back({name, std::move(done)});
    }
    // Compares names case-sensitively, so answerKept can check that the second round asked under
    // the spelling "ALPHA.test" as typed.
    bool waiting(const QString &name) const
    {
        for (const auto &[waitingName, done] : waiting_)
            if (waitingName == name)
                return true;
        return false;
    }
    // Completes the oldest pending lookup of this name. The callback is moved out and its entry
    // erased before it runs, so a callback that starts another lookup can append to waiting_
    // without invalidating the iterator.
    void answer(const QString &name, const Lookup &lookup)
    {
        for (auto it = waiting_.begin(); it != waiting_.end(); ++it)
            if (it->first == name) {
                const Done done = std::move(it->second);
                waiting_.erase(it);
                done(lookup);
                return;
            }
        // Reached only when no lookup of the name is pending; QFAIL records the failure and
        // returns from answer.
        QFAIL(qPrintable(QStringLiteral("no lookup of %1 waiting").arg(name)));
    }

private:
    std::vector<std::pair<QString, Done>> waiting_;
};

// Keyed by the request's index within its batch, so results.count(i) tells whether index i has
// reported yet.
struct Collected {
    std::map<int, ProbeResult> results;
    Probe::Done done()
    {
        // Captures this: each test declares its Collected before the batch, so the batch is
        // destroyed first when the scope ends.
        return [this](int index, const ProbeResult &result) { results[index] = result; };
    }
};

// Defaults to 60 s, well inside every delay the tests use, unless a row sets another time to live.
Lookup found(const QString &address, quint32 ttl = 60)
{
    return {Outcome::Found, address, ttl};
}

// A probe below that holds its requests for the test to answer, with
// names looked up by a resolver the test drives, on a clock it moves.
struct Rig {
    FakeClock clock;
    FakeProbe inner;
    FakeResolver resolver;
    // Declared after the members it takes by reference, so they are constructed before it and
    // destroyed after it.
    ResolvingProbe probe{inner, resolver, clock};
    // With hold set, requests stay in inner.waiting until the test replies, so sentBelow() shows
    // what went down and is still unanswered.
    Rig() { inner.hold = true; }

    // Addresses the inner probe holds, in send order; a request that has been replied to no longer
    // appears, as the second round of answerKept relies on.
    QStringList sentBelow() const
    {
        QStringList sent;
        for (const FakeProbe::Request &request : inner.waiting)
            sent << request.address;
        return sent;
    }
};

// Milliseconds as quint32; a day is 86,400,000, well within its range.
constexpr quint32 second = 1000;

}

class TestResolvingProbe : public QObject {
    Q_OBJECT
private slots:
    void addressesGoDownAsTyped();
    void nameLookedUp_data();
    void nameLookedUp();
    void answerKept_data();
    void answerKept();
    void nameGoneThenNoAnswer();
    void oneSlowNameHoldsNoOther();
    void sameNameOnceAtATime();
    void droppedBatchSendsNothing();
    void secondRequestJumpsTheLine();
};

void TestResolvingProbe::addressesGoDownAsTyped()
{
    Rig rig;
    Collected got;
    const QStringList typed{QStringLiteral("192.0.2.1 "), QStringLiteral("abc def"), QStringLiteral("::1"),
                            QString(), QStringLiteral("300.1.1.1")};
    const auto batch = rig.probe.start(typed, got.done());
    QVERIFY(rig.resolver.asked.isEmpty());
    QCOMPARE(rig.sentBelow(), typed);
    // Only index 2 reports, with a 3 ms round trip; probedAddress stays empty because no lookup
    // was made for it.
    rig.inner.reply(QStringLiteral("::1"), QStringLiteral("ok"), 3);
    QCOMPARE(got.results.size(), std::size_t(1));
    QCOMPARE(got.results[2].state, monitor::State::Up);
    QCOMPARE(got.results[2].roundTripMs(), 3u);
    QVERIFY(got.results[2].probedAddress.isEmpty());
    QCOMPARE(got.results[2].lookupFailure, Failure::None);
}

void TestResolvingProbe::nameLookedUp_data()
{
    // Outcome and failure are stored as int columns and cast back in the test.
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("sentBelow");   // empty: nothing sent
    QTest::addColumn<int>("failure");
    QTest::newRow("found") << int(Outcome::Found) << QStringLiteral("127.0.0.7") << int(Failure::None);
    QTest::newRow("no such name") << int(Outcome::NoSuchName) << QString() << int(Failure::NoSuchName);
    QTest::newRow("no answer, never known") << int(Outcome::NoAnswer) << QString() << int(Failure::NoAnswer);
}

void TestResolvingProbe::nameLookedUp()
{
    QFETCH(int, outcome);
    QFETCH(QString, sentBelow);
    QFETCH(int, failure);
    Rig rig;
    Collected got;
    // The trailing space is trimmed before the lookup, and the literal address goes down at once
    // while the lookup is still out.
    const auto batch = rig.probe.start({QStringLiteral("192.0.2.1"), QStringLiteral("alpha.test ")}, got.done());
    QCOMPARE(rig.resolver.asked, QStringList{QStringLiteral("alpha.test")});
    QCOMPARE(rig.sentBelow(), QStringList{QStringLiteral("192.0.2.1")});

    // The lookup carries an address only in the "found" row.
    rig.resolver.answer(QStringLiteral("alpha.test"),
                        {Outcome(outcome), sentBelow.isEmpty() ? QString() : sentBelow, 60});
    if (sentBelow.isEmpty()) {
        // Said at once, with nothing sent.
        QCOMPARE(got.results.count(1), std::size_t(1));
        QCOMPARE(got.results[1].state, monitor::State::Down);
        QVERIFY(got.results[1].probedAddress.isEmpty());
        QCOMPARE(int(got.results[1].lookupFailure), failure);
        // Lets queued events run, so a late send would show; only the literal address may still be
        // below.
        QTest::qWait(0);
        QCOMPARE(rig.sentBelow(), QStringList{QStringLiteral("192.0.2.1")});
        return;
    }
    QVERIFY(got.results.empty());
    // QTRY, because the resolved address goes down after answer() returns; no result is reported
    // until the inner probe replies.
    QTRY_COMPARE(rig.sentBelow(), (QStringList{QStringLiteral("192.0.2.1"), sentBelow}));
    rig.inner.reply(sentBelow, QStringLiteral("ok"), 4);
    QCOMPARE(got.results[1].state, monitor::State::Up);
    QCOMPARE(got.results[1].roundTripMs(), 4u);
    QCOMPARE(got.results[1].probedAddress, sentBelow);
    QCOMPARE(int(got.results[1].lookupFailure), failure);
}

void TestResolvingProbe::answerKept_data()
{
    QTest::addColumn<quint32>("ttl");
    QTest::addColumn<quint32>("later");           // ms after the first lookup
    QTest::addColumn<bool>("looksUpAgain");
    QTest::addColumn<int>("outcome");              // of the second lookup
    QTest::addColumn<QString>("probed");           // empty: nothing sent
    QTest::addColumn<int>("failure");
    const QString first = QStringLiteral("127.0.0.7");
    const QString moved = QStringLiteral("127.0.0.8");
    const int none = int(Failure::None);
    // Cases: ttl 1 with 29 s is still inside the 30 s floor, while ttl 1 at 30 s is due again.
    // When the lookup gets no answer, the last good address is kept for exactly 24 h; one more ms
    // gives erreur.
    QTest::newRow("within its ttl") << 120u << 119 * second << false << 0 << first << none;
    QTest::newRow("a short ttl is kept 30 s") << 1u << 29 * second << false << 0 << first << none;
    QTest::newRow("no ttl (hosts file) is kept 30 s") << 0u << 29 * second << false << 0 << first << none;
    QTest::newRow("due again, moved") << 1u << 30 * second << true << int(Outcome::Found) << moved << none;
    QTest::newRow("due again, no answer: last good") << 1u << 31 * second << true << int(Outcome::NoAnswer)
                                                     << first << int(Failure::NoAnswer);
    QTest::newRow("no answer a day later: last good") << 1u << 24 * 3600 * second << true
                                                      << int(Outcome::NoAnswer) << first << int(Failure::NoAnswer);
    QTest::newRow("no answer past a day: erreur") << 1u << 24 * 3600 * second + 1 << true
                                                  << int(Outcome::NoAnswer) << QString() << int(Failure::NoAnswer);
    QTest::newRow("gone: erreur at once") << 1u << 31 * second << true << int(Outcome::NoSuchName) << QString()
                                          << int(Failure::NoSuchName);
    QTest::newRow("near the clock's wrap") << 60u << 59 * second << false << 0 << first << none;
}

void TestResolvingProbe::answerKept()
{
    QFETCH(quint32, ttl);
    QFETCH(quint32, later);
    QFETCH(bool, looksUpAgain);
    QFETCH(int, outcome);
    QFETCH(QString, probed);
    QFETCH(int, failure);
    const QString name = QStringLiteral("alpha.test");
    Rig rig;
    // The clock starts 10 s before 2^32 - 1, so a 59 s wait crosses the 32-bit wrap.
    if (QByteArray(QTest::currentDataTag()) == "near the clock's wrap")
        rig.clock.ticks = 0xffffffffu - 10 * second;
    {
        Collected got;
        const auto batch = rig.probe.start({name}, got.done());
        rig.resolver.answer(name, found(QStringLiteral("127.0.0.7"), ttl));
        QTRY_COMPARE(rig.sentBelow(), QStringList{QStringLiteral("127.0.0.7")});
        rig.inner.reply(QStringLiteral("127.0.0.7"), QStringLiteral("ok"));
        QCOMPARE(got.results[0].state, monitor::State::Up);
    }
    rig.clock.ticks += later;
    Collected got;
    // Upper case: within the ttl the answer kept for "alpha.test" serves "ALPHA.test" with no
    // lookup, so cached names match regardless of case.
    const auto batch = rig.probe.start({QStringLiteral("ALPHA.test")}, got.done());
    QCOMPARE(rig.resolver.waiting(QStringLiteral("ALPHA.test")), looksUpAgain);
    if (looksUpAgain)
        rig.resolver.answer(QStringLiteral("ALPHA.test"), {Outcome(outcome), QStringLiteral("127.0.0.8"), 60});
    if (probed.isEmpty()) {
        QCOMPARE(got.results[0].state, monitor::State::Down);
        QCOMPARE(int(got.results[0].lookupFailure), failure);
        QVERIFY(rig.sentBelow().isEmpty());
        return;
    }
    QTRY_COMPARE(rig.sentBelow(), QStringList{probed});
    rig.inner.reply(probed, QStringLiteral("ok"), 2);
    QCOMPARE(got.results[0].state, monitor::State::Up);
    QCOMPARE(got.results[0].probedAddress, probed);
    QCOMPARE(int(got.results[0].lookupFailure), failure);
}

// Found with ttl 1, then NoSuchName 31 s later, then NoAnswer: the final lookup finds no last good
// address. Each batch overwrites results[0], so the checks read the third one.
void TestResolvingProbe::nameGoneThenNoAnswer()
{
    // A name found not to exist leaves no last good address behind.
    const QString name = QStringLiteral("alpha.test");
    Rig rig;
    Collected got;
    auto batch = rig.probe.start({name}, got.done());
    rig.resolver.answer(name, found(QStringLiteral("127.0.0.7"), 1));
    rig.clock.ticks += 31 * second;
    // Reassigning batch drops the previous batch.
    batch = rig.probe.start({name}, got.done());
    rig.resolver.answer(name, {Outcome::NoSuchName, {}, 0});
    batch = rig.probe.start({name}, got.done());
    rig.resolver.answer(name, {Outcome::NoAnswer, {}, 0});
    QCOMPARE(got.results[0].state, monitor::State::Down);
    QVERIFY(got.results[0].probedAddress.isEmpty());
    QCOMPARE(got.results[0].lookupFailure, Failure::NoAnswer);
}

void TestResolvingProbe::oneSlowNameHoldsNoOther()
{
    Rig rig;
    Collected got;
    const auto batch = rig.probe.start({QStringLiteral("slow.test"), QStringLiteral("quick.test"),
                                        QStringLiteral("other.test")},
                                       got.done());
    // Every lookup is out at once.
    QCOMPARE(rig.resolver.asked.size(), 3);
    rig.resolver.answer(QStringLiteral("quick.test"), found(QStringLiteral("127.0.0.2")));
    rig.resolver.answer(QStringLiteral("other.test"), found(QStringLiteral("127.0.0.3")));
    // Both go down together, in one batch, without waiting for the slow one.
    QTRY_COMPARE(rig.sentBelow(), (QStringList{QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.3")}));
    // Both resolved addresses go down to the inner probe in a single batch.
    QCOMPARE(rig.inner.batchesStarted, 1);
    rig.inner.reply(QStringLiteral("127.0.0.3"), QStringLiteral("erreur"));
    QCOMPARE(got.results[2].state, monitor::State::Down);
    QCOMPARE(got.results[2].probedAddress, QStringLiteral("127.0.0.3"));
    // The unanswered slow name has reported nothing.
    QVERIFY(!got.results.count(0));
}

void TestResolvingProbe::sameNameOnceAtATime()
{
    Rig rig;
    Collected first;
    Collected second;
    const auto one = rig.probe.start({QStringLiteral("alpha.test"), QStringLiteral("alpha.test")}, first.done());
    const auto two = rig.probe.start({QStringLiteral("alpha.test")}, second.done());
    // Three requests for one name, two in one batch and one in another, share a single lookup.
    QCOMPARE(rig.resolver.asked.size(), 1);
    // A NoSuchName reply reports all three requests synchronously, inside this call.
    rig.resolver.answer(QStringLiteral("alpha.test"), {Outcome::NoSuchName, {}, 0});
    QCOMPARE(first.results.size(), std::size_t(2));
    QCOMPARE(second.results.size(), std::size_t(1));
    QCOMPARE(second.results[0].lookupFailure, Failure::NoSuchName);
}

void TestResolvingProbe::droppedBatchSendsNothing()
{
    Rig rig;
    Collected got;
    auto batch = rig.probe.start({QStringLiteral("alpha.test")}, got.done());
    // Dropping the batch before its lookup ends: the answer arrives, but nothing is sent and
    // nothing is reported.
    batch.reset();
    rig.resolver.answer(QStringLiteral("alpha.test"), found(QStringLiteral("127.0.0.7")));
    // Gives any queued send time to happen before checking that none did.
    QTest::qWait(20);
    QVERIFY(rig.sentBelow().isEmpty());
    QVERIFY(got.results.empty());
}

void TestResolvingProbe::secondRequestJumpsTheLine()
{
    Rig rig;
    Collected got;
    auto batch = rig.probe.start({QStringLiteral("alpha.test")}, got.done());
    rig.resolver.answer(QStringLiteral("alpha.test"), found(QStringLiteral("127.0.0.7")));
    QTRY_COMPARE(rig.inner.batchesStarted, 1);
    QCOMPARE(rig.inner.batchesStartedAhead, 0);
    // The confirmation of a silent machine: its address is known by now.
    const auto again = rig.probe.startAhead({QStringLiteral("alpha.test")}, got.done());
    QCOMPARE(rig.inner.batchesStartedAhead, 1);
    QCOMPARE(rig.resolver.asked.size(), 1);
}

QTEST_GUILESS_MAIN(TestResolvingProbe)
#include "tst_resolvingprobe.moc"
