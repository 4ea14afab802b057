// When checks run: "Démarrer", the minute ticks (simulated by calling
// Timer1_Timer), checks by hand and the two interval commands.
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

// Each slot builds its own Fixture, so no counter, interval or log carries over from one test to
// the next. Ticks come from fx.tick, and tests that let "Démarrer" arm Timer1 stop it themselves.
class TestSchedule : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { useFrenchLocale(); }
    void startChecking();
    void ticks_data();
    void ticks();
    void counterStopsAtItsLimit();
    void newIntervalTwoTicksIntoAWait_data();
    void newIntervalTwoTicksIntoAWait();
    void checkByHandDoesNotMoveTheSchedule_data();
    void checkByHandDoesNotMoveTheSchedule();
    void intervalCommands_data();
    void intervalCommands();
    void menuCancelledChangesNothing();
    void editorOpenWhenCheckFallsDue();
    void startWithEmptyList();
    void startLineUnwritableStillStarts();
    void leadingNumber_data();
    void leadingNumber();
    void tagText();
};

// "Démarrer" must check at once, swap which controls are enabled, arm Timer1 at 60000 ms with the
// counter at 0, and show no message box.
void TestSchedule::startChecking()
{
    Fixture fx;
    Form1 &f = *fx.form;
    QTimer *const Timer1 = control<QTimer>(f, "Timer1");
    QStringList logDuringCheck;
    // The hook runs inside the check, so logDuringCheck holds the log as it stood then. Finding
    // checkingLine there proves the line is written before probing starts.
    fx.env.probe.onProbe = [&](const QString &) { logDuringCheck = fx.logLines(); };
    f.Command1_Click();
    QVERIFY(waitForCheck(f));

    QVERIFY(!control<QPushButton>(f, "Command1")->isEnabled());
    QVERIFY(!control<QAction>(f, "dem_mnu")->isEnabled());
    QVERIFY(control<QPushButton>(f, "Command5")->isEnabled());
    QVERIFY(control<QAction>(f, "maj_ttdesuite")->isEnabled());
    QVERIFY(Timer1->isActive());
    QCOMPARE(Timer1->interval(), 60000);
    QCOMPARE(fx.checks(), 1);   // at once
    QCOMPARE(logDuringCheck, QStringList{checkingLine});   // written before the check
    QCOMPARE(fx.logLines(), QStringList{checkingLine});
    QCOMPARE(control<QLabel>(f, "Label1")->text(),
             QStringLiteral("Changements lors de la dernière MAJ : 0 - 1 adresses  ---> à 14:05:33"));
    QVERIFY(fx.env.boxes.shown.isEmpty());
    QCOMPARE(fx.nbMinutes(), 0);
}

// Each row types an interval (or keeps the default 3), starts, feeds `ticks` ticks and lists the
// ticks, counted from 1 after the start, on which a check ran, plus the counter left over. Default
// 3 over 7 ticks: checks on 3 and 6, each resetting the counter, so tick 7 leaves 1.
void TestSchedule::ticks_data()
{
    QTest::addColumn<QString>("typed");   // empty: the interval at start
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QList<int>>("checksOn");
    QTest::addColumn<int>("minutesAfter");

    QTest::newRow("default 3") << QString() << 7 << QList<int>{3, 6} << 1;
    QTest::newRow("1") << QStringLiteral("1") << 4 << QList<int>{1, 2, 3, 4} << 0;
    // "2,5" is taken as 2, so five ticks check on 2 and 4 and leave the counter at 1.
    QTest::newRow("2,5 is 2") << QStringLiteral("2,5") << 5 << QList<int>{2, 4} << 1;
    // Zero, a negative interval and one the counter cannot reach never come due: after 10 ticks
    // the counter simply reads 10.
    QTest::newRow("0") << QStringLiteral("0") << 10 << QList<int>{} << 10;
    QTest::newRow("-1") << QStringLiteral("-1") << 10 << QList<int>{} << 10;
    QTest::newRow("40000") << QStringLiteral("40000") << 10 << QList<int>{} << 10;
}

