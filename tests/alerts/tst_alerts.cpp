// What the main window tells the world after a check: the report of a
// complete check (and none for the others), the tray status, and the
// metrics file as the program wires them.
#include "alerts/traystatus.h"
#include "alerts/watchchecks.h"
#include "check/metrics.h"
#include "core/textfile.h"
#include "tests/support/controls.h"
#include "tests/support/fakes.h"
#include "tests/support/watchedwindow.h"
#include "ui/form1.h"
#include "ui/hosttablemodel.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTreeView>
#include <QtTest>
#include <memory>

namespace {

// Machine states as stored and as given to the fake probe. An empty string is a machine that could
// not be probed.
const QString ok = QStringLiteral("ok");
const QString erreur = QStringLiteral("erreur");

using Fixture = WatchedWindow;

// Three machines in the table's "ip;description" CRLF line format.
const QByteArray threeMachines = "192.0.2.1;Routeur\r\n192.0.2.2;Serveur\r\n192.0.2.3;Imprimante\r\n";

// Turns each change into "ip (desc) old>new", so a whole report compares as one list.
QStringList changeTexts(const CheckReport &report)
{
    QStringList texts;
    for (const CheckReport::Change &c : report.changes)
        texts << QStringLiteral("%1 (%2) %3>%4").arg(c.ip, c.desc, monitor::textOf(c.ancien), monitor::textOf(c.nouveau));
    return texts;
}

// Turns each machine into "index ip desc state roundtrip", where a silent machine shows a round
// trip of 0.
QStringList machineTexts(const CheckReport &report)
{
    QStringList texts;
    for (const CheckReport::Machine &m : report.machines)
        texts << QStringLiteral("%1 %2 %3 %4 %5").arg(m.index).arg(m.ip, m.desc, monitor::textOf(m.result.state)).arg(m.result.roundTripMs());
    return texts;
}

// Counts nearly opaque, strongly red pixels: alpha and red above 200, green and blue below 60.
int redPixels(const QIcon &icon, int size)
{
    const QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 200 && c.red() > 200 && c.green() < 60 && c.blue() < 60)
                ++red;
        }
    return red;
}

}

// Most slots drive a real Form1 through the WatchedWindow fixture and its fakes, then look at the
// reports, tray icon, log and metrics file it produces.
class TestAlerts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The expected window, tooltip and log texts are French.
        useFrenchLocale();
        // No desktop bus here (tst_notifications has one): nothing may start
        // a bus daemon on its own.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/sentello-tests");
    }
    void completeCheckIsReported();
    void noReportWithoutCompleteCheck_data();
    void noReportWithoutCompleteCheck();
    void trayState_data();
    void trayState();
    void trayIconIsMarkedRedOnlyForAnAlarm();
    void trayFollowsChecks();
    void trayClickBringsTheWindowBack();
    void noTrayNothingChanges();
    void closingStillEndsTheProgram_data();
    void closingStillEndsTheProgram();
    void metricsFileAfterEveryCompleteCheck();
    void unwritableMetricsFileLeavesCheckAndWindowAlone();
};

void TestAlerts::completeCheckIsReported()
{
    Fixture fx(threeMachines);
    // Each check that completes emits checkCompleted once, carrying its CheckReport.
    QSignalSpy spy(fx.form.get(), &Form1::checkCompleted);
    // Three answering requests at 5 ms each give the first report's durationMs of 15.
    fx.check({}, 5);
    // These states stand for what the first check left behind, so the second check has something
    // to compare against.
    for (t_machine &machine : fx.env.m.tab_ip)
        machine.etat = ok;
    fx.env.m.tab_ip[2].etat = erreur;
    // 16 ticks below the 32-bit wrap, so the 64 ms check crosses it; the duration still comes out
    // right.
    fx.env.clock.ticks = 0xFFFFFFF0u;   // the counter wraps during the check
    fx.check({{QStringLiteral("192.0.2.2"), erreur}, {QStringLiteral("192.0.2.3"), QString()}}, 16);

    QCOMPARE(spy.size(), 2);
    const CheckReport first = spy.at(0).at(0).value<CheckReport>();
    QCOMPARE(changeTexts(first), QStringList());
    QCOMPARE(first.machines.size(), 3);
    QCOMPARE(first.durationMs, 15u);

    const CheckReport second = spy.at(1).at(0).value<CheckReport>();
    QCOMPARE(changeTexts(second), (QStringList{QStringLiteral("192.0.2.2 (Serveur) ok>erreur"),
                                               QStringLiteral("192.0.2.3 (Imprimante) erreur>")}));
    QCOMPARE(machineTexts(second), (QStringList{QStringLiteral("0 192.0.2.1 Routeur ok 16"),
                                                // A silence has no round trip.
                                                QStringLiteral("1 192.0.2.2 Serveur erreur 0"),
                                                QStringLiteral("2 192.0.2.3 Imprimante  16")}));
    // Four requests: 192.0.2.2 answered before, so its silence was asked
    // about twice.
    QCOMPARE(second.durationMs, 64u);
    // Both the silent machine and the one that could not be probed count as not answering.
    QCOMPARE(second.notAnswering(), 2);
    QCOMPARE(second.confirmations, 1);
    QCOMPARE(second.confirmed, 0);
    // The first check had nothing that needed asking again.
    QCOMPARE(first.confirmations, 0);
}

