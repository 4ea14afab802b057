// The check runner that the window and the agent drive: results applied in
// table order however they arrive, a change line that cannot be written
// ending the check, and slots that run an event loop of their own (a box)
// while results come in, the check is dropped or another one starts.
#include "check/tablecheckrunner.h"
#include "core/textfile.h"
#include "log/eventlog.h"
#include "tests/support/fakes.h"

#include <QDir>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>
#include <memory>

namespace {

const QString ok = QStringLiteral("ok");
const QString erreur = QStringLiteral("erreur");

QString address(int index)
{
    return QStringLiteral("192.0.2.%1").arg(index + 1);
}

// A table of machines in the given states, ips.log in the test's folder,
// every request held until the test answers it.
struct RunnerEnv : TestEnv {
    explicit RunnerEnv(const QStringList &states)
    {
        m.chemin = dir.path() + u'/';
        for (int i = 0; i < states.size(); ++i)
            m.tab_ip.append({address(i), QStringLiteral("Machine %1").arg(i + 1), states.at(i)});
        probe.hold = true;
    }
    QStringList states() const
    {
        QStringList list;
        for (const t_machine &machine : m.tab_ip)
            list << machine.etat;
        return list;
    }
};

// The table indexes machineApplied named, in the order it named them.
QList<int> appliedIndexes(const QSignalSpy &spy)
{
    QList<int> indexes;
    for (const QList<QVariant> &call : spy)
        indexes << call.at(0).toInt();
    return indexes;
}

// Runs an event loop, as a modal box does, in which `work` runs.
void spinWith(const std::function<void()> &work)
{
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        work();
        loop.quit();
    });
    loop.exec();
}

}

class TestCheckRunner : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { useFrenchLocale(); }
    void resultsAreAppliedInTableOrder_data();
    void resultsAreAppliedInTableOrder();
    void changeLineThatCannotBeWrittenEndsTheCheck();
    void resultsDuringASlotWaitForTheirTurn_data();
    void resultsDuringASlotWaitForTheirTurn();
    void droppedDuringASlot_data();
    void droppedDuringASlot();
    void checkStartedDuringASlotIsAppliedAfterIt();
    void stopConditionCutsTheCheckShort();
};

void TestCheckRunner::resultsAreAppliedInTableOrder_data()
{
    QTest::addColumn<QList<int>>("arrival");   // indexes, in the order they answer
    QTest::newRow("table order") << QList<int>{0, 1, 2};
    QTest::newRow("reverse order") << QList<int>{2, 1, 0};
    QTest::newRow("the first last") << QList<int>{1, 2, 0};
    QTest::newRow("the middle last") << QList<int>{0, 2, 1};
}

void TestCheckRunner::resultsAreAppliedInTableOrder()
{
    QFETCH(QList<int>, arrival);
    RunnerEnv env({erreur, erreur, erreur});
    TableCheckRunner runner(env.m, env.probe, env.clock);
    QSignalSpy applied(&runner, &TableCheckRunner::machineApplied);
    QSignalSpy lines(&runner, &TableCheckRunner::changeWritten);
    QSignalSpy completed(&runner, &TableCheckRunner::completed);
    QVERIFY(runner.start());
    QVERIFY(!runner.start());   // one at a time
    QCOMPARE(env.probe.waiting.size(), 3);

    QList<bool> known(3, false);
    for (const int i : arrival) {
        env.probe.reply(address(i), ok, 10u + quint32(i));
        known[i] = true;
        // Machine i is applied once machines 0..i are all known, and at once.
        const int prefix = known.indexOf(false) < 0 ? 3 : int(known.indexOf(false));
        QList<int> expected;
        for (int k = 0; k < prefix; ++k)
            expected << k;
        QCOMPARE(appliedIndexes(applied), expected);
        for (int k = 0; k < 3; ++k)
            QCOMPARE(env.m.tab_ip.at(k).etat, k < prefix ? ok : erreur);
        QCOMPARE(completed.size(), prefix == 3 ? 1 : 0);
    }
    QVERIFY(!runner.running());

    QStringList expectedLines;
    QByteArray expectedLog;
    for (const t_machine &machine : std::as_const(env.m.tab_ip)) {
        expectedLines << eventlog::changeLine(env.clock, machine, erreur, ok);
        expectedLog += textfile::encode(expectedLines.last()) + "\r\n";
    }
    QStringList got;
    for (const QList<QVariant> &call : std::as_const(lines))
        got << call.at(0).toString();
    QCOMPARE(got, expectedLines);
    QCOMPARE(env.read(QStringLiteral("ips.log")), expectedLog);
    QCOMPARE(applied.at(2).at(1).value<ProbeResult>().roundTripMs(), 12u);
    QVERIFY(applied.at(2).at(2).toBool());   // a change line was written for it

    const CheckReport report = completed.at(0).at(0).value<CheckReport>();
    QCOMPARE(report.machines.size(), 3);
    for (int k = 0; k < 3; ++k)
        QCOMPARE(report.machines.at(k).index, k);
    QCOMPARE(report.changes.size(), 3);
}

