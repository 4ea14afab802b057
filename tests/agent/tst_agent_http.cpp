// The metrics endpoint's connections, through real sockets on loopback:
// slow or idle clients cannot keep a new one out, a request head has a
// deadline of its own, and answers are made no faster than the client takes
// them. Deadlines are short here; every wait is for a condition.
#include "agent/httpconnection.h"
#include "agent/metricsserver.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>
#include <memory>
#include <vector>

namespace {

const QByteArray request = "GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n";
constexpr int patienceMs = 30000;   // for a loaded machine; no deadline of the server comes near it

// A client socket on loopback and what it has received.
class Client {
public:
    explicit Client(quint16 port)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] {
            if (reading)
                received += socket.readAll();
        });
        socket.connectToHost(QHostAddress::LocalHost, port);
    }

    // Takes nothing from the kernel until `read`: what it is sent piles up there.
    void stopReading()
    {
        reading = false;
        socket.setReadBufferSize(1);
    }
    void read()
    {
        reading = true;
        socket.setReadBufferSize(0);
        received += socket.readAll();
    }
    bool closed() const { return socket.state() == QAbstractSocket::UnconnectedState; }

    QTcpSocket socket;
    QByteArray received;
    bool reading = true;
};

// The statuses of the whole answers in `bytes`, in order.
QList<int> statuses(QByteArrayView bytes)
{
    QList<int> found;
    for (;;) {
        const qsizetype end = bytes.indexOf("\r\n\r\n");
        if (end < 0 || !bytes.startsWith("HTTP/1.1 "))
            return found;
        const QByteArrayView head = bytes.first(end);
        const qsizetype length = head.indexOf("\r\nContent-Length: ");
        if (length < 0)
            return found;
        const QByteArrayView number = head.sliced(length + 18);
        const qsizetype body = number.first(number.indexOf('\r') < 0 ? number.size() : number.indexOf('\r')).toLongLong();
        if (end + 4 + body > bytes.size())
            return found;
        found.append(bytes.sliced(9, 3).toInt());
        bytes = bytes.sliced(end + 4 + body);
    }
}
}

class TestAgentHttp : public QObject {
    Q_OBJECT
private slots:
    void slotHoldersGiveWayToANewClient_data();
    void slotHoldersGiveWayToANewClient();
    void dribbledHeadEndsAtItsDeadline_data();
    void dribbledHeadEndsAtItsDeadline();
    void headSizeLimit_data();
    void headSizeLimit();
    void silenceCloses();
    void answersWaitForTheClient_data();
    void answersWaitForTheClient();
};

void TestAgentHttp::slotHoldersGiveWayToANewClient_data()
{
    QTest::addColumn<QByteArray>("holders");   // what each of the 16 holders does
    QTest::addColumn<int>("headMs");
    // Keep-alive connections between two requests: the one idle the longest
    // gives its slot at once, before any deadline could free one.
    QTest::newRow("idle after a request") << QByteArray("request") << patienceMs * 2;
    // Heads that never end: their deadline frees the slots.
    QTest::newRow("a byte every 50 ms") << QByteArray("dribble") << 500;
    QTest::newRow("silent since connecting") << QByteArray("nothing") << 500;
}

