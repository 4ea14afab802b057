// The desktop notification after a check: its words, and the calls a fake
// notification service on a private session bus receives from real checks.
#include "alerts/desktopnotifier.h"
#include "alerts/notificationtext.h"
#include "alerts/watchchecks.h"
#include "tests/support/controls.h"
#include "tests/support/desktopbus.h"
#include "tests/support/fakes.h"
#include "tests/support/watchedwindow.h"
#include "ui/form1.h"

#include <QDBusConnectionInterface>
#include <QLabel>
#include <QtTest>
#include <memory>

namespace {

// Builds one change from state texts, passing each through monitor::stateOf, so an empty QString()
// gives the "no means of probing" state the rows below expect.
CheckReport::Change change(const QString &ip, const QString &desc, const QString &ancien,
                           const QString &nouveau)
{
    return {ip, desc, monitor::stateOf(ancien), monitor::stateOf(nouveau)};
}

// Exact state texts as checks report them; the checks below feed these strings, not enum values.
const QString ok = QStringLiteral("ok");
const QString erreur = QStringLiteral("erreur");

QList<CheckReport::Change> numbered(int count)
{
    QList<CheckReport::Change> changes;
    for (int i = 1; i <= count; ++i)
        changes << change(QStringLiteral("10.0.0.%1").arg(i), QStringLiteral("M%1").arg(i), ok, erreur);
    return changes;
}

// The main window watched as the program watches it, without tray and
// without metrics file.
struct Watched : WatchedWindow {
    explicit Watched(const QByteArray &hostList) : WatchedWindow(hostList) { watch(false); }
};

// Host list in the program's own form, one "address;description" per CRLF-ended line, giving rows
// 0 and 1.
const QByteArray twoMachines = "192.0.2.10;Serveur\r\n192.0.2.11;Imprimante\r\n";

}

class TestNotifications : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void words_data();
    void words();
    void twoChangesGiveOneCallWithBothLines();
    void checksWithoutChangeGiveNoCall();
    void markupIsEscapedOnlyForServicesThatReadIt_data();
    void markupIsEscapedOnlyForServicesThatReadIt();
    void noServiceNoError();
    void noBusNoError();

private:
    // Session bus run for this test alone, so the fake service never meets a real desktop one.
    PrivateBus bus_;
    // Empty when the bus started; otherwise the reason, used by init to skip the bus tests.
    QString busProblem_;
    std::unique_ptr<FakeNotifications> service_;
    // Counts serve calls so each one opens a connection under a name no earlier test used.
    int connections_ = 0;
    // Kept so cleanup can disconnect exactly the connection the fake service was put on.
    QString connectionName_;
    // The default advertises only "body", that is, a service that shows plain text without reading
    // markup.
    void serve(const QStringList &capabilities = {QStringLiteral("body")});
};

void TestNotifications::initTestCase()
{
    useFrenchLocale();
    busProblem_ = bus_.start();
}

void TestNotifications::init()
{
    // The words rows call notificationText directly and need no bus, so they still run when the
    // bus could not start.
    if (!busProblem_.isEmpty() && !QByteArray(QTest::currentTestFunction()).startsWith("words"))
        QSKIP(qPrintable(QStringLiteral("no private session bus: ") + busProblem_));
}

void TestNotifications::serve(const QStringList &capabilities)
{
    connectionName_ = QStringLiteral("fake-notifications-%1").arg(++connections_);
    service_ = std::make_unique<FakeNotifications>();
    service_->capabilities = capabilities;
    // QVERIFY in a helper only returns from serve on failure; the calling test goes on and then
    // fails on its own checks.
    QVERIFY(service_->serve(bus_.connect(connectionName_)));
}

void TestNotifications::cleanup()
{
    // Tests that never called serve have no connection or service to take down.
    if (!service_)
        return;
    // The connection is closed before the service object is freed, so the bus drops the service's
    // name while the object still exists.
    QDBusConnection::disconnectFromBus(connectionName_);
    service_.reset();
    // The name is free again before the next test starts.
    QTRY_VERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QStringLiteral("org.freedesktop.Notifications")));
}

