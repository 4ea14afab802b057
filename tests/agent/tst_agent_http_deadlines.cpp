// The metrics endpoint's deadlines and limits, through real sockets on
// loopback: a request head has a deadline and a size of its own, silence
// closes, and answers are made no faster than the client takes them.
// Deadlines are small here; every wait is for a condition.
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

// Each slot starts its own MetricsServer on a loopback port picked by the system (port 0) and
// drives it through a Client socket. It waits on conditions with QTRY_* rather than sleeping, so a
// slow machine only makes the test take longer.
class TestAgentHttpDeadlines : public QObject {
    Q_OBJECT
private slots:
    void dribbledHeadEndsAtItsDeadline_data();
    void dribbledHeadEndsAtItsDeadline();
    void headSizeLimit_data();
    void headSizeLimit();
    void silenceCloses();
    void answersWaitForTheClient_data();
    void answersWaitForTheClient();
};

// The second row sends one whole request first, so the deadline must be counted from the start of
// the dribbled head and not from the connection's start.
void TestAgentHttpDeadlines::dribbledHeadEndsAtItsDeadline_data()
{
    QTest::addColumn<bool>("afterARequest");
    QTest::newRow("first head") << false;
    QTest::newRow("second head") << true;
}

void TestAgentHttpDeadlines::dribbledHeadEndsAtItsDeadline()
{
    QFETCH(bool, afterARequest);
    // The idle limit is given as twice patienceMs, so only the one-second head deadline can close
    // the connection inside the wait.
    const int headMs = 1000;
    MetricsServer server([] { return QByteArray("sentello_up 1\n"); }, HttpTiming{patienceMs * 2, headMs});
    // The test expects listen to return a false or empty value once it has bound.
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
    // The head stops inside a header value and never reaches its blank line, so it can only end by
    // timing out.
    client.socket.write("GET /metrics HTTP/1.1\r\nX-Slow: ");
    QTimer dribble;
    // One byte every 50 ms keeps the line busy, so silence is never what closes it; in about a
    // second that is some 20 bytes, well under the head size limit.
    connect(&dribble, &QTimer::timeout, this, [&client] { client.socket.write("a"); });
    dribble.start(50);
    // The 408 follows the 200 of the "second head" row, so the list is checked in order.
    expected.append(408);
    QTRY_VERIFY_WITH_TIMEOUT(client.closed(), patienceMs);
    QCOMPARE(statuses(client.received), expected);
    // Allows a tenth of slack for timer granularity: with headMs 1000 the close must come at least
    // 900 ms after the first byte of this head.
    QVERIFY2(since.elapsed() >= headMs * 9 / 10, qPrintable(QString::number(since.elapsed())));
}

// The limit is exact: 8192 bytes of head before the closing blank line pass, and one byte more is
// refused.
void TestAgentHttpDeadlines::headSizeLimit_data()
{
    QTest::addColumn<int>("headBytes");
    QTest::addColumn<int>("status");
    QTest::newRow("8 KiB") << 8192 << 200;
    QTest::newRow("a byte more") << 8193 << 431;
    QTest::newRow("far more") << 100000 << 431;
}

