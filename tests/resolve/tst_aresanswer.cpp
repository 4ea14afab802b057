// How c-ares's outcomes are read: a "no" from ares_getaddrinfo is only a
// reason to ask each family; a family is "no such name" or "no address"
// only from a well-formed answer, and a name is "not found" only when both
// families say so. A truncated, malformed or missing answer says nothing.
#include "resolve/ares_answer.h"
#include "tests/support/dnspackets.h"

#include <QtTest>
#include <ares.h>

using aresanswer::Family;
using aresanswer::Next;
using namespace dnspackets;

// Next, Family and Lookup::Outcome must be metatypes to serve as QTest columns.
Q_DECLARE_METATYPE(Next)
Q_DECLARE_METATYPE(Family)
Q_DECLARE_METATYPE(Lookup::Outcome)

class TestAresAnswer : public QObject {
    Q_OBJECT
private slots:
    void afterAddresses_data();
    void afterAddresses();
    void familyOf_data();
    void familyOf();
    void verdict_data();
    void verdict();
};

// Only ARES_SUCCESS with an address gives Found. EBADNAME and ENONAME end at once as NoSuchName.
// Time-out, server failure, refusal, a refused TCP connection and channel destruction give
// NoAnswer. Every other status leads to asking each family.
void TestAresAnswer::afterAddresses_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("hasAddress");
    QTest::addColumn<Next>("next");
    QTest::newRow("addresses") << ARES_SUCCESS << true << Next::Found;
    // Even a success leads to asking each family when no address came with it.
    QTest::newRow("success without an address") << ARES_SUCCESS << false << Next::AskEachFamily;
    QTest::newRow("NXDOMAIN, maybe from one family only") << ARES_ENOTFOUND << false << Next::AskEachFamily;
    QTest::newRow("no data: maybe a malformed IPv4 answer before") << ARES_ENODATA << false << Next::AskEachFamily;
    QTest::newRow("malformed") << ARES_EBADRESP << false << Next::AskEachFamily;
    QTest::newRow("a name that cannot be asked") << ARES_EBADNAME << false << Next::NoSuchName;
    QTest::newRow("an empty name") << ARES_ENONAME << false << Next::NoSuchName;
    QTest::newRow("time-out") << ARES_ETIMEOUT << false << Next::NoAnswer;
    QTest::newRow("server failure") << ARES_ESERVFAIL << false << Next::NoAnswer;
    QTest::newRow("refused") << ARES_EREFUSED << false << Next::NoAnswer;
    QTest::newRow("TCP retry refused") << ARES_ECONNREFUSED << false << Next::NoAnswer;
    QTest::newRow("channel closed") << ARES_EDESTRUCTION << false << Next::NoAnswer;
}

void TestAresAnswer::afterAddresses()
{
    QFETCH(int, status);
    QFETCH(bool, hasAddress);
    QFETCH(Next, next);
    QCOMPARE(aresanswer::afterAddresses(status, hasAddress), next);
}

