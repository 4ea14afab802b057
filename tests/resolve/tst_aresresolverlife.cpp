// The c-ares resolver against a name server of the test's own, a UDP socket
// on loopback answering from a table the test changes as it goes: how each
// answer comes out (and what the name cache then probes), the lookup's
// deadline, channels set up afresh when their configuration ages, and a
// resolver destroyed with lookups out. Needs no privilege.
#include "resolve/ares_resolver.h"
#include "resolve/namecache.h"
#include "tests/support/dnspackets.h"
#include "tests/support/fakes.h"
#include "tests/support/loopbackdns.h"

#include <QtTest>
#include <memory>

using namespace dnspackets;

Q_DECLARE_METATYPE(Lookup::Outcome)
Q_DECLARE_METATYPE(AresTiming)

namespace {

constexpr int serverFailure = 2;
constexpr int refused = 5;

// What the server does with one name: its reply code and IPv4 address (the
// last byte of 127.0.0.x; none: no IPv4 data, and never IPv6 data), or
// silence, each reply sent `delayMs` late. Names not in the table: NXDOMAIN.
struct Answer {
    int rcode = noError;
    int ipv4 = 0;
    bool silent = false;
    int delayMs = 0;
};

}

Q_DECLARE_METATYPE(Answer)

namespace {

class NameServer final {
public:
    QHash<QString, Answer> table;
    int queries = 0;   // received, of any name

    bool start() { return dns_.start(); }
    QString address() const { return dns_.address(); }
    int owed() const { return dns_.owed(); }   // replies not yet sent

private:
    std::optional<LoopbackDns::Reply> answerTo(const QByteArray &asked)
    {
        Question question;
        if (!questionOf(asked, question))
            return std::nullopt;
        ++queries;
        const auto it = table.constFind(question.name);
        const Answer answer = it == table.cend() ? Answer{nxDomain} : *it;
        if (answer.silent)
            return std::nullopt;
        const bool withAddress = question.type == typeA && answer.ipv4 > 0 && answer.rcode == noError;
        return LoopbackDns::Reply{
            dnspackets::reply(asked, answer.rcode, withAddress ? QList{aRecord(answer.ipv4)} : QList<QByteArray>{}),
            answer.delayMs};
    }

    LoopbackDns dns_{[this](const QByteArray &asked) { return answerTo(asked); }};
};

// Each lookup's answers, by name: more than one is a fault.
struct Answers {
    QHash<QString, QList<Lookup>> got;
    void ask(Resolver &resolver, const QString &name)
    {
        resolver.lookUp(name, [this, name](const Lookup &lookup) { got[name].append(lookup); });
    }
    Lookup only(const QString &name) const { return got.value(name).value(0); }
};

// Generous for a loaded machine: every lookup ends within its deadline.
constexpr int waitMs = 60'000;

}

class TestAresResolverLife : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(server_.start()); }
    void init();
    void outcomes_data();
    void outcomes();
    void lastGoodAddressOutlivesFailures_data();
    void lastGoodAddressOutlivesFailures();
    void silentServerEndsAtTheDeadline_data();
    void silentServerEndsAtTheDeadline();
    void answerAfterTheDeadlineIsDropped();
    void agedChannelsAreSetUpAfresh();
    void destroyedWithLookupsOut();

private:
    // Short times, so that the tests wait little: a second's deadline, and
    // channels that read their configuration again whenever they are idle.
    static AresTiming shortTiming() { return {1000, 0}; }

    NameServer server_;
};

void TestAresResolverLife::init()
{
    server_.table.clear();
    server_.table.insert(QStringLiteral("ok.test"), {noError, 7});
    server_.table.insert(QStringLiteral("nodata.test"), {noError, 0});
    server_.table.insert(QStringLiteral("servfail.test"), {serverFailure});
    server_.table.insert(QStringLiteral("refused.test"), {refused});
    server_.table.insert(QStringLiteral("quiet.test"), {noError, 7, true});
}

void TestAresResolverLife::outcomes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Lookup::Outcome>("outcome");
    QTest::addColumn<QString>("address");
    QTest::newRow("address") << QStringLiteral("ok.test") << Lookup::Outcome::Found << QStringLiteral("127.0.0.7");
    QTest::newRow("NXDOMAIN") << QStringLiteral("gone.test") << Lookup::Outcome::NoSuchName << QString();
    QTest::newRow("no data") << QStringLiteral("nodata.test") << Lookup::Outcome::NoSuchName << QString();
    QTest::newRow("SERVFAIL") << QStringLiteral("servfail.test") << Lookup::Outcome::NoAnswer << QString();
    QTest::newRow("REFUSED") << QStringLiteral("refused.test") << Lookup::Outcome::NoAnswer << QString();
    QTest::newRow("silence") << QStringLiteral("quiet.test") << Lookup::Outcome::NoAnswer << QString();
}