// Machine 0 has no earlier state (no line due), machine 1 changes but its
// line cannot be written; machine 2's result is already in.
void TestCheckRunner::changeLineThatCannotBeWrittenEndsTheCheck()
{
    RunnerEnv env({QString(), erreur, erreur});
    QVERIFY(QDir(env.dir.path()).mkdir(QStringLiteral("ips.log")));   // not a file
    const MaybeError expected = eventlog::ecrire_log(env.m, QStringLiteral("x"));
    QVERIFY(expected);
    TableCheckRunner runner(env.m, env.probe, env.clock);
    QSignalSpy applied(&runner, &TableCheckRunner::machineApplied);
    QSignalSpy failed(&runner, &TableCheckRunner::failed);
    QSignalSpy completed(&runner, &TableCheckRunner::completed);
    QVERIFY(runner.start());

    env.probe.reply(address(2), ok);
    env.probe.reply(address(0), ok);
    QCOMPARE(appliedIndexes(applied), QList<int>{0});
    QCOMPARE(failed.size(), 0);
    env.probe.reply(address(1), ok);

    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.at(0).at(0).value<RunError>(), *expected);
    QCOMPARE(appliedIndexes(applied), QList<int>{0});
    QCOMPARE(completed.size(), 0);
    QVERIFY(!runner.running());
    // The machine whose line was lost keeps its state, so that its change is
    // logged at a later check; the one below it is not applied at all.
    QCOMPARE(env.states(), (QStringList{ok, erreur, erreur}));
    QVERIFY(env.probe.waiting.isEmpty());
    QVERIFY(runner.start());   // the next check can run
}

void TestCheckRunner::resultsDuringASlotWaitForTheirTurn_data()
{
    // The signal whose slot runs the event loop, on machine 0.
    QTest::addColumn<QString>("during");
    QTest::newRow("noMeans") << QStringLiteral("noMeans");
    QTest::newRow("changeWritten") << QStringLiteral("changeWritten");
    QTest::newRow("machineApplied") << QStringLiteral("machineApplied");
}

// Machine 0's slot runs an event loop in which machines 2 and 1 answer: they
// are applied after it returns, each once, in table order.
void TestCheckRunner::resultsDuringASlotWaitForTheirTurn()
{
    QFETCH(QString, during);
    RunnerEnv env({ok, erreur, erreur});
    TableCheckRunner runner(env.m, env.probe, env.clock);
    QSignalSpy applied(&runner, &TableCheckRunner::machineApplied);
    QSignalSpy completed(&runner, &TableCheckRunner::completed);
    int slotRuns = 0;
    QList<int> appliedInSlot;
    auto box = [&] {
        if (slotRuns++)
            return;
        spinWith([&] {
            env.probe.reply(address(2), ok);
            env.probe.reply(address(1), ok);
        });
        appliedInSlot = appliedIndexes(applied);
    };
    if (during == QLatin1String("noMeans"))
        connect(&runner, &TableCheckRunner::noMeans, this, box);
    else if (during == QLatin1String("changeWritten"))
        connect(&runner, &TableCheckRunner::changeWritten, this, box);
    else
        connect(&runner, &TableCheckRunner::machineApplied, this, box);
    QVERIFY(runner.start());
    // Empty for noMeans; a change (ok to erreur, asked twice) otherwise.
    const QString first = during == QLatin1String("noMeans") ? QString() : erreur;
    env.probe.reply(address(0), first);
    if (!first.isEmpty())
        env.probe.reply(address(0), first);   // the second request

    // Machines 1 and 2 change too: their signals come after the loop.
    QCOMPARE(slotRuns, during == QLatin1String("noMeans") ? 1 : 3);
    QCOMPARE(appliedInSlot, during == QLatin1String("machineApplied") ? QList<int>{0} : QList<int>{});
    QCOMPARE(appliedIndexes(applied), (QList<int>{0, 1, 2}));
    QCOMPARE(completed.size(), 1);
    QCOMPARE(env.states(), (QStringList{first, ok, ok}));
    QCOMPARE(completed.at(0).at(0).value<CheckReport>().machines.size(), 3);
}

