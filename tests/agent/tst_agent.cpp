// The agent's parts without its process: the options, the reading of the
// list, one check (table order, change lines, a log that cannot be
// written), its metrics, the HTTP requests it answers and the --once table.
#include "agent/agent.h"
#include "agent/agentmetrics.h"
#include "agent/checkrunner.h"
#include "agent/hostsload.h"
#include "agent/httprequest.h"
#include "agent/oncetable.h"
#include "agent/options.h"
#include "core/textfile.h"
#include "log/eventlog.h"
#include "tests/support/fakes.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

namespace {

const QString ok = QStringLiteral("ok");
const QString erreur = QStringLiteral("erreur");

// Two machines loaded from a list, ips.log written in the test's folder.
struct AgentEnv : TestEnv {
    AgentEnv(const QByteArray &list = "192.0.2.10;Serveur\r\n192.0.2.11;Imprimante (salle 2)\r\n")
    {
        m.chemin = dir.path() + u'/';
        write(QStringLiteral("ips.txt"), list);
        hostsload::Loaded loaded = hostsload::load(m.chemin);
        m.tab_ip = loaded.table;
        probe.hold = true;
    }
};

CheckReport::Machine machine(int index, const QString &ip, const QString &result, quint32 ms = 0)
{
    return {index, ip, QStringLiteral("desc ") + ip, result, ms};
}

QStringList words(const QString &line)
{
    return line.split(u' ', Qt::SkipEmptyParts);
}

}

class TestAgent : public QObject {
    Q_OBJECT
private slots:
    void readsOptions_data();
    void readsOptions();
    void listenForms_data();
    void listenForms();

    void listIsTakenWholeOrNotAtAll_data();
    void listIsTakenWholeOrNotAtAll();
    void reloadKeepsStatesOfLinesStillThere();

    void resultsAreAppliedInTableOrder();
    void changeLineThatCannotBeWrittenEndsTheCheck();
    void emptyResultIsSaidOncePerCheck();
    void reloadDuringACheckWaitsForItsEnd();
    void stopDropsTheCheckAndWritesTheStopLineLast();

    void metricsCountSilentChecksInARow();
    void metricsPassPromtool();

    void httpRequests_data();
    void httpRequests();
    void httpHeadHasNoBody();

    void onceTable();
};

void TestAgent::readsOptions_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("stateDirectory");
    QTest::addColumn<QString>("error");        // a piece of the error, or empty
    QTest::addColumn<QString>("dataDir");
    QTest::addColumn<int>("interval");

    const QString user = QStringLiteral("/home/u/.local/share/Sentello");
    QTest::newRow("defaults") << QStringList{} << QString() << QString() << user << 3;
    QTest::newRow("state directory") << QStringList{} << QStringLiteral("/var/lib/sentello/lan")
                                     << QString() << QStringLiteral("/var/lib/sentello/lan") << 3;
    QTest::newRow("first of several state directories")
        << QStringList{} << QStringLiteral("/var/lib/a:/var/lib/b") << QString()
        << QStringLiteral("/var/lib/a") << 3;
    QTest::newRow("--data-dir wins")
        << QStringList{QStringLiteral("--data-dir"), QStringLiteral("/srv/x/")}
        << QStringLiteral("/var/lib/a") << QString() << QStringLiteral("/srv/x") << 3;
    QTest::newRow("interval 1") << QStringList{QStringLiteral("--interval"), QStringLiteral("1")}
                                << QString() << QString() << user << 1;
    QTest::newRow("interval 32767") << QStringList{QStringLiteral("--interval=32767")} << QString()
                                    << QString() << user << 32767;
    for (const char *bad : {"0", "32768", "-1", "+3", "3.5", "3 ", "", "abc", "99999999999"})
        QTest::newRow(qPrintable(QStringLiteral("interval '%1'").arg(QLatin1String(bad))))
            << QStringList{QStringLiteral("--interval=") + QLatin1String(bad)} << QString()
            << QStringLiteral("--interval") << QString() << 0;
    QTest::newRow("empty data dir") << QStringList{QStringLiteral("--data-dir=")} << QString()
                                    << QStringLiteral("--data-dir") << QString() << 0;
    QTest::newRow("empty metrics file") << QStringList{QStringLiteral("--metrics-file=")} << QString()
                                        << QStringLiteral("--metrics-file") << QString() << 0;
    QTest::newRow("bad listen") << QStringList{QStringLiteral("--listen=127.0.0.1")} << QString()
                                << QStringLiteral("--listen") << QString() << 0;
    QTest::newRow("listen with once")
        << QStringList{QStringLiteral("--once"), QStringLiteral("--listen=:9813")} << QString()
        << QStringLiteral("--once") << QString() << 0;
    QTest::newRow("a stray word") << QStringList{QStringLiteral("ips.txt")} << QString()
                                  << QStringLiteral("ips.txt") << QString() << 0;
}