void TestSchedule::ticks()
{
    QFETCH(QString, typed);
    QFETCH(int, ticks);
    QFETCH(QList<int>, checksOn);
    QFETCH(int, minutesAfter);

    Fixture fx;
    if (!typed.isEmpty())
        fx.setInterval(typed);   // allowed before "Démarrer"
    fx.start();
    // The start check is counted before the ticks run, so checksOn lists only checks made by the
    // ticks.
    QCOMPARE(fx.checks(), 1);
    QCOMPARE(fx.tick(ticks), checksOn);
    QCOMPARE(int(fx.nbMinutes()), minutesAfter);
    QVERIFY(fx.env.boxes.shown.isEmpty());
}

void TestSchedule::counterStopsAtItsLimit()
{
    // With an interval the counter never reaches, three ticks from 32766 leave it at 32767 instead
    // of going past.
    Fixture fx;
    fx.setInterval(QStringLiteral("40000"));
    fx.start();
    fx.nbMinutes() = 32766;
    QCOMPARE(fx.tick(3), QList<int>{});
    QCOMPARE(int(fx.nbMinutes()), 32767);

    // The largest interval that can come due does so once, on reaching it.
    fx.setInterval(QStringLiteral("32767"));
    // Set after setInterval, which resets the counter. From 32765, tick 1 gives 32766, tick 2
    // reaches 32767 and checks, and tick 3 leaves 1.
    fx.nbMinutes() = 32765;
    QCOMPARE(fx.tick(3), QList<int>{2});
    QCOMPARE(int(fx.nbMinutes()), 1);
}

void TestSchedule::newIntervalTwoTicksIntoAWait_data()
{
    QTest::addColumn<bool>("throughMenu");
    QTest::newRow("OK button") << false;
    QTest::newRow("menu") << true;
}

// Both ways of setting the interval reset the counter, here two ticks into the default wait of 3.
// The new wait of 2 then checks on ticks 2 and 4 rather than on the old count.
void TestSchedule::newIntervalTwoTicksIntoAWait()
{
    QFETCH(bool, throughMenu);
    Fixture fx;
    fx.start();
    QCOMPARE(fx.tick(2), QList<int>{});
    if (throughMenu) {
        // The queued string stands for what the operator answers in the menu's input box.
        fx.env.boxes.inputs << QStringLiteral("2");
        fx.form->interval_maj_Click();
    } else {
        fx.setInterval(QStringLiteral("2"));
    }
    QCOMPARE(fx.tag(), QStringLiteral("2"));
    QCOMPARE(int(fx.nbMinutes()), 0);
    // The third tick of the old wait is the first of the new one.
    QCOMPARE(fx.tick(4), (QList<int>{2, 4}));
}

void TestSchedule::checkByHandDoesNotMoveTheSchedule_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::newRow("MAJ") << QStringLiteral("Command5");
    QTest::newRow("Mettre à jour maintenant") << QStringLiteral("maj_ttdesuite");
    QTest::newRow("Mise à jour") << QStringLiteral("maj_mnu_liste");
}

void TestSchedule::checkByHandDoesNotMoveTheSchedule()
{
    QFETCH(QString, trigger);
    Fixture fx;
    Form1 &f = *fx.form;
    fx.start();
    QCOMPARE(fx.tick(2), QList<int>{});
    // The controls, as the operator reaches them.
    if (trigger == QLatin1String("Command5"))
        control<QPushButton>(f, "Command5")->click();
    else if (trigger == QLatin1String("maj_ttdesuite"))
        control<QAction>(f, "maj_ttdesuite")->trigger();
    else
        control<QAction>(f, "maj_mnu_liste")->trigger();
    QVERIFY(waitForCheck(f));
    QCOMPARE(fx.checks(), 2);
    // A check by hand leaves the counter at 2 and brings checks to 2 (start plus hand). The next
    // tick reaches 3 and checks, then ticks 2 to 4 count afresh up to tick 4.
    QCOMPARE(int(fx.nbMinutes()), 2);
    QCOMPARE(fx.tick(4), (QList<int>{1, 4}));   // right after the check by hand, as planned
}

