// The check cycle's answers: applied in table order however they arrive,
// duplicates and late ones ignored, lost echoes asked again, and a cycle
// interrupted while requests are outstanding.
#include "check/checkcycle.h"
#include "core/textfile.h"
#include "tests/support/checkcyclefixture.h"
#include "tests/support/controls.h"
#include "tests/support/fakes.h"
#include "ui/form1.h"
#include "ui/hosttablemodel.h"
#include "ui/screenrate.h"

#include <QAction>
#include <QBrush>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <memory>

using namespace checkcyclefixture;

class TestCheckCycleAnswers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { useFrenchLocale(); }
    void everyOneOf32768MachinesChanges();
    void resultsAppliedInTableOrder_data();
    void resultsAppliedInTableOrder();
    void duplicateAndLateAnswersAreIgnored();
    void interruptedWithRequestsOutstanding_data();
    void interruptedWithRequestsOutstanding();
    void newCheckStartedWhileABoxIsOpen();
    void oneLostEchoIsAskedAgain_data();
    void oneLostEchoIsAskedAgain();
    void tableOrderWhileAMachineIsAskedAgain();
};

void TestCheckCycleAnswers::everyOneOf32768MachinesChanges()
{
    // The change counter must hold a change of every machine of the
    // largest table.
    Fixture fx("");
    for (int i = 0; i < 32768; ++i)
        fx.env.m.tab_ip.append(t_machine{QStringLiteral("10.%1.%2.1").arg(i / 256).arg(i % 256),
                                         QString(), QStringLiteral("erreur")});
    QVERIFY(fx.actu());

    QVERIFY(fx.env.boxes.shown.isEmpty());
    QCOMPARE(control<QLabel>(*fx.form, "Label1")->text(), summary(32768, 32768));
    const QStringList lines = fx.logLines();
    QCOMPARE(lines.size(), 32768);
    QCOMPARE(lines.last(), changePrefix + QStringLiteral("10.127.255.1 () Change de erreur à ok"));
    QCOMPARE(control<ProgressCounterLabel>(*fx.form, "Label3")->text(), QStringLiteral("32768 IPs/32768"));
}

void TestCheckCycleAnswers::resultsAppliedInTableOrder_data()
{
    // The order the answers come in, as indexes into the four machines.
    QTest::addColumn<QList<int>>("arrival");
    QTest::newRow("table order") << QList<int>{0, 1, 2, 3};
    QTest::newRow("reverse order") << QList<int>{3, 2, 1, 0};
    // Machine 1 answers while machine 0 still waits for its time-out.
    QTest::newRow("next one first") << QList<int>{1, 0, 3, 2};
    QTest::newRow("the first last") << QList<int>{2, 3, 1, 0};
}

// Whatever order the answers come in, rows, change lines, states, the
// counter and the bar follow the table: machine i is applied only once
// machines 0..i are all known, and at once then.
void TestCheckCycleAnswers::resultsAppliedInTableOrder()
{
    QFETCH(QList<int>, arrival);
    Fixture fx(machines(4));
    Form1 &f = *fx.form;
    HostTableModel *const listModel = control<HostTableModel>(f, "listModel");
    ProgressCounterLabel *const Label3 = control<ProgressCounterLabel>(f, "Label3");
    ProgressBarAtScreenRate *const ProgressBar1 = control<ProgressBarAtScreenRate>(f, "ProgressBar1");
    fx.setStates(QStringLiteral("erreur"));
    fx.env.probe.hold = true;
    const QStringList results{QStringLiteral("ok"), QStringLiteral("erreur"),
                              QStringLiteral("ok"), QStringLiteral("ok")};
    f.actu();
    QVERIFY(f.checkRunning());
    QCOMPARE(fx.env.probe.waiting.size(), 4);   // every request is out at once

    QList<bool> known(4, false);
    for (const int i : arrival) {
        fx.env.probe.reply(QStringLiteral("10.0.0.%1").arg(i + 1), results.at(i), 10u + i);
        known[i] = true;
        const int applied = int(known.indexOf(false) < 0 ? 4 : known.indexOf(false));
        QCOMPARE(listModel->totalRows(), applied);
        QCOMPARE(Label3->text(), applied ? checkcycle::progressText(applied, 4)
                                         : QStringLiteral("0 IPs/0"));
        if (applied)
            QCOMPARE(ProgressBar1->value(), applied);
        for (int m = 0; m < 4; ++m)
            QCOMPARE(fx.env.m.tab_ip.at(m).etat, m < applied ? results.at(m) : QStringLiteral("erreur"));
        // While the check waits for the rest, the view, the counter and the
        // bar show it all within a frame or so.
        QTRY_COMPARE_WITH_TIMEOUT(listModel->rowCount(), applied, 200);
        if (applied) {
            QTRY_COMPARE_WITH_TIMEOUT(static_cast<QLabel *>(Label3)->text(),
                                      checkcycle::progressText(applied, 4), 200);
            QTRY_COMPARE_WITH_TIMEOUT(static_cast<QProgressBar *>(ProgressBar1)->value(), applied, 200);
        }
    }
    QVERIFY(waitForCheck(f));
    QCOMPARE(fx.rows(), (QStringList{QStringLiteral("ip_0|10.0.0.1|Machine 1|OK|10 ms"),
                                     QStringLiteral("ip_1|10.0.0.2|Machine 2|ERREUR|-"),
                                     QStringLiteral("ip_2|10.0.0.3|Machine 3|OK|12 ms"),
                                     QStringLiteral("ip_3|10.0.0.4|Machine 4|OK|13 ms")}));
    QCOMPARE(fx.logLines(),
             (QStringList{changePrefix + QStringLiteral("10.0.0.1 (Machine 1) Change de erreur à ok"),
                          changePrefix + QStringLiteral("10.0.0.3 (Machine 3) Change de erreur à ok"),
                          changePrefix + QStringLiteral("10.0.0.4 (Machine 4) Change de erreur à ok")}));
    QCOMPARE(control<QLabel>(f, "Label1")->text(), summary(3, 4));
    QVERIFY(ProgressBar1->isHidden());
}