void TestAresResolverLife::outcomes()
{
    QFETCH(QString, name);
    QFETCH(Lookup::Outcome, outcome);
    QFETCH(QString, address);
    AresResolver resolver(server_.address(), shortTiming());
    Answers answers;
    answers.ask(resolver, name);
    QTRY_VERIFY_WITH_TIMEOUT(answers.got.contains(name), waitMs);
    QCOMPARE(answers.got.value(name).size(), 1);
    QCOMPARE(answers.only(name).outcome, outcome);
    QCOMPARE(answers.only(name).address, address);
    if (outcome == Lookup::Outcome::Found)
        QCOMPARE(answers.only(name).ttlSeconds, 60u);
}

void TestAresResolverLife::lastGoodAddressOutlivesFailures_data()
{
    QTest::addColumn<Answer>("failure");
    QTest::newRow("SERVFAIL") << Answer{serverFailure};
    QTest::newRow("REFUSED") << Answer{refused};
    QTest::newRow("silence") << Answer{noError, 9, true};
}

void TestAresResolverLife::lastGoodAddressOutlivesFailures()
{
    QFETCH(Answer, failure);
    const QString name = QStringLiteral("flaky.test");
    FakeClock clock;
    NameCache cache(clock);
    AresResolver resolver(server_.address(), shortTiming());
    Answers answers;

    server_.table.insert(name, {noError, 7});
    answers.ask(resolver, name);
    QTRY_VERIFY_WITH_TIMEOUT(answers.got.contains(name), waitMs);
    QCOMPARE(cache.settle(name, answers.only(name)).address, QStringLiteral("127.0.0.7"));

    // Past the answer's time to live, the server fails.
    clock.ticks += qint64(answers.only(name).ttlSeconds) * 1000 + 1;
    QVERIFY(!cache.fresh(name));
    server_.table.insert(name, failure);
    answers.got.clear();
    answers.ask(resolver, name);
    QTRY_VERIFY_WITH_TIMEOUT(answers.got.contains(name), waitMs);
    QCOMPARE(answers.only(name).outcome, Lookup::Outcome::NoAnswer);
    const NameCache::Target target = cache.settle(name, answers.only(name));
    QCOMPARE(target.address, QStringLiteral("127.0.0.7"));
    QCOMPARE(target.failure, monitor::LookupFailure::NoAnswer);
}

void TestAresResolverLife::silentServerEndsAtTheDeadline_data()
{
    QTest::addColumn<AresTiming>("timing");
    QTest::addColumn<int>("notBeforeMs");
    // With the program's timing c-ares itself gives up first, inside the
    // 5 s: two tries of 1.5 s and 3 s.
    QTest::newRow("the program's") << AresTiming{} << 4500;
    // A deadline before c-ares's first try is over ends the lookup itself.
    QTest::newRow("a second") << shortTiming() << shortTiming().timeoutMs;
}

void TestAresResolverLife::silentServerEndsAtTheDeadline()
{
    QFETCH(AresTiming, timing);
    QFETCH(int, notBeforeMs);
    AresResolver resolver(server_.address(), timing);
    Answers answers;
    QElapsedTimer elapsed;
    elapsed.start();
    answers.ask(resolver, QStringLiteral("quiet.test"));
    QTRY_VERIFY_WITH_TIMEOUT(answers.got.contains(QStringLiteral("quiet.test")), waitMs);
    // Not before its time (a coarse timer may fire 5 % early); how late is
    // up to the machine's load.
    QVERIFY2(elapsed.elapsed() >= notBeforeMs * 95 / 100, qPrintable(QString::number(elapsed.elapsed())));
    QCOMPARE(answers.only(QStringLiteral("quiet.test")).outcome, Lookup::Outcome::NoAnswer);
}

void TestAresResolverLife::answerAfterTheDeadlineIsDropped()
{
    const AresTiming timing = shortTiming();
    server_.table.insert(QStringLiteral("late.test"), {noError, 8, false, 2 * timing.timeoutMs});
    AresResolver resolver(server_.address(), timing);
    Answers answers;
    answers.ask(resolver, QStringLiteral("late.test"));
    QTRY_VERIFY_WITH_TIMEOUT(answers.got.contains(QStringLiteral("late.test")), waitMs);
    QCOMPARE(answers.only(QStringLiteral("late.test")).outcome, Lookup::Outcome::NoAnswer);
    // The late replies go out (c-ares asks again meanwhile); a name asked
    // after them is answered after they have been read, and the late name
    // has still been answered once.
    QTRY_COMPARE_WITH_TIMEOUT(server_.owed(), 0, waitMs);
    answers.ask(resolver, QStringLiteral("ok.test"));
    QTRY_VERIFY_WITH_TIMEOUT(answers.got.contains(QStringLiteral("ok.test")), waitMs);
    QCOMPARE(answers.only(QStringLiteral("ok.test")).address, QStringLiteral("127.0.0.7"));
    QCOMPARE(answers.got.value(QStringLiteral("late.test")).size(), 1);
}

