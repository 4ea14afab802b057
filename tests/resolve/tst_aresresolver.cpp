// The c-ares resolver against a small name server of the test's own on
// loopback, UDP only (its TCP port refuses): a name whose answer is
// truncated fails alone, its healthy neighbours are found; names waiting in
// line behind hundreds of silent ones still get their whole lookup time;
// only a well-formed answer makes a name "no such name".
#include "resolve/ares_resolver.h"
#include "tests/support/dnspackets.h"
#include "tests/support/loopbackdns.h"

#include <QtTest>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace dnspackets;

Q_DECLARE_METATYPE(Lookup::Outcome)

namespace {

// ok*.test: 127.0.0.1, no IPv6 data. nodata.test: no data for either.
// tc.test: truncated (300 records announced, 512 bytes sent). bad.test: its
// IPv4 answer cut in the middle of its record, no IPv6 data. quiet*.test:
// never answered. Anything else: NXDOMAIN. Every answer 200 ms late.
class NameServer final {
public:
    static constexpr int answerDelayMs = 200;
    ~NameServer()
    {
        if (tcp_ >= 0)
            ::close(tcp_);
    }
    bool start()
    {
        if (!dns_.start())
            return false;
        // The same TCP port, bound but never listening: a retry over TCP is
        // refused at once.
        tcp_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(dns_.port());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return tcp_ >= 0 && ::bind(tcp_, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    }
    QString address() const { return dns_.address(); }

private:
    static std::optional<LoopbackDns::Reply> answerTo(const QByteArray &asked)
    {
        Question question;
        if (!questionOf(asked, question) || question.name.startsWith(u"quiet"))
            return std::nullopt;
        // Healthy answers a little late: they are still out when the
        // truncated name's retries over TCP fail.
        return LoopbackDns::Reply{replyTo(asked, question), answerDelayMs};
    }
    static QByteArray replyTo(const QByteArray &asked, const Question &question)
    {
        const bool ipv4 = question.type == typeA;
        if (question.name == u"tc.test") {
            QList<QByteArray> records;
            for (int i = 1; i <= 300; ++i)
                records << (ipv4 ? aRecord(i % 250 + 1) : aaaaRecord(i % 250 + 1));
            return reply(asked, noError, records, true).left(512);
        }
        if (question.name == u"bad.test" && ipv4)
            return reply(asked, noError, {aRecord(1)}).chopped(8);
        if (question.name.startsWith(u"ok") || question.name == u"bad.test" || question.name == u"nodata.test")
            return reply(asked, noError, ipv4 && question.name != u"nodata.test" ? QList{aRecord(1)} : QList<QByteArray>{});
        return reply(asked, nxDomain);
    }

    LoopbackDns dns_{answerTo};
    int tcp_ = -1;
};

// Lookups by name, as they end.
struct Answers {
    QHash<QString, Lookup> got;
    void ask(Resolver &resolver, const QString &name)
    {
        resolver.lookUp(name, [this, name](const Lookup &lookup) { got.insert(name, lookup); });
    }
    int count(Lookup::Outcome outcome, const QString &prefix) const
    {
        int n = 0;
        for (auto it = got.cbegin(); it != got.cend(); ++it)
            n += it.key().startsWith(prefix) && it->outcome == outcome;
        return n;
    }
};

}

class TestAresResolver : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(server_.start()); }
    void outcomes_data();
    void outcomes();
    void truncatedNameFailsAlone();
    void manyNamesThatDoNotExist();
    void waitingNamesGetTheirWholeTime();

private:
    NameServer server_;
};

void TestAresResolver::outcomes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Lookup::Outcome>("outcome");
    QTest::newRow("found") << QStringLiteral("ok1.test") << Lookup::Outcome::Found;
    QTest::newRow("NXDOMAIN") << QStringLiteral("gone.test") << Lookup::Outcome::NoSuchName;
    QTest::newRow("no data for either family") << QStringLiteral("nodata.test") << Lookup::Outcome::NoSuchName;
    QTest::newRow("malformed IPv4, no IPv6 data") << QStringLiteral("bad.test") << Lookup::Outcome::NoAnswer;
    QTest::newRow("truncated, TCP refused") << QStringLiteral("tc.test") << Lookup::Outcome::NoAnswer;
}

void TestAresResolver::outcomes()
{
    QFETCH(QString, name);
    QFETCH(Lookup::Outcome, outcome);
    AresResolver resolver(server_.address());
    Answers answers;
    answers.ask(resolver, name);
    // Each within the resolver's 5 s; slack for a loaded machine.
    QTRY_VERIFY_WITH_TIMEOUT(answers.got.contains(name), 30'000);
    QCOMPARE(answers.got.value(name).outcome, outcome);
    if (outcome == Lookup::Outcome::Found)
        QCOMPARE(answers.got.value(name).address, QStringLiteral("127.0.0.1"));
}

void TestAresResolver::truncatedNameFailsAlone()
{
    AresResolver resolver(server_.address());
    for (int round = 0; round < 3; ++round) {
        Answers answers;
        for (int i = 1; i <= 40; ++i) {
            answers.ask(resolver, QStringLiteral("ok%1-%2.test").arg(round).arg(i));
            if (i == 20)
                answers.ask(resolver, QStringLiteral("tc.test"));
        }
        QTRY_COMPARE_WITH_TIMEOUT(answers.got.size(), 41, 30'000);
        QCOMPARE(answers.count(Lookup::Outcome::Found, QStringLiteral("ok")), 40);
        QCOMPARE(answers.got.value(QStringLiteral("tc.test")).outcome, Lookup::Outcome::NoAnswer);
    }
}

void TestAresResolver::manyNamesThatDoNotExist()
{
    // Each is asked again family by family, on sockets of its own: more of
    // them than may be out at once all come out "no such name".
    AresResolver resolver(server_.address());
    Answers answers;
    const int gone = 2 * AresResolver::maximumInFlight + 100;
    for (int i = 1; i <= gone; ++i)
        answers.ask(resolver, QStringLiteral("gone%1.test").arg(i));
    QTRY_COMPARE_WITH_TIMEOUT(answers.got.size(), gone, 120'000);
    QCOMPARE(answers.count(Lookup::Outcome::NoSuchName, QStringLiteral("gone")), gone);
}

void TestAresResolver::waitingNamesGetTheirWholeTime()
{
    // More silent names than may be out at once, twice over: the healthy
    // names behind them are sent only after about two silent lookups' time,
    // well past 5 s from their request.
    AresResolver resolver(server_.address());
    Answers answers;
    const int silent = 2 * AresResolver::maximumInFlight + 100;
    for (int i = 1; i <= silent; ++i)
        answers.ask(resolver, QStringLiteral("quiet%1.test").arg(i));
    for (int i = 1; i <= 5; ++i)
        answers.ask(resolver, QStringLiteral("ok%1.test").arg(i));
    QTRY_COMPARE_WITH_TIMEOUT(answers.got.size(), silent + 5, 120'000);
    QCOMPARE(answers.count(Lookup::Outcome::Found, QStringLiteral("ok")), 5);
    QCOMPARE(answers.count(Lookup::Outcome::NoAnswer, QStringLiteral("quiet")), silent);
}

QTEST_GUILESS_MAIN(TestAresResolver)
#include "tst_aresresolver.moc"