// A second answer for a machine already known, or one for a check that is
// over, changes nothing.
void TestCheckCycleAnswers::duplicateAndLateAnswersAreIgnored()
{
    Fixture fx(machines(2));
    Form1 &f = *fx.form;
    fx.env.probe.hold = true;
    f.actu();
    const FakeProbe::Request first = fx.env.probe.waiting.first();
    fx.env.probe.reply(QStringLiteral("10.0.0.1"), QStringLiteral("ok"), 3);
    // The same request answered again, with another result.
    fx.env.probe.waiting.prepend(first);
    fx.env.probe.reply(QStringLiteral("10.0.0.1"), QStringLiteral("erreur"), 0);
    control<HostTableModel>(f, "listModel")->flush();
    QCOMPARE(fx.rows(), QStringList{QStringLiteral("ip_0|10.0.0.1|Machine 1|OK|3 ms")});
    fx.env.probe.reply(QStringLiteral("10.0.0.2"), QStringLiteral("ok"), 4);
    QVERIFY(waitForCheck(f));
    const QStringList rows = fx.rows();
    // Late: the check is over.
    fx.env.probe.waiting.prepend(first);
    fx.env.probe.reply(QStringLiteral("10.0.0.1"), QStringLiteral("erreur"), 0);
    QCOMPARE(fx.rows(), rows);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(fx.env.m.tab_ip.at(0).etat, QStringLiteral("ok"));
    QCOMPARE(fx.logLines(), QStringList());
    QCOMPARE(control<QLabel>(f, "Label1")->text(), summary(0, 2));
}

void TestCheckCycleAnswers::interruptedWithRequestsOutstanding_data()
{
    QTest::addColumn<bool>("closing");   // else: the table is loaded again
    QTest::newRow("reload") << false;
    QTest::newRow("shutdown") << true;
}