// Each row holds a status, the raw reply (empty meaning none), whether the family asked was IPv6,
// and the Family expected.
void TestAresAnswer::familyOf_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");   // empty: none
    QTest::addColumn<bool>("ipv6");
    QTest::addColumn<Family>("family");
    // Both questions ask for name.test; reply builds an answer to a question from a response code
    // and records.
    const QByteArray askA = query(QStringLiteral("name.test"), typeA);
    const QByteArray askAaaa = query(QStringLiteral("name.test"), typeAaaa);
    const QByteArray a = reply(askA, noError, {aRecord(7)});
    // An alias record holds no address, so a reply carrying only this one gives NoAddress.
    const QByteArray cname = record(typeCname, encodedName(QStringLiteral("other.test")));
    QTest::newRow("an IPv4 address") << ARES_SUCCESS << a << false << Family::Addresses;
    QTest::newRow("an IPv6 address") << ARES_SUCCESS << reply(askAaaa, noError, {aaaaRecord(7)}) << true
                                     << Family::Addresses;
    // Removing the record's last two bytes makes the reply malformed: Unknown despite
    // ARES_SUCCESS.
    QTest::newRow("record cut short") << ARES_SUCCESS << a.chopped(2) << false << Family::Unknown;
    // Judging by the row names, reply's fourth argument sets the truncation flag and the fifth
    // sets the announced answer count.
    QTest::newRow("two announced, one sent") << ARES_SUCCESS << reply(askA, noError, {aRecord(7)}, false, 2) << false
                                             << Family::Unknown;
    QTest::newRow("truncated, records whole") << ARES_SUCCESS << reply(askA, noError, {aRecord(7)}, true) << false
                                              << Family::Unknown;
    // A truncated reply gives Unknown even when it carries no records and the status is ENODATA.
    QTest::newRow("truncated, empty") << ARES_ENODATA << reply(askA, noError, {}, true) << false << Family::Unknown;
    QTest::newRow("only an alias") << ARES_SUCCESS << reply(askA, noError, {cname}) << false << Family::NoAddress;
    QTest::newRow("no data") << ARES_ENODATA << reply(askAaaa, noError) << true << Family::NoAddress;
    // With no reply bytes, the status alone decides: ENODATA gives NoAddress, ENOTFOUND gives
    // NoName.
    QTest::newRow("no data at the search list's end") << ARES_ENODATA << QByteArray() << true << Family::NoAddress;
    QTest::newRow("NXDOMAIN") << ARES_ENOTFOUND << reply(askA, nxDomain) << false << Family::NoName;
    QTest::newRow("NXDOMAIN at the search list's end") << ARES_ENOTFOUND << QByteArray() << false << Family::NoName;
    // A success with no reply to check says nothing, so the result is Unknown.
    QTest::newRow("success without a reply") << ARES_SUCCESS << QByteArray() << false << Family::Unknown;
    QTest::newRow("malformed") << ARES_EBADRESP << QByteArray() << false << Family::Unknown;
    QTest::newRow("time-out") << ARES_ETIMEOUT << QByteArray() << false << Family::Unknown;
    // For a server failure or a refusal, the result is Unknown even though a reply is present.
    QTest::newRow("server failure") << ARES_ESERVFAIL << reply(askA, 2) << false << Family::Unknown;
    QTest::newRow("refused") << ARES_EREFUSED << reply(askA, 5) << false << Family::Unknown;
    QTest::newRow("TCP retry refused") << ARES_ECONNREFUSED << QByteArray() << true << Family::Unknown;
}

void TestAresAnswer::familyOf()
{
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(bool, ipv6);
    QFETCH(Family, family);
    const auto *bytes = reinterpret_cast<const unsigned char *>(reply.constData());
    // An empty reply reaches familyOf as a null pointer, not as a pointer to empty data; its size
    // is passed as int.
    QCOMPARE(aresanswer::familyOf(status, reply.isEmpty() ? nullptr : bytes, int(reply.size()), ipv6), family);
}

// NoSuchName only when each family is NoName or NoAddress, in any mix; any Unknown gives NoAnswer.
void TestAresAnswer::verdict_data()
{
    QTest::addColumn<Family>("ipv4");
    QTest::addColumn<Family>("ipv6");
    QTest::addColumn<Lookup::Outcome>("outcome");
    const auto no = Lookup::Outcome::NoSuchName;
    const auto unknown = Lookup::Outcome::NoAnswer;
    QTest::newRow("NXDOMAIN twice") << Family::NoName << Family::NoName << no;
    QTest::newRow("no data twice") << Family::NoAddress << Family::NoAddress << no;
    QTest::newRow("no data, NXDOMAIN") << Family::NoAddress << Family::NoName << no;
    QTest::newRow("malformed IPv4, no IPv6 data") << Family::Unknown << Family::NoAddress << unknown;
    QTest::newRow("no IPv4 data, IPv6 time-out") << Family::NoAddress << Family::Unknown << unknown;
    QTest::newRow("NXDOMAIN, time-out") << Family::NoName << Family::Unknown << unknown;
    // verdict never returns Found: a family with addresses still gives NoAnswer here.
    QTest::newRow("an address after all") << Family::Addresses << Family::NoAddress << unknown;
}

void TestAresAnswer::verdict()
{
    QFETCH(Family, ipv4);
    QFETCH(Family, ipv6);
    QFETCH(Lookup::Outcome, outcome);
    // The IPv4 family comes first, then IPv6.
    QCOMPARE(aresanswer::verdict(ipv4, ipv6), outcome);
}

QTEST_GUILESS_MAIN(TestAresAnswer)
#include "tst_aresanswer.moc"