void TestAlerts::noReportWithoutCompleteCheck_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("editor open") << QStringLiteral("editor");
    QTest::newRow("no machine") << QStringLiteral("empty");
    QTest::newRow("log cannot be written") << QStringLiteral("log");
    QTest::newRow("table reloaded during the check") << QStringLiteral("reload");
    QTest::newRow("window closed during the check") << QStringLiteral("close");
}

void TestAlerts::noReportWithoutCompleteCheck()
{
    QFETCH(QString, how);
    // The "empty" row loads no machines at all.
    Fixture fx(how == QLatin1String("empty") ? QByteArray() : threeMachines);
    Form1 &f = *fx.form;
    QSignalSpy spy(&f, &Form1::checkCompleted);
    for (t_machine &machine : fx.env.m.tab_ip)
        machine.etat = ok;
    fx.env.m.edition_en_cours = how == QLatin1String("editor");
    fx.env.probe.results = {{QStringLiteral("192.0.2.1"), erreur}, {QStringLiteral("192.0.2.2"), erreur}};
    fx.env.probe.onProbe = [&](const QString &ip) {
        if (ip != QLatin1String("192.0.2.2"))
            return;
        if (how == QLatin1String("log")) {
            // Putting a directory where the log file was makes the next write to the log fail.
            QVERIFY(QFile::rename(fx.env.path(QStringLiteral("ips.log")), fx.env.path(QStringLiteral("kept.log"))));
            QVERIFY(QDir(fx.env.dir.path()).mkdir(QStringLiteral("ips.log")));
        } else if (how == QLatin1String("reload")) {
            // Mimics a reload of the table while the check runs, with the editing flag raised
            // around it.
            fx.env.m.edition_en_cours = true;
            control<HostTableModel>(f, "listModel")->clear();
            fx.env.m.effacerListe();
            f.Form_Load();
            fx.env.m.edition_en_cours = false;
        } else if (how == QLatin1String("close")) {
            // The close is posted to the event loop so it happens after the probe call returns,
            // not inside it.
            QTimer::singleShot(0, &f, [&] { f.close(); });
        }
    };
    // actu starts the check. waitForCheck returns once it is over, whether it completed or not.
    f.actu();
    QVERIFY(waitForCheck(f));
    QCOMPARE(spy.size(), 0);
}

void TestAlerts::trayState_data()
{
    QTest::addColumn<QStringList>("results");
    QTest::addColumn<bool>("alarm");
    QTest::addColumn<QString>("toolTip");
    QTest::newRow("all answer") << QStringList{ok, ok, ok} << false << QStringLiteral("Toutes les machines répondent");
    QTest::newRow("one silent") << QStringList{ok, erreur, ok} << true << QStringLiteral("1 machine en erreur sur 3");
    QTest::newRow("two silent") << QStringList{erreur, erreur, ok} << true << QStringLiteral("2 machines en erreur sur 3");
    QTest::newRow("the only machine") << QStringList{erreur} << true << QStringLiteral("1 machine en erreur sur 1");
    // A machine that could not be probed also counts as in error.
    QTest::newRow("could not be probed") << QStringList{QString(), ok} << true << QStringLiteral("1 machine en erreur sur 2");
}

void TestAlerts::trayState()
{
    QFETCH(QStringList, results);
    QFETCH(bool, alarm);
    QFETCH(QString, toolTip);
    CheckReport report;
    for (int i = 0; i < results.size(); ++i)
        report.machines.append({i, QStringLiteral("10.0.0.%1").arg(i), QString(), resultFromText(results.at(i), 1)});
    // The :: is needed because the slot of the same name hides the free function inside the class.
    QCOMPARE(::trayState(report), (TrayState{alarm, toolTip}));
}