// Text box and menu read the same text differently. The text box takes "," as decimal point and an
// exponent, and lands on the integer below: -2,5 gives -3 and 1,5e1 gives 15. The menu stops at
// the comma (-2,5 gives -2, 1,5e1 gives 1) but skips blanks inside, so "1 000" gives 1000.
void TestSchedule::intervalCommands_data()
{
    QTest::addColumn<bool>("throughMenu");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("tag");   // empty: refused

    // Regional settings are French: "," is the decimal separator.
    QTest::newRow("OK 7") << false << QStringLiteral("7") << QStringLiteral("7");
    QTest::newRow("OK 2,5") << false << QStringLiteral("2,5") << QStringLiteral("2");
    QTest::newRow("OK -2,5") << false << QStringLiteral("-2,5") << QStringLiteral("-3");
    QTest::newRow("OK 1,5e1") << false << QStringLiteral("1,5e1") << QStringLiteral("15");
    QTest::newRow("OK blanks") << false << QStringLiteral(" 4 ") << QStringLiteral("4");
    QTest::newRow("OK abc") << false << QStringLiteral("abc") << QString();
    QTest::newRow("OK empty") << false << QString() << QString();
    // Under these settings "." is refused by both commands, although leadingNumber alone reads
    // "2.5" as 2.5.
    QTest::newRow("OK 2.5") << false << QStringLiteral("2.5") << QString();
    QTest::newRow("OK inf") << false << QStringLiteral("inf") << QString();
    QTest::newRow("menu 7") << true << QStringLiteral("7") << QStringLiteral("7");
    QTest::newRow("menu 2,5") << true << QStringLiteral("2,5") << QStringLiteral("2");
    QTest::newRow("menu -2,5") << true << QStringLiteral("-2,5") << QStringLiteral("-2");
    QTest::newRow("menu 1,5e1") << true << QStringLiteral("1,5e1") << QStringLiteral("1");
    QTest::newRow("menu 1 000") << true << QStringLiteral("1 000") << QStringLiteral("1000");
    QTest::newRow("menu abc") << true << QStringLiteral("abc") << QString();
    QTest::newRow("menu 2.5") << true << QStringLiteral("2.5") << QString();
    QTest::newRow("menu nan") << true << QStringLiteral("nan") << QString();
}

void TestSchedule::intervalCommands()
{
    QFETCH(bool, throughMenu);
    QFETCH(QString, typed);
    QFETCH(QString, tag);

    Fixture fx;
    Form1 &f = *fx.form;
    QLineEdit *const Text2 = control<QLineEdit>(f, "Text2");
    f.show();
    QVERIFY(QTest::qWaitForWindowActive(&f));
    // Starting and ticking twice first lets the counter show the outcome: accepted brings it from
    // 2 to 0, refused leaves 2.
    fx.start();
    fx.tick(2);
    // Focus is put on Text2 so that its move to ListView1 after either command can be observed.
    Text2->setFocus();
    QCOMPARE(QApplication::focusWidget(), Text2);

    QStringList boxes;
    if (throughMenu) {
        fx.env.boxes.inputs << typed;
        f.interval_maj_Click();
        // The prompt's default is Text2's current text. menuCancelledChangesNothing shows it
        // follows Text2, not the tag.
        boxes << QStringLiteral("input: Interval (en min) : | Sentello | 3");
    } else {
        Text2->setText(typed);
        f.Command4_Click();
    }
    const bool accepted = !tag.isEmpty();
    if (!accepted)
        boxes << notANumberBox;
    QCOMPARE(fx.env.boxes.summary(), boxes);
    QCOMPARE(fx.tag(), accepted ? tag : QStringLiteral("3"));
    QCOMPARE(int(fx.nbMinutes()), accepted ? 0 : 2);
    // The text box keeps what was typed in it; the menu puts an accepted
    // answer there, exactly as typed.
    QCOMPARE(Text2->text(), throughMenu && !accepted ? QStringLiteral("3") : typed);
    QCOMPARE(QApplication::focusWidget(), control<QTreeView>(f, "ListView1"));
    // A refused interval leaves the schedule as it was: due on the next tick.
    if (!accepted)
        QCOMPARE(fx.tick(1), QList<int>{1});
}

