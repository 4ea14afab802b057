// The requests of one check: a machine that answered before and is silent
// now is asked once more, at once, before its silence counts; every other
// machine gets exactly one request.
#include "check/checkbatch.h"
#include "tests/support/fakes.h"

#include <QtTest>
#include <map>
#include <memory>

namespace {

// The fake probe's answers, and the states before a check.
const QString ok = QStringLiteral("ok");
// Text answers for the fake probe, and below them the states a batch is given for before the
// check.
const QString erreur = QStringLiteral("erreur");
constexpr monitor::State up = monitor::State::Up;
constexpr monitor::State down = monitor::State::Down;

// What a batch handed over: index -> result.
struct Collected {
    // Results keyed by row index; a second delivery for the same index would overwrite, so calls
    // counts deliveries on their own.
    std::map<int, ProbeResult> results;
    int calls = 0;
    // The callback captures this, so a Collected must outlive any batch it is handed to.
    Probe::Done done()
    {
        return [this](int index, const ProbeResult &result) {
            ++calls;
            results[index] = result;
        };
    }
};

QStringList addresses(int count)
{
    QStringList list;
    for (int i = 1; i <= count; ++i)
        list << QStringLiteral("192.0.2.%1").arg(i);
    return list;
}

}

class TestCheckBatch : public QObject {
    Q_OBJECT
private slots:
    void asksAgain_data();
    void asksAgain();
    void oneMachine_data();
    void oneMachine();
    void secondRequestLeavesAtOnce();
    void nameSentNothingIsNotAskedAgain_data();
    void nameSentNothingIsNotAskedAgain();
    void countsOverATable();
    void repeatedFirstAnswerWaitsForTheSecond();
    void droppingTheBatchDropsSecondRequests();
    void droppedFromInsideItsOwnCallback();
    void nothingFromWithinStart();
};

void TestCheckBatch::asksAgain_data()
{
    QTest::addColumn<QString>("lastState");
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("again");
    // Only Up before and Down now leads to a second request; no state, erreur or no means never
    // does.
    QTest::newRow("ok, silent") << ok << erreur << true;
    QTest::newRow("ok, answering") << ok << ok << false;
    QTest::newRow("ok, no means") << ok << QString() << false;
    QTest::newRow("no state, silent") << QString() << erreur << false;
    QTest::newRow("erreur, silent") << erreur << erreur << false;
    QTest::newRow("erreur, answering") << erreur << ok << false;
    // "OK" in capitals is not the ok text, so the state before does not count as Up and nothing is
    // asked again.
    QTest::newRow("states are exact texts") << QStringLiteral("OK") << erreur << false;
}

void TestCheckBatch::asksAgain()
{
    QFETCH(QString, lastState);
    QFETCH(QString, result);
    QFETCH(bool, again);
    QCOMPARE(CheckBatch::asksAgain(monitor::stateOf(lastState), monitor::stateOf(result)), again);
}

void TestCheckBatch::oneMachine_data()
{
    QTest::addColumn<QString>("lastState");
    QTest::addColumn<QStringList>("answers");   // to its successive requests
    QTest::addColumn<QString>("reported");
    // Time of the answer that decided the result, 0 when that answer was a silence; "ok, one echo
    // lost" takes answer 1 at 10 + 1 = 11 ms.
    QTest::addColumn<quint32>("reportedMs");
    QTest::addColumn<bool>("askedAgain");   // the second request decided
    QTest::addColumn<int>("sent");
    QTest::addColumn<int>("answered");

    // Each answer n comes with a time of 10 + n ms; a silence has none.
    QTest::newRow("ok, one echo lost") << ok << QStringList{erreur, ok} << ok << 11u << true << 1 << 1;
    QTest::newRow("ok, silent twice") << ok << QStringList{erreur, erreur} << erreur << 0u << true << 1 << 0;
    // A no-means reply still carries a time, 11 ms, but does not count as an answered
    // confirmation.
    QTest::newRow("ok, then no means") << ok << QStringList{erreur, QString()} << QString() << 11u << true << 1 << 0;
    QTest::newRow("ok, answering") << ok << QStringList{ok} << ok << 10u << false << 0 << 0;
    QTest::newRow("ok, no means") << ok << QStringList{QString()} << QString() << 10u << false << 0 << 0;
    QTest::newRow("no state, silent") << QString() << QStringList{erreur} << erreur << 0u << false << 0 << 0;
    QTest::newRow("erreur, silent") << erreur << QStringList{erreur} << erreur << 0u << false << 0 << 0;
    QTest::newRow("erreur, answering") << erreur << QStringList{ok} << ok << 10u << false << 0 << 0;
}