void TestAlerts::trayIconIsMarkedRedOnlyForAnAlarm()
{
    // A quarter of the icon's square, at every size it is drawn at.
    QCOMPARE(trayIcon(true).availableSizes(), trayIcon(false).availableSizes());
    for (const QSize &size : trayIcon(false).availableSizes()) {
        QCOMPARE(redPixels(trayIcon(false), size.width()), 0);
        // At 32 px the alarm icon needs at least 128 red pixels, an eighth of its 1024.
        QVERIFY2(redPixels(trayIcon(true), size.width()) >= size.width() * size.height() / 8,
                 qPrintable(QString::number(size.width())));
    }
}

void TestAlerts::trayFollowsChecks()
{
    Fixture fx(threeMachines);
    // watch(true) starts the watchers with a tray icon.
    fx.watch(true);
    auto *icon = fx.form->findChild<QSystemTrayIcon *>();
    QVERIFY(icon);
    // Before any check the tooltip is just the program name and the icon has no red.
    QCOMPARE(icon->toolTip(), QStringLiteral("Sentello"));
    QCOMPARE(redPixels(icon->icon(), 32), 0);

    fx.check({{QStringLiteral("192.0.2.2"), erreur}});
    QCOMPARE(icon->toolTip(), QStringLiteral("1 machine en erreur sur 3"));
    QVERIFY(redPixels(icon->icon(), 32) > 0);

    fx.check({});
    QCOMPARE(icon->toolTip(), QStringLiteral("Toutes les machines répondent"));
    QCOMPARE(redPixels(icon->icon(), 32), 0);

    // A check that does not complete leaves what the last one said.
    fx.check({{QStringLiteral("192.0.2.1"), erreur}});
    // The editing flag makes the next check decline.
    fx.env.m.edition_en_cours = true;
    fx.check({});
    QCOMPARE(icon->toolTip(), QStringLiteral("1 machine en erreur sur 3"));
}

void TestAlerts::trayClickBringsTheWindowBack()
{
    Fixture fx(threeMachines);
    fx.watch(true);
    auto *icon = fx.form->findChild<QSystemTrayIcon *>();
    QVERIFY(icon);
    fx.form->showMinimized();
    // Context is the context-menu request and must leave the window minimized; Trigger and
    // DoubleClick bring it back.
    emit icon->activated(QSystemTrayIcon::Context);   // the menu, not a click
    QVERIFY(fx.form->isMinimized());
    emit icon->activated(QSystemTrayIcon::Trigger);
    QTRY_VERIFY(fx.form->isVisible() && !fx.form->isMinimized());

    fx.form->hide();
    emit icon->activated(QSystemTrayIcon::DoubleClick);
    QTRY_VERIFY(fx.form->isVisible());
}

void TestAlerts::noTrayNothingChanges()
{
    Fixture fx(threeMachines);
    const QWidgetList before = QApplication::topLevelWidgets();
    // Records class and object names of every child before the watchers start, to compare against
    // afterwards.
    const QStringList childrenBefore = [&] {
        QStringList names;
        for (const QObject *child : fx.form->findChildren<QObject *>())
            names << QString::fromLatin1(child->metaObject()->className()) + u':' + child->objectName();
        return names;
    }();
    // watch(false) starts the watchers without a tray.
    fx.watch(false);
    fx.check({{QStringLiteral("192.0.2.2"), erreur}});

    QVERIFY(!fx.form->findChild<QSystemTrayIcon *>());
    QCOMPARE(QApplication::topLevelWidgets().size(), before.size());
    // The window holds what it held, plus the two invisible watchers.
    QStringList added;
    for (const QObject *child : fx.form->findChildren<QObject *>()) {
        const QString name = QString::fromLatin1(child->metaObject()->className()) + u':' + child->objectName();
        if (!childrenBefore.contains(name))
            added << name;
    }
    added.sort();
    QCOMPARE(added, (QStringList{QStringLiteral("DesktopNotifier:"), QStringLiteral("TrayStatus:")}));
    // The window still shows the silent machine, and no message box is raised.
    QCOMPARE(fx.rows().at(1), QStringLiteral("192.0.2.2|Serveur|ERREUR|-"));
    QVERIFY(fx.env.boxes.shown.isEmpty());
}

void TestAlerts::closingStillEndsTheProgram_data()
{
    QTest::addColumn<bool>("tray");
    QTest::newRow("with a tray") << true;
    QTest::newRow("without a tray") << false;
}

