// Triggers that arrive while a check is running: a tick due during a check
// by hand, "Démarrer" or a new interval during a check.
#include "check/schedule.h"
#include "core/textfile.h"
#include "tests/support/controls.h"
#include "tests/support/fakes.h"
#include "tests/support/schedulefixture.h"
#include "ui/form1.h"
#include "ui/hosttablemodel.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QtTest>
#include <memory>

using namespace schedulefixture;

class TestScheduleOverlap : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { useFrenchLocale(); }
    void tickDueDuringCheckByHandRunsRightAfter();
    void triggersDuringScheduledCheckAreIgnored();
    void startDuringCheckStartsWithoutSecondCheck();
    void newIntervalDropsDeferredCheck();
};

void TestScheduleOverlap::tickDueDuringCheckByHandRunsRightAfter()
{
    Fixture fx("192.0.2.1;A\r\n192.0.2.2;B\r\n");
    Form1 &f = *fx.form;
    fx.start();
    fx.tick(2);
    fx.env.probe.probed.clear();

    int depth = 0, deepest = 0;
    bool fired = false;
    fx.env.probe.onProbe = [&](const QString &) {
        deepest = qMax(deepest, ++depth);
        if (!fired) {
            fired = true;
            f.Timer1_Timer();           // the third tick: due while a check by hand runs
            f.Timer1_Timer();           // and one more
            f.maj_mnu_liste_Click();    // ignored
            f.Command5_Click();         // ignored
        }
        --depth;
    };
    f.maj_mnu_liste_Click();
    QVERIFY(waitForCheck(f));

    QCOMPARE(deepest, 1);   // never two checks at once
    // The check by hand, then the scheduled one, and nothing else.
    QCOMPARE(fx.env.probe.probed, (QStringList{QStringLiteral("192.0.2.1"), QStringLiteral("192.0.2.2"),
                                               QStringLiteral("192.0.2.1"), QStringLiteral("192.0.2.2")}));
    QCOMPARE(int(fx.nbMinutes()), 0);
    fx.env.probe.onProbe = nullptr;
    QCOMPARE(fx.tick(3), QList<int>{3});
}

void TestScheduleOverlap::triggersDuringScheduledCheckAreIgnored()
{
    Fixture fx("192.0.2.1;A\r\n192.0.2.2;B\r\n");
    Form1 &f = *fx.form;
    fx.setInterval(QStringLiteral("1"));
    fx.start();
    fx.env.probe.probed.clear();

    int depth = 0, deepest = 0;
    bool fired = false;
    fx.env.probe.onProbe = [&](const QString &) {
        deepest = qMax(deepest, ++depth);
        if (!fired) {
            fired = true;
            f.Timer1_Timer();          // the counter runs past the interval
            f.maj_mnu_liste_Click();
        }
        --depth;
    };
    QCOMPARE(fx.tick(1), QList<int>{1});

    QCOMPARE(deepest, 1);
    QCOMPARE(fx.env.probe.probed.size(), 2);   // one check
    QCOMPARE(int(fx.nbMinutes()), 0);
    fx.env.probe.onProbe = nullptr;
    QCOMPARE(fx.tick(2), (QList<int>{1, 2}));
}

void TestScheduleOverlap::startDuringCheckStartsWithoutSecondCheck()
{
    Fixture fx("192.0.2.1;A\r\n192.0.2.2;B\r\n");
    Form1 &f = *fx.form;
    QPushButton *const Command5 = control<QPushButton>(f, "Command5");
    QAction *const maj_ttdesuite = control<QAction>(f, "maj_ttdesuite");
    QTimer *const Timer1 = control<QTimer>(f, "Timer1");
    bool fired = false;
    // "MAJ" and "Mettre à jour maintenant" stay disabled while the check
    // runs, "Démarrer" or not.
    QStringList enabledDuringCheck;
    fx.env.probe.onProbe = [&](const QString &address) {
        if (!fired) {
            fired = true;
            f.Command1_Click();
        }
        if (Command5->isEnabled())
            enabledDuringCheck << QStringLiteral("MAJ at ") + address;
        if (maj_ttdesuite->isEnabled())
            enabledDuringCheck << QStringLiteral("Mettre à jour maintenant at ") + address;
    };
    f.maj_mnu_liste_Click();   // before "Démarrer"
    QVERIFY(waitForCheck(f));
    QCOMPARE(enabledDuringCheck, QStringList());

    QCOMPARE(fx.env.probe.probed.size(), 2);   // the running check stands for the first
    QVERIFY(Timer1->isActive());
    Timer1->stop();
    QCOMPARE(fx.logLines(), QStringList{checkingLine});
    QVERIFY(!control<QPushButton>(f, "Command1")->isEnabled());
    QVERIFY(!control<QAction>(f, "dem_mnu")->isEnabled());
    QVERIFY(Command5->isEnabled());
    QVERIFY(maj_ttdesuite->isEnabled());
    fx.env.probe.onProbe = nullptr;
    QCOMPARE(fx.tick(3), QList<int>{3});
}

void TestScheduleOverlap::newIntervalDropsDeferredCheck()
{
    Fixture fx;
    Form1 &f = *fx.form;
    fx.start();
    fx.tick(2);
    bool fired = false;
    fx.env.probe.onProbe = [&](const QString &) {
        if (!fired) {
            fired = true;
            f.Timer1_Timer();   // due: deferred
            fx.setInterval(QStringLiteral("2"));   // counts afresh from the next tick
        }
    };
    f.Command5_Click();
    QVERIFY(waitForCheck(f));
    QCOMPARE(fx.checks(), 2);   // "Démarrer" and the check by hand only
    QCOMPARE(int(fx.nbMinutes()), 0);
    QCOMPARE(fx.tick(2), QList<int>{2});
}

QTEST_MAIN(TestScheduleOverlap)
#include "tst_schedule_overlap.moc"
