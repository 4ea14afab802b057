// What the agent takes from outside: its command line and the HTTP requests
// of its metrics endpoint.
#include "agent/httprequest.h"
#include "agent/options.h"

#include <QDir>
#include <QStandardPaths>
#include <QtTest>

// The options and HTTP parsing are tested as plain functions, with no sockets or event loop.
class TestAgentInterface : public QObject {
    Q_OBJECT
private slots:
    void readsOptions_data();
    void readsOptions();
    void listenForms_data();
    void listenForms();

    void httpRequests_data();
    void httpRequests();
    void httpHeadHasNoBody();
};

// stateDirectory stands for the directory list given from outside, which may hold several paths
// joined by ':'. The last argument to read is the per-user fallback.
void TestAgentInterface::readsOptions_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("stateDirectory");
    QTest::addColumn<QString>("error");        // a piece of the error, or empty
    QTest::addColumn<QString>("dataDir");
    QTest::addColumn<int>("interval");

    const QString user = QStringLiteral("/home/u/.local/share/Sentello");
    // With nothing given, the data directory is the user fallback and the interval is 3 minutes.
    QTest::newRow("defaults") << QStringList{} << QString() << QString() << user << 3;
    QTest::newRow("state directory") << QStringList{} << QStringLiteral("/var/lib/sentello/lan")
                                     << QString() << QStringLiteral("/var/lib/sentello/lan") << 3;
    // Of several colon-separated state directories, only the first is used.
    QTest::newRow("first of several state directories")
        << QStringList{} << QStringLiteral("/var/lib/a:/var/lib/b") << QString()
        << QStringLiteral("/var/lib/a") << 3;
    // --data-dir overrides the state directory, and its trailing slash is dropped.
    QTest::newRow("--data-dir wins")
        << QStringList{QStringLiteral("--data-dir"), QStringLiteral("/srv/x/")}
        << QStringLiteral("/var/lib/a") << QString() << QStringLiteral("/srv/x") << 3;
    QTest::newRow("interval 1") << QStringList{QStringLiteral("--interval"), QStringLiteral("1")}
                                << QString() << QString() << user << 1;
    // 32767 is the largest interval accepted, and the loop below shows 32768 refused.
    QTest::newRow("interval 32767") << QStringList{QStringLiteral("--interval=32767")} << QString()
                                    << QString() << user << 32767;
    // The interval must be plain decimal digits in range. Signs, fractions, a trailing space, an
    // empty value, letters and a number too big for an int are all refused with an error naming
    // --interval.
    for (const char *bad : {"0", "32768", "-1", "+3", "3.5", "3 ", "", "abc", "99999999999"})
        QTest::newRow(qPrintable(QStringLiteral("interval '%1'").arg(QLatin1String(bad))))
            << QStringList{QStringLiteral("--interval=") + QLatin1String(bad)} << QString()
            << QStringLiteral("--interval") << QString() << 0;
    QTest::newRow("empty data dir") << QStringList{QStringLiteral("--data-dir=")} << QString()
                                    << QStringLiteral("--data-dir") << QString() << 0;
    QTest::newRow("empty metrics file") << QStringList{QStringLiteral("--metrics-file=")} << QString()
                                        << QStringLiteral("--metrics-file") << QString() << 0;
    // An address without a port is refused.
    QTest::newRow("bad listen") << QStringList{QStringLiteral("--listen=127.0.0.1")} << QString()
                                << QStringLiteral("--listen") << QString() << 0;
    // --once and --listen cannot be combined, and the error names --once.
    QTest::newRow("listen with once")
        << QStringList{QStringLiteral("--once"), QStringLiteral("--listen=:9813")} << QString()
        << QStringLiteral("--once") << QString() << 0;
    // A positional argument is an error, and the message quotes it.
    QTest::newRow("a stray word") << QStringList{QStringLiteral("ips.txt")} << QString()
                                  << QStringLiteral("ips.txt") << QString() << 0;
}