// Machines 0 and 2 were silent; 0 was silent again when asked a second time,
// 2 is being asked again, 1 and 3 are still out: the check ends at once, its
// requests, the second one included, are dropped, and their answers change
// nothing after.
void TestCheckCycleAnswers::interruptedWithRequestsOutstanding()
{
    QFETCH(bool, closing);
    Fixture fx(machines(4));
    Form1 &f = *fx.form;
    QLabel *const Label1 = control<QLabel>(f, "Label1");
    fx.setStates(QStringLiteral("ok"));
    int ended = 0;
    f.endProgram = [&] { ++ended; };
    Label1->setText(QStringLiteral("avant"));
    fx.env.probe.hold = true;
    f.actu();
    fx.env.probe.reply(QStringLiteral("10.0.0.1"), QStringLiteral("erreur"));
    fx.env.probe.reply(QStringLiteral("10.0.0.3"), QStringLiteral("erreur"));
    fx.env.probe.reply(QStringLiteral("10.0.0.1"), QStringLiteral("erreur"));
    QCOMPARE(fx.env.probe.waiting.size(), 3);
    QCOMPARE(control<HostTableModel>(f, "listModel")->totalRows(), 1);

    if (closing)
        f.close();
    else
        fx.reload("198.51.100.1;Nouvelle A\r\n");
    QVERIFY(!f.checkRunning());
    QVERIFY(fx.env.probe.waiting.isEmpty());   // nothing left waiting for them
    QCOMPARE(fx.env.probe.batchesStarted, 3);
    QCOMPARE(ended, closing ? 1 : 0);
    QVERIFY(fx.env.boxes.shown.isEmpty());
    // Closing says nothing; a reload says the check was cut short.
    QCOMPARE(Label1->text(), closing ? QStringLiteral("avant")
                                     : QStringLiteral("Vérification interrompue par la modification de la liste à 14:05:33"));
    QVERIFY(control<ProgressBarAtScreenRate>(f, "ProgressBar1")->isHidden());
    QVERIFY(control<QPushButton>(f, "Command5")->isEnabled());
    const QString changed = changePrefix + QStringLiteral("10.0.0.1 (Machine 1) Change de ok à erreur");
    if (closing) {
        QCOMPARE(fx.logLines(), (QStringList{changed, QStringLiteral("[Arrêt du programme le 13/12/2026 à 14:05:33]")}));
        QCOMPARE(fx.env.m.tab_ip.at(2).etat, QStringLiteral("ok"));   // not applied: 1 was missing
    } else {
        QCOMPARE(fx.logLines(), QStringList{changed});
        QCOMPARE(fx.rows(), QStringList{QStringLiteral("ip_0|198.51.100.1|Nouvelle A||")});
    }
}

// While the "Unable to Create File Handle" box of machine 0 is open, the
// table is loaded again and the tick that fell due starts the next check:
// what the first check had in hand belongs to no table any more.
void TestCheckCycleAnswers::newCheckStartedWhileABoxIsOpen()
{
    Fixture fx(machines(2));
    Form1 &f = *fx.form;
    fx.env.probe.results[QStringLiteral("10.0.0.1")] = QString();
    bool done = false;
    fx.env.boxes.onShow = [&](const ShownBox &) {
        if (done)
            return;
        done = true;
        for (int tick = 0; tick < 3; ++tick)
            f.Timer1_Timer();   // due while the check by hand runs: deferred
        fx.reload("198.51.100.1;Nouvelle A\r\n198.51.100.2;Nouvelle B\r\n");
    };
    f.actu();
    // The scheduled check follows, on the new table.
    QTRY_COMPARE(fx.env.probe.batchesStarted, 2);
    QVERIFY(waitForCheck(f));
    QCOMPARE(fx.env.boxes.summary(), QStringList{noHandleBox});
    QCOMPARE(fx.rows(), (QStringList{QStringLiteral("ip_0|198.51.100.1|Nouvelle A|OK|0 ms"),
                                     QStringLiteral("ip_1|198.51.100.2|Nouvelle B|OK|0 ms")}));
    QCOMPARE(fx.env.m.tab_ip.at(0).etat, QStringLiteral("ok"));
    QCOMPARE(fx.logLines(), QStringList());
    QCOMPARE(control<QLabel>(f, "Label1")->text(), summary(0, 2));
}

void TestCheckCycleAnswers::oneLostEchoIsAskedAgain_data()
{
    QTest::addColumn<QStringList>("answers");   // of the first machine, to each request
    QTest::addColumn<QString>("row");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("confirmed");
    QTest::newRow("answers the second request")
        << QStringList{QStringLiteral("erreur"), QStringLiteral("ok")}
        << QStringLiteral("ip_0|10.0.0.1|Machine 1|OK|7 ms") << QStringList() << 1;
    QTest::newRow("silent twice")
        << QStringList{QStringLiteral("erreur"), QStringLiteral("erreur")}
        << QStringLiteral("ip_0|10.0.0.1|Machine 1|ERREUR|-")
        << QStringList{changePrefix + QStringLiteral("10.0.0.1 (Machine 1) Change de ok à erreur")} << 0;
}

