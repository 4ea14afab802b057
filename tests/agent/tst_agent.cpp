// The agent's parts without its process: the reading of the list, one check
// (table order, change lines, a lost echo asked again, a log that cannot be
// written), its metrics and the --once table.
#include "agent/agent.h"
#include "agent/agentmetrics.h"
#include "agent/checkrunner.h"
#include "agent/hostsload.h"
#include "agent/oncetable.h"
#include "core/textfile.h"
#include "log/eventlog.h"
#include "tests/support/fakes.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

namespace {

// The two state texts the table, the log and the reports carry: ok for a machine that answered,
// erreur for one that stayed silent.
const QString ok = QStringLiteral("ok");
const QString erreur = QStringLiteral("erreur");

// Two machines loaded from a list, ips.log written in the test's folder.
struct AgentEnv : TestEnv {
    // With hold set, the fake probe leaves each request in probe.waiting until the test calls
    // reply, so each test chooses the order and timing of the answers.
    AgentEnv(const QByteArray &list = "192.0.2.10;Serveur\r\n192.0.2.11;Imprimante (salle 2)\r\n")
    {
        m.chemin = dir.path() + u'/';
        write(QStringLiteral("ips.txt"), list);
        // The default list has two valid lines, so only the loaded table is kept and its error is
        // not looked at.
        hostsload::Loaded loaded = hostsload::load(m.chemin);
        m.tab_ip = loaded.table;
        probe.hold = true;
    }
};

// A report line whose description is 'desc ' plus its ip, which the metrics tests look for in
// their labels; ms is the round trip given to resultFromText.
CheckReport::Machine machine(int index, const QString &ip, const QString &result, quint32 ms = 0)
{
    return {index, ip, QStringLiteral("desc ") + ip, resultFromText(result, ms)};
}

// Splits on spaces and drops the empty pieces, so a padded header compares by its words alone.
QStringList words(const QString &line)
{
    return line.split(u' ', Qt::SkipEmptyParts);
}

}

class TestAgent : public QObject {
    Q_OBJECT
private slots:
    void listIsTakenWholeOrNotAtAll_data();
    void listIsTakenWholeOrNotAtAll();
    void reloadKeepsStatesOfLinesStillThere();

    void resultsAreAppliedInTableOrder();
    void lostEchoIsAskedAgain_data();
    void lostEchoIsAskedAgain();
    void changeLineThatCannotBeWrittenEndsTheCheck();
    void emptyResultIsSaidOncePerCheck();
    void reloadDuringACheckWaitsForItsEnd();
    void stopDropsTheCheckAndWritesTheStopLineLast();

    void metricsCountSilentChecksInARow();
    void metricsPassPromtool();

    void onceTable();
};

void TestAgent::listIsTakenWholeOrNotAtAll_data()
{
    QTest::addColumn<QByteArray>("file");   // "-": no file
    QTest::addColumn<QString>("error");     // a piece of the error, or empty
    QTest::addColumn<QStringList>("ips");

    // A missing ips.txt is an error whose text holds 'introuvable', while an empty file loads an
    // empty table without error.
    QTest::newRow("missing") << QByteArray("-") << QStringLiteral("introuvable") << QStringList{};
    QTest::newRow("empty") << QByteArray() << QString() << QStringList{};
    // The empty line and the lone ';' are dropped; ';x' stays as a machine with an empty ip, and
    // neither a third field nor a last line without CRLF stops the load.
    QTest::newRow("short lines skipped")
        << QByteArray("\r\n;\r\n10.0.0.1;a;b\r\n;x\r\n10.0.0.2;") << QString()
        << QStringList{QStringLiteral("10.0.0.1"), QString(), QStringLiteral("10.0.0.2")};
    QTest::newRow("line without ; names its line")
        << QByteArray("10.0.0.1;a\r\n\r\n10.0.0.2\r\n10.0.0.3;c\r\n") << QStringLiteral("ligne 3")
        << QStringList{};
}

