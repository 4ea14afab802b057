// The ICMPv6 echo request's bytes, and which received messages answer it:
// replies and ICMPv6 errors crafted byte by byte, as the datagram and the
// raw ICMPv6 sockets hand them over.
#include "icmp/wire/packet6.h"
#include "tests/support/icmp6bytes.h"

#include <QtTest>

using namespace icmp6bytes;
// Address is declared too, so the sender columns can hold it.
Q_DECLARE_METATYPE(Bytes)
Q_DECLARE_METATYPE(icmp::Verdict)
Q_DECLARE_METATYPE(Address)

class ProbeIcmp6Test : public QObject {
    Q_OBJECT
private slots:
    // The ICMPv6 request is type 128, code 0, with its checksum bytes left zero, then the
    // identifier, the sequence and 32 'A' bytes.
    void echoRequest()
    {
        const Bytes packet = icmp6::echoRequestPacket(0xA1B2, 0xC3D4);
        const Bytes expected = [] {
            Bytes b{128, 0, 0, 0, 0xA1, 0xB2, 0xC3, 0xD4};
            b.insert(b.end(), 32, 'A');
            return b;
        }();
        QCOMPARE(packet, expected);
    }

    // As with IPv4, the datagram path gets the bare ICMPv6 message, a separate sender and no
    // identifier.
    void datagram_data()
    {
        using V = icmp::Verdict;
        QTest::addColumn<Bytes>("message");
        QTest::addColumn<Address>("sender");
        QTest::addColumn<V>("verdict");
        QTest::newRow("our reply") << reply() << target << V::Reply;
        QTest::newRow("reply from elsewhere") << reply() << elsewhere << V::Unrelated;
        QTest::newRow("another sequence") << reply(ourId, ourSeq + 1) << target << V::Unrelated;
        Bytes wrongData = reply();
        wrongData.back() = 'B';
        QTest::newRow("other data") << wrongData << target << V::Unrelated;
        Bytes shortData = reply();
        // Data one byte short is refused, as well as changed data.
        shortData.pop_back();
        QTest::newRow("data cut short") << shortData << target << V::Unrelated;
        // Type 0 is the IPv4 echo reply, not the ICMPv6 one, so it does not answer.
        QTest::newRow("an IPv4 reply's type") << message(0, 0, ourId, ourSeq, Bytes(32, 'A')) << target
                                              << V::Unrelated;
        // 3 bytes is short of the 8-byte header.
        QTest::newRow("header cut short") << Bytes{129, 0, 0} << target << V::Unrelated;
    }
    void datagram()
    {
        QFETCH(Bytes, message);
        QFETCH(Address, sender);
        QFETCH(icmp::Verdict, verdict);
        QCOMPARE(icmp6::datagramVerdict(message, sender, target, ourSeq), verdict);
    }

    // The quoted request is built with identifier 0, so here only the type and the sequence
    // decide.
    void datagramError_data()
    {
        using V = icmp::Verdict;
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("sequence");
        QTest::addColumn<V>("verdict");
        QTest::newRow("unreachable") << 1 << int(ourSeq) << V::Error;
        QTest::newRow("packet too big") << 2 << int(ourSeq) << V::Error;
        QTest::newRow("time exceeded") << 3 << int(ourSeq) << V::Error;
        QTest::newRow("parameter problem") << 4 << int(ourSeq) << V::Error;
        // Type 137, a redirect, does not count as an error about our request.
        QTest::newRow("redirect") << 137 << int(ourSeq) << V::Unrelated;
        QTest::newRow("another request") << 1 << int(ourSeq - 1) << V::Unrelated;
    }
    void datagramError()
    {
        QFETCH(int, type);
        QFETCH(int, sequence);
        QFETCH(icmp::Verdict, verdict);
        const Bytes quoted = icmp6::echoRequestPacket(0, quint16(sequence));
        QCOMPARE(icmp6::datagramErrorVerdict(quint8(type), quoted, ourSeq), verdict);
    }