void TestNotifications::words_data()
{
    // markup tells notificationText whether the service reads body markup, which turns escaping
    // on.
    QTest::addColumn<QList<CheckReport::Change>>("changes");
    QTest::addColumn<bool>("markup");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("body");

    // Singular "changement" for one change, plural for more, in the summary.
    QTest::newRow("one machine falls silent")
        << QList{change(QStringLiteral("192.168.0.10"), QStringLiteral("Serveur"), ok, erreur)} << false
        << QStringLiteral("Sentello : 1 changement") << QStringLiteral("192.168.0.10 (Serveur) ne répond plus");
    QTest::newRow("one falls silent, one answers again")
        << QList{change(QStringLiteral("192.168.0.10"), QStringLiteral("Serveur"), ok, erreur),
                 change(QStringLiteral("192.168.0.11"), QStringLiteral("Imprimante"), erreur, ok)}
        << false << QStringLiteral("Sentello : 2 changements")
        << QStringLiteral("192.168.0.10 (Serveur) ne répond plus\n192.168.0.11 (Imprimante) répond de nouveau");
    // An empty new state text reads as "ping impossible" instead of a silence or an answer.
    QTest::newRow("no means of probing")
        << QList{change(QStringLiteral("10.0.0.1"), QStringLiteral("Routeur"), ok, QString())} << false
        << QStringLiteral("Sentello : 1 changement") << QStringLiteral("10.0.0.1 (Routeur) : ping impossible");
    // With no description the parentheses are left out and the line starts with the bare address.
    QTest::newRow("no description")
        << QList{change(QStringLiteral("10.0.0.1"), QString(), erreur, ok)} << false
        << QStringLiteral("Sentello : 1 changement") << QStringLiteral("10.0.0.1 répond de nouveau");
    // Up to five changes all appear as lines; past five, four lines are kept and the rest are
    // counted: 6 gives "… et 2 autres", 1000 gives 996.
    QTest::newRow("five changes: all shown") << numbered(5) << false << QStringLiteral("Sentello : 5 changements")
        << QStringLiteral("10.0.0.1 (M1) ne répond plus\n10.0.0.2 (M2) ne répond plus\n10.0.0.3 (M3) ne répond plus\n"
                          "10.0.0.4 (M4) ne répond plus\n10.0.0.5 (M5) ne répond plus");
    QTest::newRow("six changes: cut") << numbered(6) << false << QStringLiteral("Sentello : 6 changements")
        << QStringLiteral("10.0.0.1 (M1) ne répond plus\n10.0.0.2 (M2) ne répond plus\n10.0.0.3 (M3) ne répond plus\n"
                          "10.0.0.4 (M4) ne répond plus\n… et 2 autres");
    QTest::newRow("a thousand changes") << numbered(1000) << false << QStringLiteral("Sentello : 1000 changements")
        << QStringLiteral("10.0.0.1 (M1) ne répond plus\n10.0.0.2 (M2) ne répond plus\n10.0.0.3 (M3) ne répond plus\n"
                          "10.0.0.4 (M4) ne répond plus\n… et 996 autres");
    // &, < and > are escaped only in the markup row; the double quote stays as it is in both rows.
    const QList<CheckReport::Change> markupChars{
        change(QStringLiteral("10.0.0.1"), QStringLiteral("R&D <b>labo</b> > \"x\""), ok, erreur)};
    QTest::newRow("plain text service") << markupChars << false << QStringLiteral("Sentello : 1 changement")
        << QStringLiteral("10.0.0.1 (R&D <b>labo</b> > \"x\") ne répond plus");
    QTest::newRow("markup service") << markupChars << true << QStringLiteral("Sentello : 1 changement")
        << QStringLiteral("10.0.0.1 (R&amp;D &lt;b&gt;labo&lt;/b&gt; &gt; \"x\") ne répond plus");
}

void TestNotifications::words()
{
    QFETCH(QList<CheckReport::Change>, changes);
    QFETCH(bool, markup);
    QFETCH(QString, summary);
    QFETCH(QString, body);
    const NotificationText text = notificationText(changes, markup);
    QCOMPARE(text.summary, summary);
    QCOMPARE(text.body, body);
}

void TestNotifications::twoChangesGiveOneCallWithBothLines()
{
    serve();
    Watched w(twoMachines);
    w.check({});   // both answer: states are set, nothing changes
    w.check({{QStringLiteral("192.0.2.10"), erreur}});
    w.check({{QStringLiteral("192.0.2.11"), erreur}});   // .10 answers again, .11 falls silent

    // Calls cross the bus asynchronously, so the count is polled until both arrive.
    QTRY_COMPARE(service_->calls.size(), 2);
    const FakeNotifications::Call &first = service_->calls.at(0);
    QCOMPARE(first.summary, QStringLiteral("Sentello : 1 changement"));
    QCOMPARE(first.body, QStringLiteral("192.0.2.10 (Serveur) ne répond plus"));
    const FakeNotifications::Call &second = service_->calls.at(1);
    QCOMPARE(second.appName, QStringLiteral("Sentello"));
    // replacesId 0 asks for a new notification, so the second one does not take the place of the
    // first.
    QCOMPARE(second.replacesId, 0u);
    QCOMPARE(second.summary, QStringLiteral("Sentello : 2 changements"));
    QCOMPARE(second.body, QStringLiteral("192.0.2.10 (Serveur) répond de nouveau\n"
                                         "192.0.2.11 (Imprimante) ne répond plus"));
    // -1 leaves the display time to the service; no actions means the notification offers no
    // buttons.
    QCOMPARE(second.expireTimeout, -1);
    QCOMPARE(second.actions, QStringList());
    // A machine fell silent: critical, so that it stays until seen.
    QCOMPARE(second.hints.value(QStringLiteral("urgency")).value<uchar>(), uchar(2));
    // Notifying replaces message boxes: none is shown on a change.
    QCOMPARE(w.env.boxes.shown.size(), 0);
}