void TestCheckRunner::droppedDuringASlot_data()
{
    QTest::addColumn<bool>("deleted");   // else abandoned
    QTest::newRow("abandoned") << false;
    QTest::newRow("deleted") << true;
}

// While machine 0's box is open, machines 1 and 2 answer and the check is
// dropped: nothing more is applied and no signal follows.
void TestCheckRunner::droppedDuringASlot()
{
    QFETCH(bool, deleted);
    RunnerEnv env({erreur, erreur, erreur});
    auto runner = std::make_unique<TableCheckRunner>(env.m, env.probe, env.clock);
    int sent = 0;
    const auto count = [&sent] { ++sent; };
    connect(runner.get(), &TableCheckRunner::machineApplied, this, count);
    connect(runner.get(), &TableCheckRunner::changeWritten, this, count);
    connect(runner.get(), &TableCheckRunner::completed, this, count);
    connect(runner.get(), &TableCheckRunner::failed, this, count);
    connect(runner.get(), &TableCheckRunner::cutShort, this, count);
    connect(runner.get(), &TableCheckRunner::noMeans, this, [&] {
        spinWith([&] {
            env.probe.reply(address(1), ok);
            env.probe.reply(address(2), ok);
            if (deleted)
                runner.reset();
            else
                runner->abandon();
        });
    });
    QVERIFY(runner->start());
    env.probe.reply(address(0), QString());

    QCOMPARE(sent, 0);
    QCOMPARE(runner == nullptr, deleted);
    if (runner)
        QVERIFY(!runner->running());
    QCOMPARE(env.states(), (QStringList{erreur, erreur, erreur}));
    QVERIFY(!env.exists(QStringLiteral("ips.log")));
    QVERIFY(env.probe.waiting.isEmpty());
}

// Machine 0's box is open when the check is dropped and another one starts,
// whose answers all come in before the box closes: the new check is applied
// once it is closed, and nothing of the first one.
void TestCheckRunner::checkStartedDuringASlotIsAppliedAfterIt()
{
    RunnerEnv env({erreur, erreur});
    TableCheckRunner runner(env.m, env.probe, env.clock);
    QSignalSpy applied(&runner, &TableCheckRunner::machineApplied);
    QSignalSpy completed(&runner, &TableCheckRunner::completed);
    bool restarted = false;
    connect(&runner, &TableCheckRunner::noMeans, this, [&] {
        if (restarted)
            return;
        restarted = true;
        spinWith([&] {
            runner.abandon();
            QVERIFY(runner.start());
            env.probe.reply(address(1), ok, 5);
            env.probe.reply(address(0), ok, 4);
        });
        QCOMPARE(applied.size(), 0);
    });
    QVERIFY(runner.start());
    env.probe.reply(address(0), QString());

    QCOMPARE(appliedIndexes(applied), (QList<int>{0, 1}));
    QCOMPARE(applied.at(0).at(1).value<ProbeResult>().roundTripMs(), 4u);
    QCOMPARE(completed.size(), 1);
    QVERIFY(!runner.running());
    QCOMPARE(env.states(), (QStringList{ok, ok}));
}

void TestCheckRunner::stopConditionCutsTheCheckShort()
{
    RunnerEnv env({erreur, erreur});
    TableCheckRunner runner(env.m, env.probe, env.clock);
    QSignalSpy applied(&runner, &TableCheckRunner::machineApplied);
    QSignalSpy cutShort(&runner, &TableCheckRunner::cutShort);
    QSignalSpy completed(&runner, &TableCheckRunner::completed);
    bool stop = false;
    runner.stopWhen([&stop] { return stop; });
    QVERIFY(runner.start());
    env.probe.reply(address(0), ok);
    stop = true;
    env.probe.reply(address(1), ok);

    QCOMPARE(appliedIndexes(applied), QList<int>{0});
    QCOMPARE(cutShort.size(), 1);
    QCOMPARE(completed.size(), 0);
    QVERIFY(!runner.running());
    QCOMPARE(env.states(), (QStringList{ok, erreur}));
}

QTEST_GUILESS_MAIN(TestCheckRunner)
#include "tst_checkrunner.moc"