    // Rows pass the ICMPv6 message without an IPv6 header, and the sender separately.
    // rawSequence() reports the sequence a reply or a quoted request carries, whatever the
    // verdict.
    void raw_data()
    {
        using V = icmp::Verdict;
        QTest::addColumn<Bytes>("message");
        QTest::addColumn<Address>("sender");
        QTest::addColumn<V>("verdict");
        QTest::addColumn<int>("sequence");   // rawSequence, -1 for none

        QTest::newRow("our reply") << reply() << target << V::Reply << int(ourSeq);
        QTest::newRow("reply from elsewhere") << reply() << elsewhere << V::Unrelated << int(ourSeq);
        QTest::newRow("another identifier") << reply(ourId + 1) << target << V::Unrelated << int(ourSeq);
        // The sequence is still found when the verdict is Unrelated.
        QTest::newRow("another sequence") << reply(ourId, ourSeq + 1) << target << V::Unrelated
                                          << int(ourSeq + 1);
        // A looped-back request yields no sequence at all.
        QTest::newRow("our own request, looped back")
            << icmp6::echoRequestPacket(ourId, ourSeq) << us << V::Unrelated << -1;

        QTest::newRow("no route") << error(1, request(), 0) << router << V::Error << int(ourSeq);
        // Codes 0 and 1 of type 1 are both taken as errors.
        QTest::newRow("administratively prohibited") << error(1, request(), 1) << router << V::Error
                                                     << int(ourSeq);
        QTest::newRow("packet too big") << error(2, request()) << router << V::Error << int(ourSeq);
        QTest::newRow("time exceeded") << error(3, request()) << router << V::Error << int(ourSeq);
        QTest::newRow("parameter problem") << error(4, request()) << router << V::Error << int(ourSeq);
        QTest::newRow("redirect") << error(137, request()) << router << V::Unrelated << -1;
        QTest::newRow("about another address") << error(1, request(elsewhere)) << router << V::Unrelated
                                               << int(ourSeq);
        QTest::newRow("about another identifier") << error(1, request(target, ourId + 1)) << router
                                                  << V::Unrelated << int(ourSeq);
        QTest::newRow("about another sequence") << error(1, request(target, ourId, ourSeq + 1)) << router
                                                << V::Unrelated << int(ourSeq + 1);
        Bytes quotedReply = request();
        // Byte 40 is the quoted ICMPv6 type, just after the 40-byte IPv6 header. Marking it a
        // reply makes the error Unrelated, though rawSequence() still finds our sequence.
        quotedReply[40] = icmp6::echoReply;
        QTest::newRow("quoting a reply") << error(1, quotedReply) << router << V::Unrelated << int(ourSeq);
        // Next header 17 is UDP, so the quote holds no ICMPv6 message and no sequence is found.
        const Bytes udp = ipPacket(us, target, icmp6::echoRequestPacket(ourId, ourSeq), 17);
        QTest::newRow("quoting UDP") << error(1, udp) << router << V::Unrelated << -1;
        Bytes cut = request();
        // 44 bytes ends after the quoted type, code and checksum, before the identifier and the
        // sequence.
        cut.resize(44);
        QTest::newRow("quote cut before the sequence") << error(1, cut) << router << V::Unrelated << -1;
        QTest::newRow("quoting nothing") << error(1, {}) << router << V::Unrelated << -1;
    }
    void raw()
    {
        QFETCH(Bytes, message);
        QFETCH(Address, sender);
        QFETCH(icmp::Verdict, verdict);
        QFETCH(int, sequence);
        // The same row checks both rawVerdict() and rawSequence(), with -1 standing for no
        // sequence found.
        QCOMPARE(icmp6::rawVerdict(message, sender, target, ourId, ourSeq), verdict);
        const std::optional<quint16> found = icmp6::rawSequence(message);
        QCOMPARE(found ? int(*found) : -1, sequence);
    }
};

QTEST_APPLESS_MAIN(ProbeIcmp6Test)
#include "tst_probe_icmp6.moc"