void TestAgent::readsOptions()
{
    QFETCH(QStringList, args);
    QFETCH(QString, stateDirectory);
    QFETCH(QString, error);
    QFETCH(QString, dataDir);
    QFETCH(int, interval);

    QCommandLineParser parser;
    agentoptions::describe(parser);
    QVERIFY(parser.parse(QStringList{QStringLiteral("sentello-agent")} + args));
    const agentoptions::Parsed parsed =
        agentoptions::read(parser, stateDirectory, QStringLiteral("/home/u/.local/share/Sentello"));
    if (!error.isEmpty()) {
        QVERIFY2(parsed.error.contains(error), qPrintable(parsed.error));
        QVERIFY(!parsed.error.contains(u'\n'));
        return;
    }
    QVERIFY2(parsed.error.isEmpty(), qPrintable(parsed.error));
    QCOMPARE(parsed.options.dataDir, dataDir);
    QCOMPARE(parsed.options.intervalMinutes, interval);
    QCOMPARE(parsed.options.dataDirGiven, !stateDirectory.isEmpty() || args.join(u' ').contains(QStringLiteral("data-dir")));
}

void TestAgent::listenForms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("address");   // empty: refused
    QTest::addColumn<int>("port");

    QTest::newRow("loopback") << QStringLiteral("127.0.0.1:9813") << QStringLiteral("127.0.0.1") << 9813;
    QTest::newRow("port alone") << QStringLiteral(":9813") << QStringLiteral("127.0.0.1") << 9813;
    QTest::newRow("bare port") << QStringLiteral("9813") << QStringLiteral("127.0.0.1") << 9813;
    QTest::newRow("localhost") << QStringLiteral("localhost:1") << QStringLiteral("127.0.0.1") << 1;
    QTest::newRow("every address") << QStringLiteral("0.0.0.0:65535") << QStringLiteral("0.0.0.0") << 65535;
    QTest::newRow("IPv6") << QStringLiteral("[::1]:9813") << QStringLiteral("::1") << 9813;
    QTest::newRow("IPv6 without brackets") << QStringLiteral("::1:9813") << QString() << 0;
    QTest::newRow("IPv4 in brackets") << QStringLiteral("[127.0.0.1]:9813") << QString() << 0;
    QTest::newRow("port 0") << QStringLiteral("127.0.0.1:0") << QString() << 0;
    QTest::newRow("port too big") << QStringLiteral("127.0.0.1:65536") << QString() << 0;
    QTest::newRow("no port") << QStringLiteral("127.0.0.1:") << QString() << 0;
    QTest::newRow("a name") << QStringLiteral("example.org:9813") << QString() << 0;
    QTest::newRow("short address") << QStringLiteral("127.1:9813") << QString() << 0;
    QTest::newRow("signed port") << QStringLiteral("127.0.0.1:+80") << QString() << 0;
}

void TestAgent::listenForms()
{
    QFETCH(QString, text);
    QFETCH(QString, address);
    QFETCH(int, port);
    const std::optional<agentoptions::Listen> listen = agentoptions::parseListen(text);
    QCOMPARE(listen.has_value(), !address.isEmpty());
    if (!listen)
        return;
    QCOMPARE(listen->address.toString(), address);
    QCOMPARE(int(listen->port), port);
}