void TestSchedule::menuCancelledChangesNothing()
{
    // The schedule is never started here, yet the tick still moves the counter to 1, because tick
    // drives Timer1_Timer directly.
    Fixture fx;
    Form1 &f = *fx.form;
    QLineEdit *const Text2 = control<QLineEdit>(f, "Text2");
    f.show();
    QVERIFY(QTest::qWaitForWindowActive(&f));
    Text2->setText(QStringLiteral("5"));
    Text2->setFocus();
    fx.tick(1);
    // An empty answer leaves tag, counter, Text2 and even focus unchanged. In intervalCommands, by
    // contrast, focus moves to ListView1.
    fx.env.boxes.inputs << QString();   // cleared or cancelled
    f.interval_maj_Click();

    QCOMPARE(fx.env.boxes.summary(), QStringList{QStringLiteral("input: Interval (en min) : | Sentello | 5")});
    QCOMPARE(fx.tag(), QStringLiteral("3"));
    QCOMPARE(int(fx.nbMinutes()), 1);
    QCOMPARE(Text2->text(), QStringLiteral("5"));
    QCOMPARE(QApplication::focusWidget(), Text2);
}

void TestSchedule::editorOpenWhenCheckFallsDue()
{
    // While edition_en_cours is set, the check due on the third tick does not run, and the counter
    // still resets. Once the flag is cleared, three more ticks are needed.
    Fixture fx;
    fx.start();
    fx.env.m.edition_en_cours = true;
    QCOMPARE(fx.tick(3), QList<int>{});   // due on the third, turned away
    QCOMPARE(int(fx.nbMinutes()), 0);     // and skipped, not postponed
    fx.env.m.edition_en_cours = false;
    QCOMPARE(fx.tick(3), QList<int>{3});
}

void TestSchedule::startWithEmptyList()
{
    // Fixture("") gives an empty host list. The start check fails with noMachineBox and an error
    // label, but the timer still starts and "Démarrer" stays disabled.
    Fixture fx("");
    Form1 &f = *fx.form;
    QTimer *const Timer1 = control<QTimer>(f, "Timer1");
    f.Command1_Click();
    QVERIFY(waitForCheck(f));
    QVERIFY(Timer1->isActive());
    // Stopped so the real minute timer cannot fire alongside the simulated ticks below.
    Timer1->stop();
    QCOMPARE(fx.env.boxes.summary(), QStringList{noMachineBox});
    QCOMPARE(control<QLabel>(f, "Label1")->text(), QStringLiteral("Erreur lors de la dernière MAJ à14:05:33"));
    QCOMPARE(fx.logLines(), QStringList{checkingLine});
    fx.tick(3);
    // The scheduled check on tick 3 fails the same way and still resets the counter.
    QCOMPARE(fx.env.boxes.summary(), (QStringList{noMachineBox, noMachineBox}));
    QCOMPARE(int(fx.nbMinutes()), 0);
    QVERIFY(!control<QPushButton>(f, "Command1")->isEnabled());
    QVERIFY(!control<QAction>(f, "dem_mnu")->isEnabled());
}