void TestAresResolverLife::agedChannelsAreSetUpAfresh()
{
    // Configuration that ages at once: each channel is set up afresh
    // whenever a lookup comes to it idle, and never while it has one out.
    AresResolver resolver(server_.address(), {5000, 0});
    Answers answers;
    // One slow name on each channel, then as many quick ones that come to
    // them busy.
    const int queriesBefore = server_.queries;
    for (int i = 1; i <= AresResolver::channelCount; ++i) {
        server_.table.insert(QStringLiteral("slow%1.test").arg(i), {noError, 10 + i, false, 1000});
        answers.ask(resolver, QStringLiteral("slow%1.test").arg(i));
    }
    QTRY_VERIFY_WITH_TIMEOUT(server_.queries >= queriesBefore + 2 * AresResolver::channelCount, waitMs);
    for (int i = 1; i <= AresResolver::channelCount; ++i) {
        server_.table.insert(QStringLiteral("quick%1.test").arg(i), {noError, 20 + i});
        answers.ask(resolver, QStringLiteral("quick%1.test").arg(i));
    }
    QTRY_COMPARE_WITH_TIMEOUT(answers.got.size(), 2 * AresResolver::channelCount, waitMs);
    for (int i = 1; i <= AresResolver::channelCount; ++i) {
        QCOMPARE(answers.only(QStringLiteral("slow%1.test").arg(i)).address, QStringLiteral("127.0.0.%1").arg(10 + i));
        QCOMPARE(answers.only(QStringLiteral("quick%1.test").arg(i)).address, QStringLiteral("127.0.0.%1").arg(20 + i));
    }
    // Idle now: the next rounds go out on channels set up afresh, and see
    // the server's answers as they are now.
    for (int round = 1; round <= 3; ++round) {
        server_.table.insert(QStringLiteral("ok.test"), {noError, 30 + round});
        answers.got.clear();
        answers.ask(resolver, QStringLiteral("ok.test"));
        answers.ask(resolver, QStringLiteral("gone.test"));
        QTRY_COMPARE_WITH_TIMEOUT(answers.got.size(), 2, waitMs);
        QCOMPARE(answers.only(QStringLiteral("ok.test")).address, QStringLiteral("127.0.0.%1").arg(30 + round));
        QCOMPARE(answers.only(QStringLiteral("gone.test")).outcome, Lookup::Outcome::NoSuchName);
    }
}

void TestAresResolverLife::destroyedWithLookupsOut()
{
    // Some sent and unanswered (silent, slow, or gone and asked again family
    // by family), more waiting in line than may be out at once.
    // Lookups answered before the resolver goes, and after.
    auto before = std::make_shared<int>(0);
    auto after = std::make_shared<int>(0);
    auto destroyed = std::make_shared<bool>(false);
    auto resolver = std::make_unique<AresResolver>(server_.address(), shortTiming());
    server_.table.insert(QStringLiteral("slow.test"), {noError, 7, false, 500});
    const QStringList names{QStringLiteral("quiet.test"), QStringLiteral("slow.test"), QStringLiteral("gone.test")};
    const int queriesBefore = server_.queries;
    const int lookups = 2 * AresResolver::maximumInFlight;
    for (int i = 0; i < lookups; ++i)
        resolver->lookUp(names.at(i % names.size()), [=](const Lookup &) { ++*(*destroyed ? after : before); });
    QTRY_VERIFY_WITH_TIMEOUT(server_.queries >= queriesBefore + 3, waitMs);
    resolver.reset();
    *destroyed = true;
    QVERIFY(*before < lookups);

    // Past every late reply to the destroyed one, and a deadline after: a
    // name asked of another resolver then, and silent, ends after them.
    QTRY_COMPARE_WITH_TIMEOUT(server_.owed(), 0, waitMs);
    AresResolver other(server_.address(), shortTiming());
    Answers answers;
    answers.ask(other, QStringLiteral("quiet.test"));
    QTRY_VERIFY_WITH_TIMEOUT(answers.got.contains(QStringLiteral("quiet.test")), waitMs);
    QCOMPARE(*after, 0);
}

QTEST_GUILESS_MAIN(TestAresResolverLife)
#include "tst_aresresolverlife.moc"
