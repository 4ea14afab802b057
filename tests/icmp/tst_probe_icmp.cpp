// The echo request's bytes, and which received packets answer it: replies
// and ICMP errors crafted byte by byte, as a datagram socket and as a raw
// socket hand them over.
#include "icmp/wire/packet.h"
#include "tests/support/icmpbytes.h"

#include <QtTest>

using namespace icmpbytes;
// These declarations let Bytes and Verdict be QTest column types and QFETCH targets.
Q_DECLARE_METATYPE(Bytes)
Q_DECLARE_METATYPE(icmp::Verdict)

class ProbeIcmpTest : public QObject {
    Q_OBJECT
private slots:
    void checksum_data()
    {
        QTest::addColumn<Bytes>("bytes");
        QTest::addColumn<int>("expected");
        // RFC 1071's worked example: the sum is 0xDDF2.
        QTest::newRow("rfc 1071") << Bytes{0x00, 0x01, 0xF2, 0x03, 0xF4, 0xF5, 0xF6, 0xF7} << 0x220D;
        // An odd last byte is padded with zero as the high half of a word: 0x0102 + 0x0300 =
        // 0x0402, and the checksum is its complement.
        QTest::newRow("odd length") << Bytes{0x01, 0x02, 0x03} << int(quint16(~0x0402));
        // 0xFFFF + 0x0001 = 0x10000. The carry folds back in, giving 0x0001, whose complement is
        // 0xFFFE.
        QTest::newRow("carry folds") << Bytes{0xFF, 0xFF, 0x00, 0x01} << 0xFFFE;
        // No bytes sum to 0, whose complement is 0xFFFF.
        QTest::newRow("empty") << Bytes{} << 0xFFFF;
    }
    void checksum()
    {
        QFETCH(Bytes, bytes);
        QFETCH(int, expected);
        QCOMPARE(int(icmp::checksum(bytes)), expected);
    }

    void echoRequest()
    {
        // The request is an 8-byte header (type 8, code 0, checksum, then identifier and sequence,
        // high byte first) followed by data(). The total of 40 bytes means data() is 32 bytes.
        const Bytes packet = icmp::echoRequestPacket(0xA1B2, 0xC3D4);
        QCOMPARE(packet.size(), std::size_t(40));
        QCOMPARE(packet[0], quint8(8));
        QCOMPARE(packet[1], quint8(0));
        QCOMPARE(packet[4], quint8(0xA1));
        QCOMPARE(packet[5], quint8(0xB2));
        QCOMPARE(packet[6], quint8(0xC3));
        QCOMPARE(packet[7], quint8(0xD4));
        QCOMPARE(Bytes(packet.begin() + 8, packet.end()), data());
        // A packet with its checksum in place sums to zero.
        QCOMPARE(icmp::checksum(packet), quint16(0));
    }

    // A datagram socket hands over the ICMP message without its IP header, and the sender comes
    // separately. datagramVerdict is given no identifier, so only the sender, type, sequence and
    // data decide.
    void datagramReply_data()
    {
        QTest::addColumn<Bytes>("received");
        QTest::addColumn<quint32>("sender");
        QTest::addColumn<icmp::Verdict>("verdict");
        QTest::newRow("the reply") << reply() << target << icmp::Verdict::Reply;
        QTest::newRow("from another address") << reply() << elsewhere << icmp::Verdict::Unrelated;
        QTest::newRow("another sequence") << reply(ourId, ourSeq + 1) << target << icmp::Verdict::Unrelated;
        // Type 8 is a request, not a reply, even with our sequence and data.
        QTest::newRow("a request") << message(8, 0, ourId, ourSeq, data()) << target << icmp::Verdict::Unrelated;
        Bytes cut = reply();
        // 7 bytes is one short of the 8-byte ICMP header.
        cut.resize(7);
        QTest::newRow("cut short") << cut << target << icmp::Verdict::Unrelated;
        QTest::newRow("header only") << message(0, 0, ourId, ourSeq, {}) << target << icmp::Verdict::Unrelated;
        Bytes wrongByte = data();
        wrongByte[5] = 'B';
        // The data must match data() exactly. One changed byte is enough to refuse the reply.
        QTest::newRow("wrong data byte") << message(0, 0, ourId, ourSeq, wrongByte) << target << icmp::Verdict::Unrelated;
        Bytes longer = data();
        longer.push_back('A');
        // Extra data is refused as well as changed data.
        QTest::newRow("data too long") << message(0, 0, ourId, ourSeq, longer) << target << icmp::Verdict::Unrelated;
    }
    void datagramReply()
    {
        QFETCH(Bytes, received);
        QFETCH(quint32, sender);
        QFETCH(icmp::Verdict, verdict);
        QCOMPARE(icmp::datagramVerdict(received, sender, target, ourSeq), verdict);
    }