void TestAgent::listIsTakenWholeOrNotAtAll_data()
{
    QTest::addColumn<QByteArray>("file");   // "-": no file
    QTest::addColumn<QString>("error");     // a piece of the error, or empty
    QTest::addColumn<QStringList>("ips");

    QTest::newRow("missing") << QByteArray("-") << QStringLiteral("introuvable") << QStringList{};
    QTest::newRow("empty") << QByteArray() << QString() << QStringList{};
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
    env.m.tab_ip[0].etat = ok;
    env.m.tab_ip[1].etat = ok;
    CheckRunner runner(env.m, env.probe, env.clock);
    QSignalSpy lines(&runner, &CheckRunner::changeWritten);
    QSignalSpy completed(&runner, &CheckRunner::completed);
    QVERIFY(runner.start());
    QVERIFY(!runner.start());   // one at a time
    QCOMPARE(env.probe.waiting.size(), 2);

    // The second machine answers first: nothing is applied before the first.
    env.probe.reply(QStringLiteral("192.0.2.11"), erreur);
    QCOMPARE(lines.size(), 0);
    QCOMPARE(env.m.tab_ip[1].etat, ok);
    env.probe.reply(QStringLiteral("192.0.2.10"), erreur);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(completed.size(), 1);
    QVERIFY(!runner.running());

    const QString first = eventlog::changeLine(env.clock, env.m.tab_ip[0], ok, erreur);
    const QString second = eventlog::changeLine(env.clock, env.m.tab_ip[1], ok, erreur);
    QCOMPARE(lines.at(0).at(0).toString(), first);
    QCOMPARE(lines.at(1).at(0).toString(), second);
    // The window's writer, byte for byte.
    QCOMPARE(env.read(QStringLiteral("ips.log")),
             textfile::encode(first) + "\r\n" + textfile::encode(second) + "\r\n");
    const CheckReport report = completed.at(0).at(0).value<CheckReport>();
    QCOMPARE(report.machines.size(), 2);
    QCOMPARE(report.changes.size(), 2);
    QCOMPARE(report.notAnswering(), 2);
}

void TestAgent::changeLineThatCannotBeWrittenEndsTheCheck()
{
    AgentEnv env;
    env.m.tab_ip[0].etat = ok;
    QVERIFY(QDir(env.dir.path()).mkdir(QStringLiteral("ips.log")));   // not a file
    CheckRunner runner(env.m, env.probe, env.clock);
    QSignalSpy failed(&runner, &CheckRunner::failed);
    QSignalSpy completed(&runner, &CheckRunner::completed);
    QVERIFY(runner.start());
    env.probe.reply(QStringLiteral("192.0.2.10"), erreur);
    QCOMPARE(failed.size(), 1);
    QVERIFY(failed.at(0).at(0).toString().contains(QStringLiteral("ips.log")));
    QCOMPARE(completed.size(), 0);
    QVERIFY(!runner.running());
    // The state stays, so that the change is logged at a later check.
    QCOMPARE(env.m.tab_ip[0].etat, ok);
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
        QCOMPARE(noMeans.size(), check);
    }
}

void TestAgent::reloadDuringACheckWaitsForItsEnd()
{
    AgentEnv env;
    QStringList said;
    Agent agent(env.m, env.probe, env.clock, {}, [&said](const QString &l) { said << l; },
                [] { return qint64(0); });
    QVERIFY(!agent.begin());
    QVERIFY(agent.checking());
    env.write(QStringLiteral("ips.txt"), "192.0.2.12;Nouvelle\r\n");
    agent.reload();
    QCOMPARE(env.m.tab_ip.size(), 2);   // the running check keeps its table
    env.probe.reply(QStringLiteral("192.0.2.10"), ok);
    env.probe.reply(QStringLiteral("192.0.2.11"), ok);
    QVERIFY(!agent.checking());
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
    QVERIFY(!agent.stop());
    QVERIFY(!agent.checking());
    env.probe.reply(QStringLiteral("192.0.2.11"), erreur);   // too late: dropped
    QStringList lines;
    QVERIFY(!textfile::readLines(env.path(QStringLiteral("ips.log")), lines));
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines[0].startsWith(QStringLiteral("[Démarrage de Sentello le ")));
    QVERIFY(lines[1].startsWith(QStringLiteral("[Démarrage des vérifications le ")));
    QVERIFY(lines[2].endsWith(QStringLiteral("IP: 192.0.2.10 (Serveur) Change de ok à erreur")));
    QVERIFY(lines[3].startsWith(QStringLiteral("[Arrêt du programme le ")));
}