void TestAgent::listIsTakenWholeOrNotAtAll()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, error);
    QFETCH(QStringList, ips);
    TestEnv env;
    if (file != "-")
        env.write(QStringLiteral("ips.txt"), file);
    const hostsload::Loaded loaded = hostsload::load(env.dir.path() + u'/');
    // Error rows: the message must hold the expected piece and no machine may be loaded.
    if (!error.isEmpty()) {
        QVERIFY2(loaded.error.contains(error), qPrintable(loaded.error));
        QVERIFY(loaded.table.isEmpty());
        // A missing list is not created: the administrator's mistake shows.
        QCOMPARE(env.exists(QStringLiteral("ips.txt")), file != "-");
        return;
    }
    QVERIFY2(loaded.error.isEmpty(), qPrintable(loaded.error));
    QStringList got;
    for (const t_machine &m : loaded.table)
        got << m.ip;
    QCOMPARE(got, ips);
}

void TestAgent::reloadKeepsStatesOfLinesStillThere()
{
    // Builds t_machine rows of ip, description and state from string triples.
    auto table = [](std::initializer_list<std::array<const char *, 3>> rows) {
        QList<t_machine> list;
        for (const auto &row : rows)
            list.append({QLatin1String(row[0]), QLatin1String(row[1]), QLatin1String(row[2])});
        return list;
    };
    const QList<t_machine> before = table({{"10.0.0.1", "a", "ok"},
                                           {"10.0.0.2", "b", "erreur"},
                                           {"10.0.0.2", "b", "ok"},
                                           {"10.0.0.3", "c", "ok"}});
    QList<t_machine> after = table({{"10.0.0.2", "b", ""},
                                    {"10.0.0.1", "a", ""},
                                    {"10.0.0.3", "changed", ""},
                                    {"10.0.0.2", "b", ""},
                                    {"10.0.0.2", "b", ""}});
    hostsload::keepStates(before, after);
    QStringList states;
    for (const t_machine &m : after)
        states << m.etat;
    QCOMPARE(states, (QStringList{erreur, ok, QString(), ok, QString()}));
}

void TestAgent::resultsAreAppliedInTableOrder()
{
    AgentEnv env;
    // Both start as erreur, so each ok answer is a change that writes a line.
    env.m.tab_ip[0].etat = erreur;
    env.m.tab_ip[1].etat = erreur;
    CheckRunner runner(env.m, env.probe, env.clock);
    QSignalSpy lines(&runner, &CheckRunner::changeWritten);
    QSignalSpy completed(&runner, &CheckRunner::completed);
    QVERIFY(runner.start());
    QVERIFY(!runner.start());   // one at a time
    QCOMPARE(env.probe.waiting.size(), 2);

    // The second machine answers first: nothing is applied before the first.
    env.probe.reply(QStringLiteral("192.0.2.11"), ok);
    QCOMPARE(lines.size(), 0);
    QCOMPARE(env.m.tab_ip[1].etat, erreur);
    env.probe.reply(QStringLiteral("192.0.2.10"), ok);
    // The first machine's answer lets both results through, in table order, and ends the check.
    QCOMPARE(lines.size(), 2);
    QCOMPARE(completed.size(), 1);
    QVERIFY(!runner.running());

    // Built from the same clock, the same machines and the erreur-to-ok pair, so they must equal
    // the signalled lines character for character.
    const QString first = eventlog::changeLine(env.clock, env.m.tab_ip[0], erreur, ok);
    const QString second = eventlog::changeLine(env.clock, env.m.tab_ip[1], erreur, ok);
    QCOMPARE(lines.at(0).at(0).toString(), first);
    QCOMPARE(lines.at(1).at(0).toString(), second);
    // The window's writer, byte for byte.
    QCOMPARE(env.read(QStringLiteral("ips.log")),
             textfile::encode(first) + "\r\n" + textfile::encode(second) + "\r\n");
    // Each changed machine is in the report's changes, and no machine counts as not answering.
    const CheckReport report = completed.at(0).at(0).value<CheckReport>();
    QCOMPARE(report.machines.size(), 2);
    QCOMPARE(report.changes.size(), 2);
    QCOMPARE(report.notAnswering(), 0);
}

// As in the window: a machine that answered before and misses one echo is
// asked once more before its silence counts.
void TestAgent::lostEchoIsAskedAgain_data()
{
    QTest::addColumn<QString>("second");
    QTest::addColumn<int>("changes");
    QTest::addColumn<int>("confirmed");
    QTest::newRow("answers the second request") << ok << 0 << 1;
    QTest::newRow("silent again") << erreur << 1 << 0;
}