void TestNotifications::checksWithoutChangeGiveNoCall()
{
    serve();
    Watched w(twoMachines);
    w.check({});                                          // first check: no state before
    w.check({});                                          // same results
    w.check({{QStringLiteral("192.0.2.10"), erreur}});    // stays ok→erreur once
    // Sets row 0's stored state to erreur by hand, so the next check compares erreur with erreur.
    w.env.m.tab_ip[0].etat = erreur;
    w.check({{QStringLiteral("192.0.2.10"), erreur}});    // erreur, erreur: no line
    w.check({});                                          // .10 answers again
    // Calls from one connection arrive in order: had a quiet check sent
    // anything, it would stand before these two.
    QTRY_COMPARE(service_->calls.size(), 2);
    QCOMPARE(service_->calls.at(0).body, QStringLiteral("192.0.2.10 (Serveur) ne répond plus"));
    QCOMPARE(service_->calls.at(1).body, QStringLiteral("192.0.2.10 (Serveur) répond de nouveau"));
    // Only an answer again here, so urgency is 1 rather than the 2 used when a machine falls
    // silent.
    QCOMPARE(service_->calls.at(1).hints.value(QStringLiteral("urgency")).value<uchar>(), uchar(1));
}

void TestNotifications::markupIsEscapedOnlyForServicesThatReadIt_data()
{
    QTest::addColumn<QStringList>("capabilities");
    QTest::addColumn<QString>("body");
    // Advertising "body-markup" makes the notifier escape the description taken from the host
    // list.
    QTest::newRow("body-markup") << QStringList{QStringLiteral("body"), QStringLiteral("body-markup")}
                                 << QStringLiteral("192.0.2.10 (R&amp;D &lt;labo&gt;) ne répond plus");
    QTest::newRow("plain body") << QStringList{QStringLiteral("body")}
                                << QStringLiteral("192.0.2.10 (R&D <labo>) ne répond plus");
}

void TestNotifications::markupIsEscapedOnlyForServicesThatReadIt()
{
    QFETCH(QStringList, capabilities);
    QFETCH(QString, body);
    serve(capabilities);
    // A description carrying markup characters, read from the host list exactly as the program
    // reads it.
    Watched w("192.0.2.10;R&D <labo>\r\n");
    w.check({});
    w.check({{QStringLiteral("192.0.2.10"), erreur}});
    QTRY_COMPARE(service_->calls.size(), 1);
    QCOMPARE(service_->calls.at(0).body, body);
}

void TestNotifications::noServiceNoError()
{
    // Any warning at all fails the test, so a missing service has to be met without a word on the
    // log.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    {
        Watched w(twoMachines);
        w.check({});
        w.check({{QStringLiteral("192.0.2.10"), erreur}});   // nobody to tell
        QCOMPARE(w.env.boxes.shown.size(), 0);
        // The window still counts the change in its status label: 1 change over 2 addresses.
        QVERIFY(control<QLabel>(*w.form, "Label1")->text().startsWith(
            QStringLiteral("Changements lors de la dernière MAJ : 1 - 2 adresses")));

        // A service that starts later gets the next notification, and only it.
        serve();
        w.check({});
        QTRY_COMPARE(service_->calls.size(), 1);
        // Only the answer again reaches the late service; the earlier silence, sent when nobody
        // listened, is not replayed.
        QCOMPARE(service_->calls.at(0).body, QStringLiteral("192.0.2.10 (Serveur) répond de nouveau"));
    }
    QTest::qWait(0);   // let late replies land while the warning check is on
}

void TestNotifications::noBusNoError()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    // Connecting to a socket that does not exist leaves a disconnected connection registered under
    // the name "no-bus".
    const QDBusConnection none = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/sentello-bus"), QStringLiteral("no-bus"));
    QVERIFY(!none.isConnected());
    // A notifier built on that dead connection must return from notify with two changes without
    // warning.
    DesktopNotifier notifier(none);
    CheckReport report;
    report.changes = numbered(2);
    notifier.notify(report);   // nothing to do, nothing said
    // Frees the "no-bus" connection name that connectToBus registered.
    QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
}

QTEST_MAIN(TestNotifications)
#include "tst_notifications.moc"
