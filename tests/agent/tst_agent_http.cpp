// The metrics endpoint's connections, through real sockets on loopback:
// slow, idle or stalled clients cannot keep a new one out (the one that has
// made the least progress makes room, within its address's share), a request
// sent with its connection is answered through a storm of new connections,
// and the server accepts again once it has run out of files. Limits are
// small here; every wait is for a condition.
#include "agent/httpconnection.h"
#include "agent/metricsserver.h"
#include "tests/agent/httpclients.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace httpclients;

class TestAgentHttp : public QObject {
    Q_OBJECT
private slots:
    void slotHoldersGiveWayToANewClient_data();
    void slotHoldersGiveWayToANewClient();
    void leastProgressMakesRoom_data();
    void leastProgressMakesRoom();
    void roomIsMadeWithinAnAddressShare();
    void requestSurvivesAStormOfConnections_data();
    void requestSurvivesAStormOfConnections();
    void acceptsAgainAfterRunningOutOfFiles();
};

void TestAgentHttp::slotHoldersGiveWayToANewClient_data()
{
    QTest::addColumn<QByteArray>("holders");   // what each of the holders does
    QTest::addColumn<Stage>("stage");           // where they stand when the newcomer comes
    QTest::addColumn<int>("leaving");           // the holder that makes room
    QTest::addColumn<QList<int>>("itGets");     // the answers the leaving one has had
    // Every deadline is far: only making room lets the newcomer in, at once.
    // Keep-alive connections between two requests: the one idle the longest
    // leaves (the first asked again).
    QTest::newRow("idle after a request") << QByteArray("request") << Stage::Idle << 1 << QList<int>{200};
    // Heads that never end, the oldest first, told why.
    QTest::newRow("a byte every 50 ms") << QByteArray("dribble") << Stage::LateHead << 0 << QList<int>{408};
    QTest::newRow("silent since connecting") << QByteArray("nothing") << Stage::LateHead << 0 << QList<int>{408};
}

void TestAgentHttp::slotHoldersGiveWayToANewClient()
{
    QFETCH(QByteArray, holders);
    QFETCH(Stage, stage);
    QFETCH(int, leaving);
    QFETCH(QList<int>, itGets);
    const HttpLimits limits{16, 16};
    MetricsServer server([] { return QByteArray("sentello_up 1\n"); },
                         HttpTiming{patienceMs * 2, patienceMs * 2, patienceMs * 2, 300}, limits);
    QVERIFY(!server.listen(QHostAddress::LocalHost, 0));

    std::vector<std::unique_ptr<Client>> held;
    for (int i = 0; i < limits.connections; ++i) {
        held.push_back(std::make_unique<Client>(server.port()));
        Client &client = *held.back();
        QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), i + 1, patienceMs);
        if (holders == "request") {
            client.socket.write(request);
            QTRY_COMPARE_WITH_TIMEOUT(statuses(client.received), QList<int>{200}, patienceMs);
        } else if (holders == "dribble") {
            client.socket.write("GET /metrics HTTP/1.1\r\nX-Slow: ");
        }
    }
    if (holders == "request") {
        // The first asks again: the second is now the one idle the longest.
        held.front()->socket.write(request);
        QTRY_COMPARE_WITH_TIMEOUT(statuses(held.front()->received), (QList<int>{200, 200}), patienceMs);
    }
    QTimer dribble;
    if (holders == "dribble") {
        connect(&dribble, &QTimer::timeout, this, [&held] {
            for (const auto &client : held)
                if (!client->closed())
                    client->socket.write("a");
        });
        dribble.start(50);
    }
    QTRY_VERIFY_WITH_TIMEOUT(allAt(server.standings(), stage), patienceMs);

    Client newcomer(server.port());
    newcomer.socket.write(request);
    QTRY_COMPARE_WITH_TIMEOUT(statuses(newcomer.received), QList<int>{200}, patienceMs);
    QVERIFY(!newcomer.closed());
    QCOMPARE(server.openConnections(), limits.connections);
    QTRY_VERIFY_WITH_TIMEOUT(held.at(leaving)->closed(), patienceMs);
    QCOMPARE(statuses(held.at(leaving)->received), itGets);
    for (std::size_t i = 0; i < held.size(); ++i)
        QVERIFY2(int(i) == leaving || !held.at(i)->closed(), qPrintable(QString::number(i)));
}