void TestSchedule::startLineUnwritableStillStarts()
{
    Fixture fx;
    Form1 &f = *fx.form;
    QTimer *const Timer1 = control<QTimer>(f, "Timer1");
    // A folder in the log's place: no one, root included, can append to it.
    QVERIFY(QFile::remove(fx.env.path(QStringLiteral("ips.log"))));
    QVERIFY(QDir(fx.env.dir.path()).mkdir(QStringLiteral("ips.log")));
    f.Command1_Click();
    QVERIFY(waitForCheck(f));

    // The append failure is reported in a box naming Command1_Click, yet the check still runs and
    // the timer starts.
    QCOMPARE(fx.env.boxes.summary(),
             QStringList{QStringLiteral("Erreur n°75 (Erreur d'accès au chemin/fichier) dans la "
                                        "procédure Command1_Click de Feuille Form1 | Erreur ! | critical | ok")});
    QVERIFY(Timer1->isActive());
    Timer1->stop();
    QCOMPARE(fx.checks(), 1);
    QVERIFY(!control<QPushButton>(f, "Command1")->isEnabled());
    QCOMPARE(control<QLabel>(f, "Label1")->text(),
             QStringLiteral("Changements lors de la dernière MAJ : 0 - 1 adresses  ---> à 14:05:33"));
}

// leadingNumber reads the longest leading number, ignoring blanks anywhere, including the narrow
// no-break space. Only "." is a decimal point, so "2,5" stops at the comma. An exponent mark with
// no digits is dropped ("7e+" gives 7), and a second point or a letter ends the number. Text with
// no leading number, such as "--1", gives 0.
void TestSchedule::leadingNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("number");
    QTest::newRow("2,5") << QStringLiteral("2,5") << 2.0;
    QTest::newRow("-2,5") << QStringLiteral("-2,5") << -2.0;
    QTest::newRow("point") << QStringLiteral("2.5") << 2.5;
    QTest::newRow("blanks anywhere") << QStringLiteral(" - 2 . 5 ") << -2.5;
    QTest::newRow("narrow no-break space") << QStringLiteral("1\u202F000") << 1000.0;
    QTest::newRow("exponent") << QStringLiteral("1e3") << 1000.0;
    QTest::newRow("signed exponent") << QStringLiteral("15E-1") << 1.5;
    QTest::newRow("exponent without digits") << QStringLiteral("7e+") << 7.0;
    QTest::newRow("leading point") << QStringLiteral(".5") << 0.5;
    QTest::newRow("trailing point") << QStringLiteral("5.") << 5.0;
    QTest::newRow("plus") << QStringLiteral("+7") << 7.0;
    QTest::newRow("stops at a letter") << QStringLiteral("3x4") << 3.0;
    QTest::newRow("second point") << QStringLiteral("1.2.3") << 1.2;
    QTest::newRow("two signs") << QStringLiteral("--1") << 0.0;
    QTest::newRow("no digit") << QStringLiteral("abc") << 0.0;
    QTest::newRow("empty") << QString() << 0.0;
}

void TestSchedule::leadingNumber()
{
    QFETCH(QString, text);
    QFETCH(double, number);
    // QCOMPARE on doubles compares fuzzily, so values such as 1.2 need not match bit for bit.
    QCOMPARE(schedule::leadingNumber(text), number);
}

void TestSchedule::tagText()
{
    // tagText writes whole numbers without exponent and without a sign on zero, even for 1e20.
    QCOMPARE(schedule::tagText(-0.0), QStringLiteral("0"));
    QCOMPARE(schedule::tagText(40000), QStringLiteral("40000"));
    QCOMPARE(schedule::tagText(1e20), QStringLiteral("100000000000000000000"));
    // The text box rounds -0,5 down to -1, while the menu turns "-0" into "0".
    QCOMPARE(*schedule::tagFromTextBox(QStringLiteral("-0,5")), QStringLiteral("-1"));
    QCOMPARE(*schedule::tagFromMenu(QStringLiteral("-0")), QStringLiteral("0"));
    // 1e999 is beyond a double's range, and both readers then return no tag, which tests false.
    QVERIFY(!schedule::tagFromTextBox(QStringLiteral("1e999")));
    QVERIFY(!schedule::tagFromMenu(QStringLiteral("1e999")));
}

// A full QApplication is needed since several tests show the window and check focus.
QTEST_MAIN(TestSchedule)
#include "tst_schedule.moc"