void TestAgentInterface::readsOptions()
{
    QFETCH(QStringList, args);
    QFETCH(QString, stateDirectory);
    QFETCH(QString, error);
    QFETCH(QString, dataDir);
    QFETCH(int, interval);

    // The parser is built by agentoptions::describe and then read, the order the agent itself
    // needs.
    QCommandLineParser parser;
    agentoptions::describe(parser);
    // QCommandLineParser treats the first argument as the program name, so one is put in front.
    QVERIFY(parser.parse(QStringList{QStringLiteral("sentello-agent")} + args));
    const agentoptions::Parsed parsed =
        agentoptions::read(parser, stateDirectory, QStringLiteral("/home/u/.local/share/Sentello"));
    if (!error.isEmpty()) {
        QVERIFY2(parsed.error.contains(error), qPrintable(parsed.error));
        // Errors must fit on one line.
        QVERIFY(!parsed.error.contains(u'\n'));
        return;
    }
    QVERIFY2(parsed.error.isEmpty(), qPrintable(parsed.error));
    QCOMPARE(parsed.options.dataDir, dataDir);
    QCOMPARE(parsed.options.intervalMinutes, interval);
    // dataDirGiven is true when either a state directory or --data-dir was supplied, and the
    // expected value is worked out from the row's inputs.
    QCOMPARE(parsed.options.dataDirGiven, !stateDirectory.isEmpty() || args.join(u' ').contains(QStringLiteral("data-dir")));
}

// A row whose expected address is empty must be refused, and its port column is then unused.
void TestAgentInterface::listenForms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("address");   // empty: refused
    QTest::addColumn<int>("port");

    QTest::newRow("loopback") << QStringLiteral("127.0.0.1:9813") << QStringLiteral("127.0.0.1") << 9813;
    QTest::newRow("port alone") << QStringLiteral(":9813") << QStringLiteral("127.0.0.1") << 9813;
    QTest::newRow("bare port") << QStringLiteral("9813") << QStringLiteral("127.0.0.1") << 9813;
    QTest::newRow("localhost") << QStringLiteral("localhost:1") << QStringLiteral("127.0.0.1") << 1;
    QTest::newRow("every address") << QStringLiteral("0.0.0.0:65535") << QStringLiteral("0.0.0.0") << 65535;
    // An IPv6 address needs brackets, and brackets are only for IPv6.
    QTest::newRow("IPv6") << QStringLiteral("[::1]:9813") << QStringLiteral("::1") << 9813;
    QTest::newRow("IPv6 without brackets") << QStringLiteral("::1:9813") << QString() << 0;
    QTest::newRow("IPv4 in brackets") << QStringLiteral("[127.0.0.1]:9813") << QString() << 0;
    // The port must be between 1 and 65535 and written as bare digits.
    QTest::newRow("port 0") << QStringLiteral("127.0.0.1:0") << QString() << 0;
    QTest::newRow("port too big") << QStringLiteral("127.0.0.1:65536") << QString() << 0;
    QTest::newRow("no port") << QStringLiteral("127.0.0.1:") << QString() << 0;
    QTest::newRow("a name") << QStringLiteral("example.org:9813") << QString() << 0;
    // A shortened IPv4 form such as 127.1 is refused.
    QTest::newRow("short address") << QStringLiteral("127.1:9813") << QString() << 0;
    QTest::newRow("signed port") << QStringLiteral("127.0.0.1:+80") << QString() << 0;
}

void TestAgentInterface::listenForms()
{
    QFETCH(QString, text);
    QFETCH(QString, address);
    QFETCH(int, port);
    const std::optional<agentoptions::Listen> listen = agentoptions::parseListen(text);
    // The optional is set exactly when the row expects an address.
    QCOMPARE(listen.has_value(), !address.isEmpty());
    if (!listen)
        return;
    QCOMPARE(listen->address.toString(), address);
    QCOMPARE(int(listen->port), port);
}