void TestAgentHttp::leastProgressMakesRoom_data()
{
    // What the two holders do, oldest first, and which of them makes room.
    // idle: got its answer; late: a head begun; silent: nothing sent past
    // the grace; stalled: takes none of a large answer; taking: takes a
    // large answer steadily.
    QTest::addColumn<QByteArrayList>("holders");
    QTest::addColumn<int>("leaving");
    QTest::newRow("idle before a stalled answer") << QByteArrayList{"stalled", "idle"} << 1;
    QTest::newRow("idle before a late head") << QByteArrayList{"late", "idle"} << 1;
    QTest::newRow("stalled answer before a late head") << QByteArrayList{"late", "stalled"} << 1;
    QTest::newRow("late head before an answer being taken") << QByteArrayList{"taking", "late"} << 1;
    QTest::newRow("silent past its grace before a newer late head") << QByteArrayList{"silent", "late"} << 0;
    QTest::newRow("late head before a newer silent one") << QByteArrayList{"late", "silent"} << 0;
    QTest::newRow("the older of two idle") << QByteArrayList{"idle", "idle"} << 0;
    QTest::newRow("the older of two stalled answers") << QByteArrayList{"stalled", "stalled"} << 0;
}

void TestAgentHttp::leastProgressMakesRoom()
{
    QFETCH(QByteArrayList, holders);
    QFETCH(int, leaving);
    // Larger than what the kernel buffers for a connection whose receive
    // buffer is set: a client that stops reading leaves most of it unsent.
    const QByteArray large(32 * 1024 * 1024, 'x');
    const QByteArray small("sentello_up 1\n");
    const QByteArray *body = &small;
    int made = 0;
    // Steady reading takes a step forward well within it, even on a loaded machine.
    const int stallMs = 3000;
    MetricsServer server([&] {
        ++made;
        return *body;
    }, HttpTiming{patienceMs * 2, patienceMs * 2, patienceMs * 2, stallMs}, HttpLimits{2, 2});
    QVERIFY(!server.listen(QHostAddress::LocalHost, 0));

    std::vector<std::unique_ptr<Client>> held;
    for (const QByteArray &kind : std::as_const(holders)) {
        held.push_back(std::make_unique<Client>(server.port()));
        Client &client = *held.back();
        QVERIFY(client.socket.waitForConnected(patienceMs));
        QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), int(held.size()), patienceMs);
        if (kind == "idle") {
            client.socket.write(request);
            QTRY_COMPARE_WITH_TIMEOUT(statuses(client.received), QList<int>{200}, patienceMs);
        } else if (kind == "late") {
            client.socket.write("GET /metrics HTTP/1.1\r\n");
        } else if (kind == "stalled" || kind == "taking") {
            client.stopReading();
            client.socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 64 * 1024);
            body = &large;
            const int before = made;
            client.socket.write(request);
            QTRY_VERIFY_WITH_TIMEOUT(made > before, patienceMs);
            body = &small;
            if (kind == "taking")
                client.readSlowly(64 * 1024);
        }
    }
    // Each holder where its kind stands: the late, silent and stalled ones
    // past the grace.
    const auto standsAsItsKind = [&] {
        const QList<ConnectionStanding> standings = server.standings();
        if (standings.size() != holders.size())
            return false;
        for (qsizetype i = 0; i < holders.size(); ++i) {
            const Stage expected = holders.at(i) == "idle"      ? Stage::Idle
                : holders.at(i) == "stalled"                     ? Stage::Stalled
                : holders.at(i) == "taking"                      ? Stage::Prompt
                                                                 : Stage::LateHead;
            if (standings.at(i).stage != expected)
                return false;
        }
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(standsAsItsKind(), patienceMs);

    Client newcomer(server.port());
    newcomer.socket.write(request);
    QTRY_COMPARE_WITH_TIMEOUT(statuses(newcomer.received), QList<int>{200}, patienceMs);
    QCOMPARE(server.openConnections(), 2);
    // A client that reads nothing sees no close: it reads again.
    for (qsizetype i = 0; i < holders.size(); ++i)
        if (holders.at(i) == "stalled")
            held.at(i)->read();
    QTRY_VERIFY_WITH_TIMEOUT(held.at(leaving)->closed(), patienceMs);
    for (std::size_t i = 0; i < held.size(); ++i)
        QVERIFY2(int(i) == leaving || !held.at(i)->closed(), qPrintable(QString::number(i)));
}

void TestAgentHttp::roomIsMadeWithinAnAddressShare()
{
    // Three addresses of this machine; every connection idle after a request.
    const QHostAddress a("127.0.0.1"), b("127.0.0.2"), c("127.0.0.3");
    MetricsServer server([] { return QByteArray("sentello_up 1\n"); }, HttpTiming{patienceMs * 2, patienceMs * 2},
                         HttpLimits{4, 2});
    QVERIFY(!server.listen(QHostAddress::LocalHost, 0));
    std::vector<std::unique_ptr<Client>> clients;
    const auto connectFrom = [&](const QHostAddress &from) {
        clients.push_back(std::make_unique<Client>(server.port(), from));
        clients.back()->socket.write(request);
    };
    const auto answered = [&] {
        return std::all_of(clients.cbegin(), clients.cend(), [](const auto &client) {
            return client->closed() || statuses(client->received) == QList<int>{200};
        });
    };

    connectFrom(a);   // 0, the oldest
    QTRY_VERIFY_WITH_TIMEOUT(answered(), patienceMs);
    connectFrom(b);   // 1
    QTRY_VERIFY_WITH_TIMEOUT(answered(), patienceMs);
    connectFrom(b);   // 2
    QTRY_VERIFY_WITH_TIMEOUT(answered(), patienceMs);
    // b has its share: its own oldest makes room, not a's older one.
    connectFrom(b);   // 3
    QTRY_VERIFY_WITH_TIMEOUT(answered() && clients.at(1)->closed(), patienceMs);
    QVERIFY(!clients.at(0)->closed() && !clients.at(2)->closed());
    connectFrom(c);   // 4: one place left
    QTRY_VERIFY_WITH_TIMEOUT(answered() && server.openConnections() == 4, patienceMs);
    // The server is full: the oldest of all makes room.
    connectFrom(c);   // 5
    QTRY_VERIFY_WITH_TIMEOUT(answered() && clients.at(0)->closed(), patienceMs);
    for (const std::size_t open : {2, 3, 4, 5})
        QVERIFY2(!clients.at(open)->closed(), qPrintable(QString::number(open)));
    QCOMPARE(server.openConnections(), 4);
}