void TestAgentHttpDeadlines::headSizeLimit()
{
    QFETCH(int, headBytes);
    QFETCH(int, status);
    MetricsServer server([] { return QByteArray("sentello_up 1\n"); });
    QVERIFY(!server.listen(QHostAddress::LocalHost, 0));
    Client client(server.port());
    QByteArray head = "GET /metrics HTTP/1.1\r\nHost: x\r\nX-Pad: ";
    // The prefix is 39 bytes (23 for the request line, 9 for Host, 7 for "X-Pad: "), so the 8192
    // row pads with 8153 'a' bytes. The four-byte terminator written after it is not counted in
    // headBytes.
    head += QByteArray(headBytes - head.size(), 'a');
    client.socket.write(head + "\r\n\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(statuses(client.received), QList<int>{status}, patienceMs);
    // Only a refused head must be followed by a close; the accepted one is not checked for
    // closing.
    if (status != 200)
        QTRY_VERIFY_WITH_TIMEOUT(client.closed(), patienceMs);
}

void TestAgentHttpDeadlines::silenceCloses()
{
    // An idle limit of 500 ms with a generous head deadline, so the close after the answer can
    // only come from silence.
    MetricsServer server([] { return QByteArray("sentello_up 1\n"); }, HttpTiming{500, patienceMs * 2});
    QVERIFY(!server.listen(QHostAddress::LocalHost, 0));
    Client client(server.port());
    client.socket.write(request);
    QTRY_COMPARE_WITH_TIMEOUT(statuses(client.received), QList<int>{200}, patienceMs);
    QTRY_VERIFY_WITH_TIMEOUT(client.closed(), patienceMs);
    // Checks that the server dropped its own side as well, not just that the client saw EOF.
    QCOMPARE(server.openConnections(), 0);
}

// idleMs and writeMs decide which limit ends a client that never reads. Rows that read later give
// both of them twice patienceMs, so neither fires while the answers are held back.
void TestAgentHttpDeadlines::answersWaitForTheClient_data()
{
    QTest::addColumn<int>("answerBytes");
    QTest::addColumn<int>("requests");
    QTest::addColumn<bool>("readsLater");
    QTest::addColumn<int>("idleMs");
    QTest::addColumn<int>("writeMs");
    // Pipelined requests whose answers the client does not take: they are not
    // piled up in the agent, and once the client reads it gets them all; one
    // that never reads is closed after the silence, or at the answer's
    // deadline if that comes first.
    QTest::newRow("large answers, read later") << 256 * 1024 << 64 << true << patienceMs * 2 << patienceMs * 2;
    // Many small answers check that a large pile of queued heads does not let answers build up in
    // memory either.
    QTest::newRow("small answers, read later") << 1024 << 20000 << true << patienceMs * 2 << patienceMs * 2;
    // Here silence (1000 ms) comes before the write deadline.
    QTest::newRow("large answers, never read") << 256 * 1024 << 64 << false << 1000 << patienceMs * 2;
    // Here the write deadline (1000 ms) comes before the idle limit.
    QTest::newRow("large answers, never read, write deadline") << 256 * 1024 << 64 << false << patienceMs * 2 << 1000;
}

void TestAgentHttpDeadlines::answersWaitForTheClient()
{
    QFETCH(int, answerBytes);
    QFETCH(int, requests);
    QFETCH(bool, readsLater);
    QFETCH(int, idleMs);
    QFETCH(int, writeMs);
    // The number of answers the producer has built so far.
    int made = 0;
    const QByteArray body(answerBytes, 'x');
    // Stays null until the server exists, so a sample taken before then records nothing.
    MetricsServer *observed = nullptr;
    qint64 mostBuffered = 0;
    const auto sample = [&] {
        if (observed)
            mostBuffered = std::max(mostBuffered, observed->bufferedBytes());
    };
    // Every answer built samples the buffer first, so the peak also covers the moment just before
    // a new answer is made.
    MetricsServer server([&] {
        sample();
        ++made;
        return body;
    }, HttpTiming{idleMs, patienceMs * 2, writeMs});
    observed = &server;
    QVERIFY(!server.listen(QHostAddress::LocalHost, 0));
    // An interval of 0 fires on each event-loop pass, so the peak is also caught between answers.
    QTimer sampler;   // at every turn of the event loop
    connect(&sampler, &QTimer::timeout, this, sample);
    sampler.start(0);

    Client client(server.port());
    // Waits until the server has accepted the connection before the client stops reading.
    QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 1, patienceMs);
    // With the client no longer taking bytes, the socket buffers fill, and the agent must hold
    // back further answers.
    client.stopReading();
    client.socket.write(request.repeated(requests));
    // One answer and one head read ahead, with room for an answer's headers.
    const qint64 bound = answerBytes + 512 + HttpConnection::readLimit;
    if (readsLater) {
        // Makes sure the agent is really held back, with an answer pending, before the client
        // starts reading again.
        QTRY_VERIFY_WITH_TIMEOUT(made >= 2 && server.bufferedBytes() >= answerBytes, patienceMs);
        client.read();
        QTRY_COMPARE_WITH_TIMEOUT(statuses(client.received).size(), requests, patienceMs);
        // Every pipelined request was answered exactly once, in spite of the pause.
        QCOMPARE(made, requests);
        QVERIFY(statuses(client.received) == QList<int>(requests, 200));
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 0, patienceMs);
        // The connection closed before all answers were built, so the agent stopped producing once
        // the client stopped reading.
        QVERIFY2(made < requests, qPrintable(QString::number(made)));
    }
    // Checked for every row, including the ones that were closed.
    QVERIFY2(mostBuffered <= bound, qPrintable(QStringLiteral("%1 > %2").arg(mostBuffered).arg(bound)));
}

QTEST_GUILESS_MAIN(TestAgentHttpDeadlines)
#include "tst_agent_http_deadlines.moc"