// close tells whether the answer asks the client to close the connection. body is a piece the
// answer's body must contain.
void TestAgentInterface::httpRequests_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("close");
    QTest::addColumn<QByteArray>("body");   // a piece of it

    // It starts with CRLF so it can be appended after the request line. The heads given to parse
    // carry no final blank line.
    const QByteArray host = "\r\nHost: 127.0.0.1:9813";
    QTest::newRow("metrics") << "GET /metrics HTTP/1.1" + host << 200 << false << QByteArray("sentello_up");
    QTest::newRow("metrics with a query") << "GET /metrics?x=1 HTTP/1.1" + host << 200 << false
                                          << QByteArray("sentello_up");
    QTest::newRow("healthy") << "GET /-/healthy HTTP/1.1" + host << 200 << false << QByteArray("Healthy");
    // HTTP/1.1 keeps the connection open unless "Connection: close" is sent.
    QTest::newRow("asks to close") << "GET /metrics HTTP/1.1" + host + "\r\nConnection: close" << 200
                                   << true << QByteArray("sentello_up");
    // HTTP/1.0 closes unless Keep-Alive is asked for, and it is accepted without a Host header.
    QTest::newRow("HTTP/1.0 closes") << QByteArray("GET /metrics HTTP/1.0") << 200 << true
                                     << QByteArray("sentello_up");
    QTest::newRow("HTTP/1.0 keep-alive") << QByteArray("GET /metrics HTTP/1.0\r\nConnection: Keep-Alive")
                                         << 200 << false << QByteArray("sentello_up");
    QTest::newRow("unknown path") << "GET /metric HTTP/1.1" + host << 404 << false << QByteArray("Not Found");
    // A POST with an empty body is refused with 405 but keeps the connection open.
    QTest::newRow("POST") << "POST /metrics HTTP/1.1" + host + "\r\nContent-Length: 0" << 405 << false
                          << QByteArray("Method");
    // HTTP/1.1 needs exactly one Host header; none or two give 400 and close.
    QTest::newRow("no Host") << QByteArray("GET /metrics HTTP/1.1") << 400 << true << QByteArray();
    QTest::newRow("two Hosts") << "GET /metrics HTTP/1.1" + host + host << 400 << true << QByteArray();
    // A GET that declares a body is refused with 413, and a chunked one with 400; both close,
    // since the body would follow on the line.
    QTest::newRow("a body") << "GET /metrics HTTP/1.1" + host + "\r\nContent-Length: 5" << 413 << true
                            << QByteArray();
    QTest::newRow("chunked") << "GET /metrics HTTP/1.1" + host + "\r\nTransfer-Encoding: chunked" << 400
                             << true << QByteArray();
    QTest::newRow("HTTP/2") << "GET /metrics HTTP/2.0" + host << 505 << true << QByteArray();
    QTest::newRow("not HTTP") << QByteArray("hello") << 400 << true << QByteArray();
    // Only the origin form of the target is accepted; an absolute URL gives 400.
    QTest::newRow("absolute form") << "GET http://x/metrics HTTP/1.1" + host << 400 << true << QByteArray();
    // Lines must end in CRLF, and folded continuation lines are refused.
    QTest::newRow("lone LF") << QByteArray("GET /metrics HTTP/1.1\nHost: x") << 400 << true << QByteArray();
    QTest::newRow("folded header") << "GET /metrics HTTP/1.1" + host + "\r\n more" << 400 << true
                                   << QByteArray();
    // 9000 bytes of padding passes the 8 KiB head limit, so parse alone reports 431.
    QTest::newRow("too long") << "GET /metrics HTTP/1.1" + host + "\r\nX: " + QByteArray(9000, 'a') << 431
                              << true << QByteArray();
}

void TestAgentInterface::httpRequests()
{
    QFETCH(QByteArray, head);
    QFETCH(int, status);
    QFETCH(bool, close);
    QFETCH(QByteArray, body);
    // The metrics text passed here is what a 200 for /metrics must carry in its body.
    const httprequest::Response response =
        httprequest::answer(httprequest::parse(head), "# HELP sentello_up x\n");
    QCOMPARE(response.status, status);
    QCOMPARE(response.close, close);
    QVERIFY(response.body.contains(body));
    // false means the answer is for a method other than HEAD, so the body follows the headers.
    const QByteArray bytes = httprequest::serialize(response, false);
    QVERIFY(bytes.startsWith("HTTP/1.1 " + QByteArray::number(status) + ' '));
    // Content-Length must match the real body size, and the body must come right after the blank
    // line.
    QVERIFY(bytes.contains("\r\nContent-Length: " + QByteArray::number(response.body.size()) + "\r\n"));
    QVERIFY(bytes.endsWith("\r\n\r\n" + response.body));
    // The Connection: close header appears exactly when the response says close.
    QCOMPARE(bytes.contains("\r\nConnection: close\r\n"), close);
}

void TestAgentInterface::httpHeadHasNoBody()
{
    const httprequest::Head head = httprequest::parse("HEAD /metrics HTTP/1.1\r\nHost: x");
    // A status of 0 means the head parsed with no error to report.
    QCOMPARE(head.status, 0);
    const httprequest::Response response = httprequest::answer(head, "sentello_up 1\n");
    const QByteArray bytes = httprequest::serialize(response, true);
    QVERIFY(bytes.endsWith("\r\n\r\n"));
    // With HEAD the body is left out, but Content-Length still gives its size: 14 bytes for
    // "sentello_up 1\n".
    QVERIFY(bytes.contains("Content-Length: 14\r\n"));
}

QTEST_GUILESS_MAIN(TestAgentInterface)
#include "tst_agent_interface.moc"