void TestAgentHttp::requestSurvivesAStormOfConnections_data()
{
    QTest::addColumn<bool>("withTheConnection");   // the request, or nothing until the storm has passed
    QTest::addColumn<QByteArray>("others");       // what each of the storm's connections sends
    QTest::newRow("request with the connection, slow heads") << true << QByteArray("GET /metrics HTTP/1.1\r\n");
    QTest::newRow("request with the connection, silent ones") << true << QByteArray();
    QTest::newRow("request after the storm of slow heads") << false << QByteArray("GET /metrics HTTP/1.1\r\n");
}

void TestAgentHttp::requestSurvivesAStormOfConnections()
{
    QFETCH(bool, withTheConnection);
    QFETCH(QByteArray, others);
    // Four times as many connections as there is room for, all in the
    // kernel's queue behind the newcomer before the server takes any.
    const HttpLimits limits{8, 8};
    MetricsServer server([] { return QByteArray("sentello_up 1\n"); },
                         HttpTiming{patienceMs * 2, patienceMs * 2, patienceMs * 2, patienceMs * 2}, limits);
    QVERIFY(!server.listen(QHostAddress::LocalHost, 0));
    const std::unique_ptr<Client> newcomer = sentBeforeAccept(server.port(), withTheConnection ? request : QByteArray());
    QVERIFY(newcomer);
    std::vector<std::unique_ptr<Client>> storm;
    for (int i = 0; i < 4 * limits.connections; ++i) {
        storm.push_back(sentBeforeAccept(server.port(), others));
        QVERIFY(storm.back());
    }
    const auto stormTaken = [&] {
        return std::count_if(storm.cbegin(), storm.cend(), [](const auto &c) { return c->closed(); })
            == qsizetype(storm.size()) + 1 - limits.connections;
    };
    if (!withTheConnection) {
        QTRY_VERIFY_WITH_TIMEOUT(stormTaken(), patienceMs);
        QVERIFY(!newcomer->closed());
        newcomer->socket.write(request);
    }
    QTRY_COMPARE_WITH_TIMEOUT(statuses(newcomer->received), QList<int>{200}, patienceMs);
    QTRY_VERIFY_WITH_TIMEOUT(stormTaken() || newcomer->closed(), patienceMs);
    QVERIFY(server.openConnections() <= limits.connections);
}

void TestAgentHttp::acceptsAgainAfterRunningOutOfFiles()
{
#ifdef __SANITIZE_ADDRESS__
    // The sanitizers read memory through a pipe of their own, which needs
    // the file numbers this test takes all of: they would report the vptr
    // of every object they look at as invalid.
    QSKIP("the sanitizers' own checks need free file numbers");
#endif
    MetricsServer server([] { return QByteArray("sentello_up 1\n"); });
    QVERIFY(!server.listen(QHostAddress::LocalHost, 0));
    QSignalSpy refused(server.findChild<QTcpServer *>(), &QTcpServer::acceptError);
    rlimit before{};
    QCOMPARE(getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit low = before;
    low.rlim_cur = std::min<rlim_t>(before.rlim_cur, 256);
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &low), 0);
    // Every file number taken but one, which the client's socket takes: the
    // server finds none for the connection.
    std::vector<int> spare;
    for (int fd; (fd = dup(STDIN_FILENO)) >= 0;)
        spare.push_back(fd);
    QVERIFY(!spare.empty());
    close(spare.back());
    spare.pop_back();
    Client client(server.port());
    QVERIFY(client.socket.waitForConnected(patienceMs));
    client.socket.write(request);
    QTRY_VERIFY_WITH_TIMEOUT(refused.count() > 0, patienceMs);
    for (const int fd : spare)
        close(fd);
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &before), 0);
    QTRY_COMPARE_WITH_TIMEOUT(statuses(client.received), QList<int>{200}, patienceMs);
}

QTEST_GUILESS_MAIN(TestAgentHttp)
#include "tst_agent_http.moc"