void TestAgentHttp::slotHoldersGiveWayToANewClient()
{
    QFETCH(QByteArray, holders);
    QFETCH(int, headMs);
    MetricsServer server([] { return QByteArray("sentello_up 1\n"); }, HttpTiming{patienceMs * 2, headMs});
    QVERIFY(!server.listen(QHostAddress::LocalHost, 0));

    std::vector<std::unique_ptr<Client>> held;
    for (int i = 0; i < MetricsServer::maxConnections; ++i) {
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

    Client newcomer(server.port());
    newcomer.socket.write(request);
    QTRY_COMPARE_WITH_TIMEOUT(statuses(newcomer.received), QList<int>{200}, patienceMs);
    QVERIFY(!newcomer.closed());
    QVERIFY(server.openConnections() <= MetricsServer::maxConnections);
    if (holders == "request") {
        // The one idle the longest made room, and no other.
        QTRY_VERIFY_WITH_TIMEOUT(held.at(1)->closed(), patienceMs);
        for (std::size_t i = 0; i < held.size(); ++i)
            QVERIFY(i == 1 || !held.at(i)->closed());
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(statuses(held.front()->received) == QList<int>{408}, patienceMs);
    }
}

void TestAgentHttp::dribbledHeadEndsAtItsDeadline_data()
{
    QTest::addColumn<bool>("afterARequest");
    QTest::newRow("first head") << false;
    QTest::newRow("second head") << true;
}

void TestAgentHttp::dribbledHeadEndsAtItsDeadline()
{
    QFETCH(bool, afterARequest);
    const int headMs = 1000;
    MetricsServer server([] { return QByteArray("sentello_up 1\n"); }, HttpTiming{patienceMs * 2, headMs});
    QVERIFY(!server.listen(QHostAddress::LocalHost, 0));
    Client client(server.port());
    QVERIFY(client.socket.waitForConnected(patienceMs));
    QList<int> expected;
    if (afterARequest) {
        client.socket.write(request);
        expected.append(200);
        QTRY_COMPARE_WITH_TIMEOUT(statuses(client.received), expected, patienceMs);
    }

    QElapsedTimer since;
    since.start();
    client.socket.write("GET /metrics HTTP/1.1\r\nX-Slow: ");
    QTimer dribble;
    connect(&dribble, &QTimer::timeout, this, [&client] { client.socket.write("a"); });
    dribble.start(50);
    expected.append(408);
    QTRY_VERIFY_WITH_TIMEOUT(client.closed(), patienceMs);
    QCOMPARE(statuses(client.received), expected);
    QVERIFY2(since.elapsed() >= headMs * 9 / 10, qPrintable(QString::number(since.elapsed())));
}

void TestAgentHttp::headSizeLimit_data()
{
    QTest::addColumn<int>("headBytes");
    QTest::addColumn<int>("status");
    QTest::newRow("8 KiB") << 8192 << 200;
    QTest::newRow("a byte more") << 8193 << 431;
    QTest::newRow("far more") << 100000 << 431;
}

void TestAgentHttp::headSizeLimit()
{
    QFETCH(int, headBytes);
    QFETCH(int, status);
    MetricsServer server([] { return QByteArray("sentello_up 1\n"); });
    QVERIFY(!server.listen(QHostAddress::LocalHost, 0));
    Client client(server.port());
    QByteArray head = "GET /metrics HTTP/1.1\r\nHost: x\r\nX-Pad: ";
    head += QByteArray(headBytes - head.size(), 'a');
    client.socket.write(head + "\r\n\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(statuses(client.received), QList<int>{status}, patienceMs);
    if (status != 200)
        QTRY_VERIFY_WITH_TIMEOUT(client.closed(), patienceMs);
}

void TestAgentHttp::silenceCloses()
{
    MetricsServer server([] { return QByteArray("sentello_up 1\n"); }, HttpTiming{500, patienceMs * 2});
    QVERIFY(!server.listen(QHostAddress::LocalHost, 0));
    Client client(server.port());
    client.socket.write(request);
    QTRY_COMPARE_WITH_TIMEOUT(statuses(client.received), QList<int>{200}, patienceMs);
    QTRY_VERIFY_WITH_TIMEOUT(client.closed(), patienceMs);
    QCOMPARE(server.openConnections(), 0);
}

void TestAgentHttp::answersWaitForTheClient_data()
{
    QTest::addColumn<int>("answerBytes");
    QTest::addColumn<int>("requests");
    QTest::addColumn<bool>("readsLater");
    // Pipelined requests whose answers the client does not take: they are not
    // piled up in the agent, and once the client reads it gets them all; one
    // that never reads is closed after the silence.
    QTest::newRow("large answers, read later") << 256 * 1024 << 64 << true;
    QTest::newRow("small answers, read later") << 1024 << 20000 << true;
    QTest::newRow("large answers, never read") << 256 * 1024 << 64 << false;
}

void TestAgentHttp::answersWaitForTheClient()
{
    QFETCH(int, answerBytes);
    QFETCH(int, requests);
    QFETCH(bool, readsLater);
    int made = 0;
    const QByteArray body(answerBytes, 'x');
    MetricsServer *observed = nullptr;
    qint64 mostBuffered = 0;
    const auto sample = [&] {
        if (observed)
            mostBuffered = std::max(mostBuffered, observed->bufferedBytes());
    };
    MetricsServer server([&] {
        sample();
        ++made;
        return body;
    }, HttpTiming{readsLater ? patienceMs * 2 : 1000, patienceMs * 2});
    observed = &server;
    QVERIFY(!server.listen(QHostAddress::LocalHost, 0));
    QTimer sampler;   // at every turn of the event loop
    connect(&sampler, &QTimer::timeout, this, sample);
    sampler.start(0);

    Client client(server.port());
    QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 1, patienceMs);
    client.stopReading();
    client.socket.write(request.repeated(requests));
    // One answer and one head read ahead, with room for an answer's headers.
    const qint64 bound = answerBytes + 512 + HttpConnection::readLimit;
    if (readsLater) {
        QTRY_VERIFY_WITH_TIMEOUT(made >= 2 && server.bufferedBytes() >= answerBytes, patienceMs);
        client.read();
        QTRY_COMPARE_WITH_TIMEOUT(statuses(client.received).size(), requests, patienceMs);
        QCOMPARE(made, requests);
        QVERIFY(statuses(client.received) == QList<int>(requests, 200));
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 0, patienceMs);
        QVERIFY2(made < requests, qPrintable(QString::number(made)));
    }
    QVERIFY2(mostBuffered <= bound, qPrintable(QStringLiteral("%1 > %2").arg(mostBuffered).arg(bound)));
}

QTEST_GUILESS_MAIN(TestAgentHttp)
#include "tst_agent_http.moc"