void TestAgent::lostEchoIsAskedAgain()
{
    QFETCH(QString, second);
    QFETCH(int, changes);
    QFETCH(int, confirmed);
    AgentEnv env("192.0.2.10;Serveur\r\n");
    // Known to answer, so its first silence sends a second request instead of a change.
    env.m.tab_ip[0].etat = ok;
    CheckRunner runner(env.m, env.probe, env.clock);
    QSignalSpy lines(&runner, &CheckRunner::changeWritten);
    QSignalSpy completed(&runner, &CheckRunner::completed);
    QVERIFY(runner.start());
    env.probe.reply(QStringLiteral("192.0.2.10"), erreur);
    // The check waits for the second answer before completing.
    QCOMPARE(completed.size(), 0);
    QCOMPARE(env.probe.waiting.size(), 1);   // the second request
    env.probe.reply(QStringLiteral("192.0.2.10"), second);
    QCOMPARE(completed.size(), 1);
    QCOMPARE(lines.size(), changes);
    // The state ends as the second answer: unchanged when ok, erreur with one change line when
    // silent again.
    QCOMPARE(env.m.tab_ip[0].etat, second);
    const CheckReport report = completed.at(0).at(0).value<CheckReport>();
    // One second request in each row; confirmed is one only when it got an ok.
    QCOMPARE(report.confirmations, 1);
    QCOMPARE(report.confirmed, confirmed);
}

void TestAgent::changeLineThatCannotBeWrittenEndsTheCheck()
{
    AgentEnv env;
    // erreur first, so the ok answer is a change whose line must be written.
    env.m.tab_ip[0].etat = erreur;
    QVERIFY(QDir(env.dir.path()).mkdir(QStringLiteral("ips.log")));   // not a file
    CheckRunner runner(env.m, env.probe, env.clock);
    QSignalSpy failed(&runner, &CheckRunner::failed);
    QSignalSpy completed(&runner, &CheckRunner::completed);
    QVERIFY(runner.start());
    env.probe.reply(QStringLiteral("192.0.2.10"), ok);
    // Writing the first machine's change fails before the second machine has answered, and the
    // failure names the log.
    QCOMPARE(failed.size(), 1);
    QVERIFY(failed.at(0).at(0).toString().contains(QStringLiteral("ips.log")));
    QCOMPARE(completed.size(), 0);
    QVERIFY(!runner.running());
    // The state stays, so that the change is logged at a later check.
    QCOMPARE(env.m.tab_ip[0].etat, erreur);
    QVERIFY(env.probe.waiting.isEmpty());   // the rest was dropped
    QVERIFY(runner.start());                // and the next check can run
}

void TestAgent::emptyResultIsSaidOncePerCheck()
{
    AgentEnv env;
    CheckRunner runner(env.m, env.probe, env.clock);
    QSignalSpy noMeans(&runner, &CheckRunner::noMeans);
    for (int check = 1; check <= 2; ++check) {
        QVERIFY(runner.start());
        env.probe.reply(QStringLiteral("192.0.2.10"), QString());
        env.probe.reply(QStringLiteral("192.0.2.11"), QString());
        // Two machines without a result still give one noMeans per check: one after the first
        // check, two after the second.
        QCOMPARE(noMeans.size(), check);
    }
}

void TestAgent::reloadDuringACheckWaitsForItsEnd()
{
    AgentEnv env;
    QStringList said;
    // Lines the agent says are collected in said, whose last entry tells the outcome of each
    // reload.
    Agent agent(env.m, env.probe, env.clock, {}, [&said](const QString &l) { said << l; },
                [] { return qint64(0); });
    // begin returns nothing on success and leaves the first check running.
    QVERIFY(!agent.begin());
    QVERIFY(agent.checking());
    env.write(QStringLiteral("ips.txt"), "192.0.2.12;Nouvelle\r\n");
    agent.reload();
    QCOMPARE(env.m.tab_ip.size(), 2);   // the running check keeps its table
    env.probe.reply(QStringLiteral("192.0.2.10"), ok);
    env.probe.reply(QStringLiteral("192.0.2.11"), ok);
    QVERIFY(!agent.checking());
    // Once both answers have come, the held-back reload takes the new list of one machine.
    QCOMPARE(env.m.tab_ip.size(), 1);
    QCOMPARE(env.m.tab_ip[0].ip, QStringLiteral("192.0.2.12"));
    QVERIFY(said.last().endsWith(QStringLiteral("ips.txt relu : 1 machine")));

    // A list that cannot be read leaves the one in use.
    env.write(QStringLiteral("ips.txt"), "192.0.2.13\r\n");
    agent.reload();
    QCOMPARE(env.m.tab_ip.size(), 1);
    QVERIFY(said.last().contains(QStringLiteral("ligne 1")));
}

