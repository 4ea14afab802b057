// The helper's socket filter, run by the kernel itself with no privilege:
// attached to one end of a local datagram socket pair, it judges each crafted
// packet sent from the other end as it judges a whole IPv4 packet reaching
// the raw ICMP socket (or an ICMPv6 message reaching the raw ICMPv6
// socket). Replies pass with our identifier only, errors only when they
// quote an echo request of ours.
#include "icmp/wire/raw_socket.h"
#include "tests/support/icmp6bytes.h"
#include "tests/support/icmpbytes.h"

#include <QtTest>
#include <array>
#include <sys/socket.h>

using namespace icmpbytes;
Q_DECLARE_METATYPE(Bytes)

class RawFilterTest : public QObject {
    Q_OBJECT
private slots:
    void filter_data()
    {
        QTest::addColumn<Bytes>("packet");
        QTest::addColumn<bool>("passes");

        QTest::newRow("our reply") << ipPacket(target, us, reply()) << true;
        QTest::newRow("our reply, IP options") << ipPacket(target, us, reply(), 2) << true;
        QTest::newRow("another identifier's reply") << ipPacket(target, us, reply(ourId + 1)) << false;
        QTest::newRow("our own request, looped back") << request() << false;

        QTest::newRow("unreachable, about us") << ipPacket(router, us, error(3, request())) << true;
        QTest::newRow("source quench, about us") << ipPacket(router, us, error(4, request())) << true;
        QTest::newRow("time exceeded, about us") << ipPacket(router, us, error(11, request())) << true;
        QTest::newRow("parameter problem, about us") << ipPacket(router, us, error(12, request())) << true;
        QTest::newRow("redirect, about us") << ipPacket(router, us, error(5, request())) << false;
        Bytes firstEight = request();
        firstEight.resize(28);
        QTest::newRow("quoting 8 bytes only") << ipPacket(router, us, error(3, firstEight)) << true;
        QTest::newRow("quoting IP options")
            << ipPacket(router, us, error(3, request(target, ourId, ourSeq, 2))) << true;
        QTest::newRow("IP options outside and quoted")
            << ipPacket(router, us, error(11, request(target, ourId, ourSeq, 3)), 1) << true;

        QTest::newRow("about another identifier")
            << ipPacket(router, us, error(3, request(target, ourId + 1))) << false;
        // Read past the quoted header's options, another identifier's
        // request; read as if it had none, a request of ours.
        Bytes lookalike = request(target, ourId + 1, ourSeq, 2);
        lookalike[20] = icmp::echoRequest;
        put16(lookalike, 24, ourId);
        QTest::newRow("quoted options like our header") << ipPacket(router, us, error(3, lookalike)) << false;
        // A port unreachable, as loopback answers UDP to a closed port; its
        // datagram starts with the bytes of our request's header.
        const Bytes udp = ipPacket(us, target, icmp::echoRequestPacket(ourId, ourSeq), 0, 17);
        QTest::newRow("quoting UDP") << ipPacket(target, us, error(3, udp)) << false;
        Bytes quotedReply = request();
        quotedReply[20] = icmp::echoReply;
        QTest::newRow("quoting our reply") << ipPacket(router, us, error(3, quotedReply)) << false;
        Bytes noIdentifier = request();
        noIdentifier.resize(24);
        QTest::newRow("quote cut before the identifier") << ipPacket(router, us, error(3, noIdentifier)) << false;
        QTest::newRow("quoting nothing") << ipPacket(router, us, error(3, {})) << false;
    }
    void filter()
    {
        QFETCH(Bytes, packet);
        QFETCH(bool, passes);
        judge(packet, passes, false);
    }

    void filter6_data()
    {
        namespace v6 = icmp6bytes;
        QTest::addColumn<Bytes>("packet");
        QTest::addColumn<bool>("passes");

        QTest::newRow("our reply") << v6::reply() << true;
        QTest::newRow("another identifier's reply") << v6::reply(ourId + 1) << false;
        QTest::newRow("our own request, looped back") << icmp6::echoRequestPacket(ourId, ourSeq) << false;
        QTest::newRow("unreachable, about us") << v6::error(1, v6::request()) << true;
        QTest::newRow("prohibited, about us") << v6::error(1, v6::request(), 1) << true;
        QTest::newRow("packet too big, about us") << v6::error(2, v6::request()) << true;
        QTest::newRow("time exceeded, about us") << v6::error(3, v6::request()) << true;
        QTest::newRow("parameter problem, about us") << v6::error(4, v6::request()) << true;
        QTest::newRow("redirect, about us") << v6::error(137, v6::request()) << false;
        QTest::newRow("about another identifier") << v6::error(1, v6::request(v6::target, ourId + 1)) << false;
        const Bytes udp = v6::ipPacket(v6::us, v6::target, icmp6::echoRequestPacket(ourId, ourSeq), 17);
        QTest::newRow("quoting UDP") << v6::error(1, udp) << false;
        Bytes quotedReply = v6::request();
        quotedReply[40] = icmp6::echoReply;
        QTest::newRow("quoting our reply") << v6::error(1, quotedReply) << false;
        Bytes noIdentifier = v6::request();
        noIdentifier.resize(44);
        QTest::newRow("quote cut before the identifier") << v6::error(1, noIdentifier) << false;
        QTest::newRow("quoting nothing") << v6::error(1, {}) << false;
    }
    void filter6()
    {
        QFETCH(Bytes, packet);
        QFETCH(bool, passes);
        judge(packet, passes, true);
    }

private:
    static void judge(const Bytes &packet, bool passes, bool v6)
    {
#ifndef __linux__
        QSKIP("the socket filter is Linux's");
#endif
        int pair[2];
        QCOMPARE(::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, pair), 0);
        const socketecho::UniqueFd in(pair[0]);
        const socketecho::UniqueFd out(pair[1]);
        QVERIFY(v6 ? rawecho::keepOnlyIdentifier6(in.get(), ourId) : rawecho::keepOnlyIdentifier(in.get(), ourId));

        // A dropped datagram is still sent; the filter runs within send().
        QCOMPARE(::send(out.get(), packet.data(), packet.size(), 0), ssize_t(packet.size()));
        std::array<quint8, 4096> buffer{};
        const ssize_t got = ::recv(in.get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
        QCOMPARE(got >= 0, passes);
        if (passes)
            QCOMPARE(got, ssize_t(packet.size()));
    }
};

QTEST_APPLESS_MAIN(RawFilterTest)
#include "tst_raw_filter.moc"