void TestAgent::metricsCountSilentChecksInARow()
{
    AgentMetrics metrics(5, QString(), [] { return qint64(1797170733250); });
    QVERIFY(metrics.text().contains("sentello_check_interval_seconds 300\n"));
    QVERIFY(!metrics.text().contains("sentello_up"));

    auto check = [&metrics](const QList<CheckReport::Machine> &machines) {
        CheckReport report;
        report.machines = machines;
        QVERIFY(!metrics.update(report));
    };
    const QString a = QStringLiteral("192.0.2.1");
    const QString b = QStringLiteral("192.0.2.2");
    check({machine(0, a, erreur), machine(1, b, ok)});
    check({machine(0, a, erreur), machine(1, b, QString())});
    QVERIFY(metrics.text().contains("sentello_silent_checks{ip=\"192.0.2.1\",description=\"desc 192.0.2.1\"} 2\n"));
    QVERIFY(metrics.text().contains("sentello_silent_checks{ip=\"192.0.2.2\",description=\"desc 192.0.2.2\"} 1\n"));
    // Moved in the list (a reload): its count goes on; an answer resets it.
    check({machine(0, b, ok), machine(1, a, erreur), machine(2, a, erreur)});
    QVERIFY(metrics.text().contains("sentello_silent_checks{ip=\"192.0.2.1\",description=\"desc 192.0.2.1\"} 3\n"));
    QVERIFY(metrics.text().contains(
        "sentello_silent_checks{ip=\"192.0.2.1\",description=\"desc 192.0.2.1\",occurrence=\"2\"} 1\n"));
    QVERIFY(metrics.text().contains("sentello_silent_checks{ip=\"192.0.2.2\",description=\"desc 192.0.2.2\"} 0\n"));
    QVERIFY(metrics.text().contains("sentello_machines 3\n"));
}

void TestAgent::metricsPassPromtool()
{
    if (QStandardPaths::findExecutable(QStringLiteral("promtool")).isEmpty())
        QSKIP("promtool is not installed (Debian: prometheus)");
    AgentMetrics metrics(3, QString(), [] { return qint64(1797170733250); });
    CheckReport report;
    report.machines = {machine(0, QStringLiteral("192.0.2.1"), ok, 16),
                       machine(1, QStringLiteral("192.0.2.1"), erreur)};
    QVERIFY(!metrics.update(report));
    for (const QByteArray &text : {metrics.text(), AgentMetrics(3, QString(), [] { return qint64(0); }).text()}) {
        QProcess promtool;
        promtool.setProcessChannelMode(QProcess::MergedChannels);
        promtool.start(QStringLiteral("promtool"), {QStringLiteral("check"), QStringLiteral("metrics")});
        promtool.write(text);
        promtool.closeWriteChannel();
        QVERIFY(promtool.waitForFinished(60000));
        QVERIFY2(promtool.exitCode() == 0, promtool.readAll().constData());
    }
}