void TestAlerts::closingStillEndsTheProgram()
{
    QFETCH(bool, tray);
    Fixture fx(threeMachines);
    fx.watch(tray);
    fx.form->show();
    // A check runs first so that closing happens after the watchers have done some work.
    fx.check({});
    fx.form->close();
    // Closing ends the program exactly once, with or without a tray.
    QCOMPARE(fx.ended, 1);
    // The stop message is the last record written to the log.
    QVERIFY(fx.env.read(QStringLiteral("ips.log")).endsWith("]\r\n"));
    QVERIFY(fx.env.read(QStringLiteral("ips.log")).contains("Arr\xEAt du programme"));
}

void TestAlerts::metricsFileAfterEveryCompleteCheck()
{
    Fixture fx(threeMachines);
    const QString path = fx.env.path(QStringLiteral("metrics/sentello.prom"));
    QVERIFY(QDir().mkpath(fx.env.path(QStringLiteral("metrics"))));
    // The directory is made beforehand; the file is written only after a check completes.
    fx.watch(false, path);
    QVERIFY(!QFile::exists(path));   // nothing before the first check

    for (t_machine &machine : fx.env.m.tab_ip)
        machine.etat = ok;
    fx.check({{QStringLiteral("192.0.2.3"), erreur}}, 7);
    fx.env.m.edition_en_cours = true;   // declined: the file keeps the last check
    fx.check({});
    fx.env.m.edition_en_cours = false;

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(text.contains("sentello_up{ip=\"192.0.2.1\",description=\"Routeur\"} 1\n"));
    QVERIFY(text.contains("sentello_up{ip=\"192.0.2.3\",description=\"Imprimante\"} 0\n"));
    // Round trips are written in seconds, 7 ms as 0.007. A silent machine gets an up value of 0
    // and no round-trip line.
    QVERIFY(text.contains("sentello_rtt_seconds{ip=\"192.0.2.2\",description=\"Serveur\"} 0.007\n"));
    QVERIFY(!text.contains("sentello_rtt_seconds{ip=\"192.0.2.3\""));
    QVERIFY(text.contains("\nsentello_machines 3\n"));
    QVERIFY(text.contains("\nsentello_check_duration_seconds 0.028\n"));   // 192.0.2.3 asked twice
    QVERIFY(text.contains("\nsentello_last_check_timestamp_seconds 1797170733\n"));
    QVERIFY(text.contains("\nsentello_changes_total 1\n"));
    QVERIFY(text.contains("\nsentello_confirmations_total 1\n"));
    QVERIFY(text.contains("\nsentello_confirmed_total 0\n"));
    QCOMPARE(fx.errors, QStringList());
}

void TestAlerts::unwritableMetricsFileLeavesCheckAndWindowAlone()
{
    Fixture fx(threeMachines);
    const QString blocker = fx.env.path(QStringLiteral("not-a-folder"));
    // A plain file where the directory should be makes every write under it fail.
    fx.env.write(QStringLiteral("not-a-folder"), "x");
    const QString path = blocker + QStringLiteral("/sentello.prom");
    fx.watch(false, path);

    for (t_machine &machine : fx.env.m.tab_ip)
        machine.etat = ok;
    fx.check({{QStringLiteral("192.0.2.3"), erreur}});
    fx.check({});

    // Both checks ran to their end as usual (192.0.2.3 asked twice in the
    // first); the file was reported once.
    QCOMPARE(fx.env.probe.probed.size(), 7);
    // The label shows the first check's single change, so the failed write kept nothing from
    // updating the window.
    QCOMPARE(control<QLabel>(*fx.form, "Label1")->text(),
             QStringLiteral("Changements lors de la dernière MAJ : 1 - 3 adresses  ---> à 14:05:33"));
    QCOMPARE(fx.rows().size(), 3);
    QVERIFY(control<QPushButton>(*fx.form, "Command5")->isEnabled());
    QVERIFY(control<QAction>(*fx.form, "maj_ttdesuite")->isEnabled());
    QVERIFY(fx.env.boxes.shown.isEmpty());
    // Both checks failed to write, but the error came out only once, and no message box was shown.
    QCOMPARE(fx.errors.size(), 1);
    QVERIFY2(fx.errors.at(0).startsWith(QStringLiteral("Sentello : impossible d'écrire ") + path + QStringLiteral(" (")),
             qPrintable(fx.errors.at(0)));
    const QStringList log = textfile::splitLines(textfile::decode(fx.env.read(QStringLiteral("ips.log"))));
    QCOMPARE(log.size(), 3);   // start, ok à erreur, erreur à ok
}

QTEST_MAIN(TestAlerts)
#include "tst_alerts.moc"