void TestCheckBatch::oneMachine()
{
    QFETCH(QString, lastState);
    QFETCH(QStringList, answers);
    QFETCH(QString, reported);
    QFETCH(quint32, reportedMs);
    QFETCH(bool, askedAgain);
    QFETCH(int, sent);
    QFETCH(int, answered);

    FakeProbe probe;
    // With hold set the fake keeps every request waiting until reply is called, so the test
    // chooses the order of answers.
    probe.hold = true;
    Collected got;
    const QString address = QStringLiteral("192.0.2.7");
    const std::unique_ptr<CheckBatch> batch =
        CheckBatch::start(probe, {address}, {monitor::stateOf(lastState)}, got.done());
    // Before each reply nothing is delivered yet and exactly one request for row 0 is waiting.
    for (int n = 0; n < answers.size(); ++n) {
        QCOMPARE(got.calls, 0);
        QCOMPARE(probe.waiting.size(), 1);   // one request out at a time
        QCOMPARE(probe.waiting.first().index, 0);
        probe.reply(address, answers.at(n), 10u + quint32(n));
    }
    QVERIFY(probe.waiting.isEmpty());   // and no more than these
    // Each request is a probe batch of its own, so both counts equal the number of answers given.
    QCOMPARE(probe.probed.size(), answers.size());
    QCOMPARE(probe.batchesStarted, answers.size());
    QCOMPARE(got.calls, 1);
    QCOMPARE(monitor::textOf(got.results.at(0).state), reported);
    QCOMPARE(got.results.at(0).roundTripMs(), reportedMs);
    QCOMPARE(got.results.at(0).askedAgain, askedAgain);
    QCOMPARE(batch->confirmationsSent(), sent);
    QCOMPARE(batch->confirmationsAnswered(), answered);
}

void TestCheckBatch::nameSentNothingIsNotAskedAgain_data()
{
    using Failure = monitor::LookupFailure;
    QTest::addColumn<QString>("probedAt");
    QTest::addColumn<int>("failure");
    QTest::addColumn<int>("requests");
    // A name that found no address is not asked again; a name still probed at its last good
    // address, or found and silent, gets a second request.
    QTest::newRow("no such name") << QString() << int(Failure::NoSuchName) << 1;
    QTest::newRow("no answer, none known") << QString() << int(Failure::NoAnswer) << 1;
    QTest::newRow("no answer, last good address silent") << QStringLiteral("192.0.2.7") << int(Failure::NoAnswer) << 2;
    QTest::newRow("found, silent") << QStringLiteral("192.0.2.7") << int(Failure::None) << 2;
}