void TestAgent::httpRequests_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("close");
    QTest::addColumn<QByteArray>("body");   // a piece of it

    const QByteArray host = "\r\nHost: 127.0.0.1:9813";
    QTest::newRow("metrics") << "GET /metrics HTTP/1.1" + host << 200 << false << QByteArray("sentello_up");
    QTest::newRow("metrics with a query") << "GET /metrics?x=1 HTTP/1.1" + host << 200 << false
                                          << QByteArray("sentello_up");
    QTest::newRow("healthy") << "GET /-/healthy HTTP/1.1" + host << 200 << false << QByteArray("Healthy");
    QTest::newRow("asks to close") << "GET /metrics HTTP/1.1" + host + "\r\nConnection: close" << 200
                                   << true << QByteArray("sentello_up");
    QTest::newRow("HTTP/1.0 closes") << QByteArray("GET /metrics HTTP/1.0") << 200 << true
                                     << QByteArray("sentello_up");
    QTest::newRow("HTTP/1.0 keep-alive") << QByteArray("GET /metrics HTTP/1.0\r\nConnection: Keep-Alive")
                                         << 200 << false << QByteArray("sentello_up");
    QTest::newRow("unknown path") << "GET /metric HTTP/1.1" + host << 404 << false << QByteArray("Not Found");
    QTest::newRow("POST") << "POST /metrics HTTP/1.1" + host + "\r\nContent-Length: 0" << 405 << false
                          << QByteArray("Method");
    QTest::newRow("no Host") << QByteArray("GET /metrics HTTP/1.1") << 400 << true << QByteArray();
    QTest::newRow("two Hosts") << "GET /metrics HTTP/1.1" + host + host << 400 << true << QByteArray();
    QTest::newRow("a body") << "GET /metrics HTTP/1.1" + host + "\r\nContent-Length: 5" << 413 << true
                            << QByteArray();
    QTest::newRow("chunked") << "GET /metrics HTTP/1.1" + host + "\r\nTransfer-Encoding: chunked" << 400
                             << true << QByteArray();
    QTest::newRow("HTTP/2") << "GET /metrics HTTP/2.0" + host << 505 << true << QByteArray();
    QTest::newRow("not HTTP") << QByteArray("hello") << 400 << true << QByteArray();
    QTest::newRow("absolute form") << "GET http://x/metrics HTTP/1.1" + host << 400 << true << QByteArray();
    QTest::newRow("lone LF") << QByteArray("GET /metrics HTTP/1.1\nHost: x") << 400 << true << QByteArray();
    QTest::newRow("folded header") << "GET /metrics HTTP/1.1" + host + "\r\n more" << 400 << true
                                   << QByteArray();
    QTest::newRow("too long") << "GET /metrics HTTP/1.1" + host + "\r\nX: " + QByteArray(9000, 'a') << 431
                              << true << QByteArray();
}

void TestAgent::httpRequests()
{
    QFETCH(QByteArray, head);
    QFETCH(int, status);
    QFETCH(bool, close);
    QFETCH(QByteArray, body);
    const httprequest::Response response =
        httprequest::answer(httprequest::parse(head), "# HELP sentello_up x\n");
    QCOMPARE(response.status, status);
    QCOMPARE(response.close, close);
    QVERIFY(response.body.contains(body));
    const QByteArray bytes = httprequest::serialize(response, false);
    QVERIFY(bytes.startsWith("HTTP/1.1 " + QByteArray::number(status) + ' '));
    QVERIFY(bytes.contains("\r\nContent-Length: " + QByteArray::number(response.body.size()) + "\r\n"));
    QVERIFY(bytes.endsWith("\r\n\r\n" + response.body));
    QCOMPARE(bytes.contains("\r\nConnection: close\r\n"), close);
}

void TestAgent::httpHeadHasNoBody()
{
    const httprequest::Head head = httprequest::parse("HEAD /metrics HTTP/1.1\r\nHost: x");
    QCOMPARE(head.status, 0);
    const httprequest::Response response = httprequest::answer(head, "sentello_up 1\n");
    const QByteArray bytes = httprequest::serialize(response, true);
    QVERIFY(bytes.endsWith("\r\n\r\n"));
    QVERIFY(bytes.contains("Content-Length: 14\r\n"));
}

void TestAgent::onceTable()
{
    CheckReport report;
    report.machines = {{0, QStringLiteral("192.0.2.10"), QStringLiteral("Serveur"), ok, 16},
                       {1, QStringLiteral("10.0.0.1"), QStringLiteral("Imprimante é"), erreur, 2000},
                       {2, QString(), QString(), QString(), 3}};
    const QStringList lines = oncetable::format(report).split(u'\n');
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines.last(), QString());
    QCOMPARE(words(lines[0]), (QStringList{QStringLiteral("IP"), QStringLiteral("Description"),
                                           QStringLiteral("Statut"), QStringLiteral("Temps")}));
    QCOMPARE(lines[1], QStringLiteral("192.0.2.10  Serveur       OK      16 ms"));
    QCOMPARE(lines[2], QStringLiteral("10.0.0.1    Imprimante é  ERREUR  -"));
    QCOMPARE(lines[3], QStringLiteral("                                  3 ms"));
    QCOMPARE(oncetable::exitStatus(report), 1);
    report.machines = {report.machines.first()};
    QCOMPARE(oncetable::exitStatus(report), 0);
}

QTEST_GUILESS_MAIN(TestAgent)
#include "tst_agent.moc"