    // Types 3, 4, 11 and 12 count as errors about our request when they quote it. A redirect (type
    // 5) does not.
    void datagramError_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<Bytes>("quoted");
        QTest::addColumn<icmp::Verdict>("verdict");
        const Bytes ours = icmp::echoRequestPacket(ourId, ourSeq);
        QTest::newRow("unreachable") << 3 << ours << icmp::Verdict::Error;
        QTest::newRow("source quench") << 4 << ours << icmp::Verdict::Error;
        QTest::newRow("time exceeded") << 11 << ours << icmp::Verdict::Error;
        QTest::newRow("parameter problem") << 12 << ours << icmp::Verdict::Error;
        QTest::newRow("redirect") << 5 << ours << icmp::Verdict::Unrelated;
        // The quoted request has the previous sequence number, so the error is not about the
        // request now waiting.
        QTest::newRow("another request")
            << 3 << icmp::echoRequestPacket(ourId, ourSeq - 1) << icmp::Verdict::Unrelated;
        // On the datagram path, an error with an empty quote is still taken as an Error.
        QTest::newRow("nothing quoted") << 3 << Bytes{} << icmp::Verdict::Error;
    }
    void datagramError()
    {
        QFETCH(int, type);
        QFETCH(Bytes, quoted);
        QFETCH(icmp::Verdict, verdict);
        QCOMPARE(icmp::datagramErrorVerdict(quint8(type), quoted, ourSeq), verdict);
    }

    // A raw socket hands over the whole IPv4 packet, header included. rawVerdict also checks the
    // identifier and the checksum.
    void raw_data()
    {
        QTest::addColumn<Bytes>("packet");
        QTest::addColumn<icmp::Verdict>("verdict");
        using V = icmp::Verdict;

        QTest::newRow("the reply") << ipPacket(target, us, reply()) << V::Reply;
        // IP options lengthen the header, so the ICMP message must be found through the header
        // length.
        QTest::newRow("with IP options") << ipPacket(target, us, reply(), 2) << V::Reply;
        Bytes padded = ipPacket(target, us, reply());
        padded.insert(padded.end(), {0, 0, 0, 0, 0, 0});
        // Bytes after the IP total length are ignored.
        QTest::newRow("padded after the IP length") << padded << V::Reply;

        QTest::newRow("from another address") << ipPacket(elsewhere, us, reply()) << V::Unrelated;
        QTest::newRow("another identifier") << ipPacket(target, us, reply(ourId + 1)) << V::Unrelated;
        QTest::newRow("another sequence") << ipPacket(target, us, reply(ourId, ourSeq + 1)) << V::Unrelated;
        Bytes broken = reply();
        broken[2] ^= 0x5A;
        QTest::newRow("bad checksum") << ipPacket(target, us, broken) << V::Unrelated;
        Bytes changed = reply();
        changed.back() = 'B';
        // Changing a data byte after the checksum was computed makes the checksum wrong.
        QTest::newRow("data changed after the checksum") << ipPacket(target, us, changed) << V::Unrelated;
        Bytes wrongByte = data();
        wrongByte[0] = 'B';
        QTest::newRow("wrong data byte, checksum right")
            << ipPacket(target, us, message(0, 0, ourId, ourSeq, wrongByte)) << V::Unrelated;
        QTest::newRow("no data, checksum right")
            << ipPacket(target, us, message(0, 0, ourId, ourSeq, {})) << V::Unrelated;
        // Our own type 8 request, seen on a raw socket, must not count as its reply.
        QTest::newRow("our own request, looped back") << request(target) << V::Unrelated;
        // Protocol 17 is UDP, so the packet carries no ICMP message.
        QTest::newRow("not ICMP") << ipPacket(target, us, reply(), 0, 17) << V::Unrelated;
        Bytes v6 = ipPacket(target, us, reply());
        // A first byte of 0x65 sets version 6 with a header length of 5 words.
        v6[0] = 0x65;
        QTest::newRow("not IPv4") << v6 << V::Unrelated;
        // 19 bytes is one short of the 20-byte minimum IPv4 header.
        QTest::newRow("IP header cut short") << Bytes(19, 0x45) << V::Unrelated;
        Bytes cut = ipPacket(target, us, reply());
        // 27 bytes is 20 of IP header plus 7 of ICMP, one short of the 8-byte ICMP header.
        cut.resize(27);
        QTest::newRow("ICMP header cut short") << cut << V::Unrelated;

        // An error may come from a router rather than the target. What counts is the quoted
        // request.
        QTest::newRow("unreachable, about us") << ipPacket(router, us, error(3, request())) << V::Error;
        QTest::newRow("time exceeded, about us") << ipPacket(router, us, error(11, request())) << V::Error;
        QTest::newRow("parameter problem, about us") << ipPacket(router, us, error(12, request())) << V::Error;
        QTest::newRow("source quench, about us") << ipPacket(router, us, error(4, request())) << V::Error;
        QTest::newRow("error quoting IP options")
            << ipPacket(router, us, error(3, request(target, ourId, ourSeq, 2)), 1) << V::Error;
        Bytes firstEight = request();
        firstEight.resize(28);
        // 28 bytes is the quoted 20-byte IP header plus the first 8 ICMP bytes. That is enough to
        // hold the identifier and sequence.
        QTest::newRow("error quoting 8 bytes only") << ipPacket(target, us, error(3, firstEight)) << V::Error;
        QTest::newRow("redirect, about us") << ipPacket(router, us, error(5, request())) << V::Unrelated;
        QTest::newRow("error about another address")
            << ipPacket(target, us, error(3, request(elsewhere))) << V::Unrelated;
        QTest::newRow("error about another identifier")
            << ipPacket(target, us, error(3, request(target, ourId + 1))) << V::Unrelated;
        QTest::newRow("error about another sequence")
            << ipPacket(target, us, error(3, request(target, ourId, ourSeq + 1))) << V::Unrelated;
        Bytes headerOnly = request();
        headerOnly.resize(20);
        // The quote ends after the IP header, so there is no identifier or sequence to match.
        QTest::newRow("error quoting no ICMP header") << ipPacket(target, us, error(3, headerOnly)) << V::Unrelated;
        Bytes badError = error(3, request());
        badError[2] ^= 0x01;
        // The error's own checksum is checked too.
        QTest::newRow("error with a bad checksum") << ipPacket(target, us, badError) << V::Unrelated;
        Bytes quotedReply = request();
        // Byte 20 of the quote is the quoted ICMP type. Type 0 is an echo reply, not our request.
        quotedReply[20] = 0;
        QTest::newRow("error quoting a reply") << ipPacket(target, us, error(3, quotedReply)) << V::Unrelated;
        // The header our request would have, behind another protocol's IP header.
        const Bytes notIcmp = ipPacket(us, target, icmp::echoRequestPacket(ourId, ourSeq), 0, 17);
        QTest::newRow("error quoting UDP") << ipPacket(target, us, error(3, notIcmp)) << V::Unrelated;
    }
    void raw()
    {
        QFETCH(Bytes, packet);
        QFETCH(icmp::Verdict, verdict);
        QCOMPARE(icmp::rawVerdict(packet, target, ourId, ourSeq), verdict);
    }
};

QTEST_APPLESS_MAIN(ProbeIcmpTest)
#include "tst_probe_icmp.moc"