void TestCheckBatch::nameSentNothingIsNotAskedAgain()
{
    QFETCH(QString, probedAt);
    QFETCH(int, failure);
    QFETCH(int, requests);
    FakeProbe probe;
    const QString name = QStringLiteral("imprimante.test");
    probe.results[name] = erreur;
    // The fake resolves the name to probedAt with the given failure, and every probe of it answers
    // erreur.
    probe.lookups[name] = {probedAt, monitor::LookupFailure(failure)};
    Collected got;
    const std::unique_ptr<CheckBatch> batch = CheckBatch::start(probe, {name}, {up}, got.done());
    // Without hold the fake answers from the event loop, so delivery is polled.
    QTRY_COMPARE(got.calls, 1);
    QCOMPARE(got.results.at(0).state, down);
    QCOMPARE(got.results.at(0).probedAddress, probedAt);
    QCOMPARE(probe.batchesStarted, requests);
    // Every request after the first is a confirmation.
    QCOMPARE(batch->confirmationsSent(), requests - 1);
}

// The second request goes out as soon as the first is over, whatever the
// other machines are still doing; the others' results are handed over as
// they come.
void TestCheckBatch::secondRequestLeavesAtOnce()
{
    FakeProbe probe;
    probe.hold = true;
    Collected got;
    const QStringList table = addresses(3);
    const std::unique_ptr<CheckBatch> batch =
        CheckBatch::start(probe, table, {up, up, up}, got.done());
    // All three first requests leave together when the batch starts.
    QCOMPARE(probe.waiting.size(), 3);

    probe.reply(table.at(0), erreur, 2000);
    // Row 0's silence put its second request at the back of the queue, behind rows 1 and 2.
    QCOMPARE(probe.waiting.size(), 3);   // 1 and 2, and 0 again
    QCOMPARE(probe.waiting.last().address, table.at(0));
    QCOMPARE(batch->confirmationsSent(), 1);
    // Ahead of first requests still waiting: the rows below wait for it.
    QCOMPARE(probe.batchesStartedAhead, 1);
    QCOMPARE(got.calls, 0);

    // Row 2's answer is handed over at once, without waiting for row 0's second request.
    probe.reply(table.at(2), ok, 5);
    QCOMPARE(got.calls, 1);
    QCOMPARE(got.results.at(2).state, up);
    // Row 0's second answer decides its result: up, with that answer's 9 ms.
    probe.reply(table.at(0), ok, 9);
    QCOMPARE(got.results.at(0).state, up);
    QCOMPARE(got.results.at(0).roundTripMs(), 9u);
    probe.reply(table.at(1), ok, 3);
    QCOMPARE(got.calls, 3);
    QVERIFY(probe.waiting.isEmpty());
    // The one confirmation sent was answered.
    QCOMPARE(batch->confirmationsAnswered(), 1);
}

// The fake probe answering by itself, from the event loop, over a table of
// every kind of machine.
void TestCheckBatch::countsOverATable()
{
    FakeProbe probe;
    const QStringList table = addresses(7);
    // Row 4 was down and row 5 had no state, so neither is asked again when silent.
    const QList<monitor::State> before{up, up, up, up, down, monitor::State::Unknown, up};
    probe.nextResults = {{table.at(0), {erreur, ok}},          // one echo lost
                         {table.at(1), {erreur, erreur}},      // down
                         {table.at(2), {ok}},                  // up
                         {table.at(3), {erreur, ok}},          // one echo lost
                         {table.at(4), {erreur}},              // still down
                         {table.at(5), {erreur}},              // first check
                         {table.at(6), {QString()}}};          // no means
    Collected got;
    const std::unique_ptr<CheckBatch> batch = CheckBatch::start(probe, table, before, got.done());
    QTRY_COMPARE(got.calls, 7);
    // Confirmations go to rows 0, 1 and 3, Up before and silent first; rows 0 and 3 answer them,
    // giving 7 first requests + 3 = 10 probes.
    QCOMPARE(batch->confirmationsSent(), 3);
    QCOMPARE(batch->confirmationsAnswered(), 2);
    const QStringList expected{ok, erreur, ok, ok, erreur, erreur, QString()};
    for (int i = 0; i < 7; ++i)
        QCOMPARE(monitor::textOf(got.results.at(i).state), expected.at(i));
    QCOMPARE(probe.probed.count(table.at(0)), 2);
    QCOMPARE(probe.probed.count(table.at(1)), 2);
    QCOMPARE(probe.probed.count(table.at(3)), 2);
    QCOMPARE(probe.probed.size(), 10);
    // Runs the event loop once more to catch any late or doubled delivery.
    QCoreApplication::processEvents();
    QCOMPARE(got.calls, 7);   // nothing more comes
}