// A machine that answered at the last check and misses one echo is asked
// again at once: only a second silence is a change. Its row shows the
// second answer's time; the machine below it gets one request.
void TestCheckCycleAnswers::oneLostEchoIsAskedAgain()
{
    QFETCH(QStringList, answers);
    QFETCH(QString, row);
    QFETCH(QStringList, lines);
    QFETCH(int, confirmed);

    Fixture fx(machines(2));
    Form1 &f = *fx.form;
    fx.setStates(QStringLiteral("ok"));
    fx.env.probe.nextResults[QStringLiteral("10.0.0.1")] = answers;
    fx.env.probe.results[QStringLiteral("10.0.0.1")] = answers.last();   // from then on
    // The first request of 10.0.0.1 times out, its second one takes 7 ms.
    int firstMachineProbes = 0;
    fx.env.probe.onProbe = [&](const QString &ip) {
        if (ip == QLatin1String("10.0.0.1"))
            fx.env.clock.ticks += ++firstMachineProbes == 1 ? 2000 : 7;
        else
            fx.env.clock.ticks += 3;
    };
    QList<CheckReport> reports;
    connect(&f, &Form1::checkCompleted, this, [&](const CheckReport &report) { reports << report; });
    QVERIFY(fx.actu());

    QCOMPARE(fx.env.probe.probed.count(QStringLiteral("10.0.0.1")), 2);
    QCOMPARE(fx.env.probe.probed.count(QStringLiteral("10.0.0.2")), 1);
    QCOMPARE(fx.rows(), (QStringList{row, QStringLiteral("ip_1|10.0.0.2|Machine 2|OK|3 ms")}));
    QCOMPARE(fx.logLines(), lines);
    QCOMPARE(control<QLabel>(f, "Label1")->text(), summary(int(lines.size()), 2));
    QCOMPARE(fx.env.m.tab_ip.at(0).etat, answers.last());
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports.first().confirmations, 1);
    QCOMPARE(reports.first().confirmed, confirmed);
    QCOMPARE(reports.first().changes.size(), lines.size());
    QCOMPARE(monitor::textOf(reports.first().machines.first().result.state), answers.last());

    // The next check: answering, or already in erreur, it gets one request.
    fx.env.probe.probed.clear();
    QVERIFY(fx.actu());
    QCOMPARE(fx.env.probe.probed, (QStringList{QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2")}));
    QCOMPARE(fx.logLines(), lines);
    QCOMPARE(reports.size(), 2);
    QCOMPARE(reports.last().confirmations, 0);
}

// While machine 0 is asked again, the answers of 1 and 2 wait: rows,
// states and change lines still follow the table.
void TestCheckCycleAnswers::tableOrderWhileAMachineIsAskedAgain()
{
    Fixture fx(machines(3));
    Form1 &f = *fx.form;
    HostTableModel *const listModel = control<HostTableModel>(f, "listModel");
    fx.setStates(QStringLiteral("ok"));
    fx.env.probe.hold = true;
    f.actu();
    fx.env.probe.reply(QStringLiteral("10.0.0.1"), QStringLiteral("erreur"), 0);
    fx.env.probe.reply(QStringLiteral("10.0.0.2"), QStringLiteral("ok"), 5);
    fx.env.probe.reply(QStringLiteral("10.0.0.3"), QStringLiteral("erreur"), 0);
    QCOMPARE(fx.env.probe.waiting.size(), 2);   // 0 and 2 asked again
    QCOMPARE(listModel->totalRows(), 0);
    QCOMPARE(control<ProgressCounterLabel>(f, "Label3")->text(), QStringLiteral("0 IPs/0"));
    for (const t_machine &machine : std::as_const(fx.env.m.tab_ip))
        QCOMPARE(machine.etat, QStringLiteral("ok"));

    fx.env.probe.reply(QStringLiteral("10.0.0.3"), QStringLiteral("erreur"), 0);
    QCOMPARE(listModel->totalRows(), 0);
    QCOMPARE(fx.logLines(), QStringList());   // 2's change waits for 0
    fx.env.probe.reply(QStringLiteral("10.0.0.1"), QStringLiteral("ok"), 8);
    QVERIFY(waitForCheck(f));
    QCOMPARE(fx.rows(), (QStringList{QStringLiteral("ip_0|10.0.0.1|Machine 1|OK|8 ms"),
                                     QStringLiteral("ip_1|10.0.0.2|Machine 2|OK|5 ms"),
                                     QStringLiteral("ip_2|10.0.0.3|Machine 3|ERREUR|-")}));
    QCOMPARE(fx.logLines(),
             QStringList{changePrefix + QStringLiteral("10.0.0.3 (Machine 3) Change de ok à erreur")});
    QCOMPARE(control<QLabel>(f, "Label1")->text(), summary(1, 3));
    QCOMPARE(fx.env.probe.batchesStarted, 3);
}

QTEST_MAIN(TestCheckCycleAnswers)
#include "tst_checkcycle_answers.moc"