void TestAgent::stopDropsTheCheckAndWritesTheStopLineLast()
{
    AgentEnv env;
    env.clock.time = QTime(9, 0, 0);
    Agent agent(env.m, env.probe, env.clock, {}, [](const QString &) {}, [] { return qint64(0); });
    QVERIFY(!agent.begin());
    for (t_machine &m : env.m.tab_ip)
        m.etat = ok;   // as after an earlier check
    env.probe.reply(QStringLiteral("192.0.2.10"), erreur);   // one change written
    QVERIFY(agent.checking());
    // stop returns nothing on success, drops the check at once and writes its stop line.
    QVERIFY(!agent.stop());
    QVERIFY(!agent.checking());
    env.probe.reply(QStringLiteral("192.0.2.11"), erreur);   // too late: dropped
    QStringList lines;
    // readLines returns nothing on success; the log holds exactly four lines, the stop line after
    // the change.
    QVERIFY(!textfile::readLines(env.path(QStringLiteral("ips.log")), lines));
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines[0].startsWith(QStringLiteral("[Démarrage de Sentello le ")));
    QVERIFY(lines[1].startsWith(QStringLiteral("[Démarrage des vérifications le ")));
    QVERIFY(lines[2].endsWith(QStringLiteral("IP: 192.0.2.10 (Serveur) Change de ok à erreur")));
    QVERIFY(lines[3].startsWith(QStringLiteral("[Arrêt du programme le ")));
}

void TestAgent::metricsCountSilentChecksInARow()
{
    AgentMetrics metrics(5);
    // An interval of 5 is served as 300 seconds; before any check no silent counts appear.
    QVERIFY(metrics.beforeFirstCheck().contains("sentello_check_interval_seconds 300\n"));
    QVERIFY(!metrics.beforeFirstCheck().contains("sentello_silent_checks"));

    QByteArray text;
    auto check = [&](const QList<CheckReport::Machine> &machines) {
        CheckReport report;
        report.machines = machines;
        text = metrics.families(report);
    };
    const QString a = QStringLiteral("192.0.2.1");
    const QString b = QStringLiteral("192.0.2.2");
    check({machine(0, a, erreur), machine(1, b, ok)});
    // After two checks a has been silent twice and b once, since an empty result counts as silence
    // after its earlier ok.
    check({machine(0, a, erreur), machine(1, b, QString())});
    QVERIFY(text.contains("sentello_silent_checks{ip=\"192.0.2.1\",description=\"desc 192.0.2.1\"} 2\n"));
    QVERIFY(text.contains("sentello_silent_checks{ip=\"192.0.2.2\",description=\"desc 192.0.2.2\"} 1\n"));
    // Moved in the list (a reload): its count goes on; an answer resets it.
    check({machine(0, b, ok), machine(1, a, erreur), machine(2, a, erreur)});
    QVERIFY(text.contains("sentello_silent_checks{ip=\"192.0.2.1\",description=\"desc 192.0.2.1\"} 3\n"));
    // The second copy of a in the list gets an occurrence label and a count of its own, starting
    // at one, while the first copy keeps the unlabelled series.
    QVERIFY(text.contains(
        "sentello_silent_checks{ip=\"192.0.2.1\",description=\"desc 192.0.2.1\",occurrence=\"2\"} 1\n"));
    // b answered, so its count is back to zero.
    QVERIFY(text.contains("sentello_silent_checks{ip=\"192.0.2.2\",description=\"desc 192.0.2.2\"} 0\n"));
    QVERIFY(text.contains("sentello_check_interval_seconds 300\n"));
}