// A first request answered twice (a probe should not, but a repeated
// answer must not cut the second request short).
void TestCheckBatch::repeatedFirstAnswerWaitsForTheSecond()
{
    FakeProbe probe;
    probe.hold = true;
    Collected got;
    const QString address = QStringLiteral("192.0.2.7");
    const std::unique_ptr<CheckBatch> batch = CheckBatch::start(probe, {address}, {up}, got.done());
    // Copied before replying so the same request can be put back and answered a second time.
    const FakeProbe::Request first = probe.waiting.first();
    probe.reply(address, erreur);
    // Putting the first request back in front makes the next reply match it again, as a doubled
    // first answer.
    probe.waiting.prepend(first);
    probe.reply(address, erreur);
    QCOMPARE(got.calls, 0);
    // The doubled silence starts no further confirmation and delivers nothing.
    QCOMPARE(batch->confirmationsSent(), 1);
    probe.reply(address, ok, 4);
    QCOMPARE(got.calls, 1);
    QCOMPARE(got.results.at(0).state, up);
    QCOMPARE(got.results.at(0).roundTripMs(), 4u);
}

void TestCheckBatch::droppingTheBatchDropsSecondRequests()
{
    FakeProbe probe;
    probe.hold = true;
    Collected got;
    const QStringList table = addresses(2);
    std::unique_ptr<CheckBatch> batch = CheckBatch::start(probe, table, {up, up}, got.done());
    probe.reply(table.at(0), erreur);
    // Row 0's second request is waiting together with row 1's first.
    QCOMPARE(probe.waiting.size(), 2);
    const FakeProbe::Request second = probe.waiting.last();
    // Destroying the batch withdraws its waiting requests from the probe, and no callback runs.
    batch.reset();
    QVERIFY(probe.waiting.isEmpty());
    QVERIFY(!probe.batchAlive(second.batch));
    QVERIFY(!probe.batchAlive(1));
    QCOMPARE(got.calls, 0);
}

void TestCheckBatch::droppedFromInsideItsOwnCallback()
{
    FakeProbe probe;
    probe.hold = true;
    const QStringList table = addresses(2);
    std::unique_ptr<CheckBatch> batch;
    int calls = 0;
    // The callback resets the pointer that owns the batch, destroying the batch while its own
    // callback runs.
    batch = CheckBatch::start(probe, table, {up, up}, [&](int, const ProbeResult &) {
        ++calls;
        batch.reset();   // the receiver ends the check on its first result
    });
    probe.reply(table.at(0), erreur);
    // The ok answer delivers row 0's result, and the callback then destroys the batch.
    probe.reply(table.at(0), ok);   // the second request ends it
    QCOMPARE(calls, 1);
    QVERIFY(!batch);
    QVERIFY(probe.waiting.isEmpty());
    // A reply for row 1 after the batch is gone reaches no callback.
    probe.reply(table.at(1), ok);
    QCOMPARE(calls, 1);
}

void TestCheckBatch::nothingFromWithinStart()
{
    FakeProbe probe;
    Collected got;
    const std::unique_ptr<CheckBatch> batch =
        CheckBatch::start(probe, addresses(2), {up, up}, got.done());
    // Results never arrive during start itself, even when the fake answers on its own; they come
    // later from the event loop.
    QCOMPARE(got.calls, 0);
    QTRY_COMPARE(got.calls, 2);
    QCOMPARE(batch->confirmationsSent(), 0);
}

QTEST_GUILESS_MAIN(TestCheckBatch)
#include "tst_checkbatch.moc"