// What the agent serves, before its first check and after one: its session's
// families and its own in one text, which Prometheus' own checker takes.
void TestAgent::metricsPassPromtool()
{
    AgentEnv env;
    // An interval of 3 is served as 180 seconds.
    Agent agent(env.m, env.probe, env.clock, {3, QString()}, [](const QString &) {},
                [] { return qint64(1797170733250); });
    const QByteArray before = agent.metricsText();
    QVERIFY(before.contains("sentello_check_interval_seconds 180\n"));
    // No machine state is served before the first check.
    QVERIFY(!before.contains("sentello_up"));
    QVERIFY(!agent.begin());
    env.probe.reply(QStringLiteral("192.0.2.10"), ok, 16);
    env.probe.reply(QStringLiteral("192.0.2.11"), erreur);
    QVERIFY(!agent.checking());
    const QByteArray after = agent.metricsText();
    QVERIFY(after.contains("sentello_up{ip=\"192.0.2.10\",description=\"Serveur\"} 1\n"));
    // The 16 ms round trip is served in seconds as 0.016.
    QVERIFY(after.contains("sentello_rtt_seconds{ip=\"192.0.2.10\",description=\"Serveur\"} 0.016\n"));
    QVERIFY(after.contains("sentello_silent_checks{ip=\"192.0.2.11\",description=\"Imprimante (salle 2)\"} 1\n"));
    QVERIFY(after.contains("sentello_check_interval_seconds 180\n"));
    QVERIFY(!agent.stop());

    // Without promtool the test ends as skipped, after the checks above have run.
    if (QStandardPaths::findExecutable(QStringLiteral("promtool")).isEmpty())
        QSKIP("promtool is not installed (Debian: prometheus)");
    for (const QByteArray &text : {before, after}) {
        QProcess promtool;
        promtool.setProcessChannelMode(QProcess::MergedChannels);
        promtool.start(QStringLiteral("promtool"), {QStringLiteral("check"), QStringLiteral("metrics")});
        // Each text goes to promtool on its standard input, closed so that it reads to the end.
        promtool.write(text);
        promtool.closeWriteChannel();
        QVERIFY(promtool.waitForFinished(60000));
        // A non-zero exit fails with promtool's merged output as the message.
        QVERIFY2(promtool.exitCode() == 0, promtool.readAll().constData());
    }
}

void TestAgent::onceTable()
{
    CheckReport report;
    report.machines = {{0, QStringLiteral("192.0.2.10"), QStringLiteral("Serveur"), resultFromText(ok, 16)},
                       {1, QStringLiteral("10.0.0.1"), QStringLiteral("Imprimante é"), resultFromText(erreur, 2000)},
                       {2, QString(), QString(), resultFromText(QString(), 3)}};
    // The text ends with a newline, so splitting gives the header, three rows and an empty last
    // piece.
    const QStringList lines = oncetable::format(report).split(u'\n');
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines.last(), QString());
    QCOMPARE(words(lines[0]), (QStringList{QStringLiteral("IP"), QStringLiteral("Description"),
                                           QStringLiteral("Statut"), QStringLiteral("Temps")}));
    QCOMPARE(lines[1], QStringLiteral("192.0.2.10  Serveur       OK      16 ms"));
    // An erreur row shows '-' in place of its time.
    QCOMPARE(lines[2], QStringLiteral("10.0.0.1    Imprimante é  ERREUR  -"));
    // A row with no ip, description or result is padded blank through those three columns before
    // its time.
    QCOMPARE(lines[3], QStringLiteral("                                  3 ms"));
    // Exit status 1 for this mix of ok, erreur and empty results, 0 once the ok row is alone.
    QCOMPARE(oncetable::exitStatus(report), 1);
    report.machines = {report.machines.first()};
    QCOMPARE(oncetable::exitStatus(report), 0);

    // With host names, a fifth column says how each was reached.
    report.machines = {{0, QStringLiteral("alpha.test"), QStringLiteral("A"), resultFromText(ok, 1, QStringLiteral("127.0.0.7"))},
                       {1, QStringLiteral("gone.test"), QStringLiteral("B"),
                        resultFromText(erreur, 0, QString(), monitor::LookupFailure::NoSuchName)},
                       {2, QStringLiteral("192.0.2.1"), QStringLiteral("C"), resultFromText(ok, 2)}};
    const QStringList named = oncetable::format(report).split(u'\n');
    // The Temps column is five wide plus two, and Remarque carries the address probed or the
    // failed lookup.
    QCOMPARE(named[0], QStringLiteral("IP          Description  Statut  Temps  Remarque"));
    QCOMPARE(named[1], QStringLiteral("alpha.test  A            OK      1 ms   Adresse utilisée : 127.0.0.7"));
    QCOMPARE(named[2], QStringLiteral("gone.test   B            ERREUR  -      Nom introuvable : gone.test"));
    // An ip given as such has no remark and no trailing padding.
    QCOMPARE(named[3], QStringLiteral("192.0.2.1   C            OK      2 ms"));
}

QTEST_GUILESS_MAIN(TestAgent)
#include "tst_agent.moc"
