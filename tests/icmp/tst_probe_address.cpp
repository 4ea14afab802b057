// Address texts as the probe reads them: the inet_addr forms, and everything
// that is not an address (which the probe must not send anywhere).
#include "icmp/address.h"

#include <QtTest>
#include <arpa/inet.h>

// Data-driven Qt tests for the probeaddress readers. Each slot ending in _data fills a table, and
// its partner slot runs once per row and reads the columns by name with QFETCH.
class ProbeAddressTest : public QObject {
    Q_OBJECT
private slots:
    void parse_data()
    {
        // The columns named here are also what destination() and agreesWithTheCLibrary() fetch,
        // since both reuse this table.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");   // dotted quad, or empty: not an address

        QTest::newRow("dotted quad") << "192.168.0.1" << "192.168.0.1";
        QTest::newRow("zero") << "0.0.0.0" << "0.0.0.0";
        QTest::newRow("broadcast") << "255.255.255.255" << "255.255.255.255";
        // With three parts, the last part fills the low 16 bits: 258 is 0x0102, so it gives the
        // bytes 1 and 2 after 10.1.
        QTest::newRow("three parts") << "10.1.258" << "10.1.1.2";
        // With two parts, the last part fills the low 24 bits, so 1 becomes 0.0.1 after the 10.
        QTest::newRow("two parts") << "10.1" << "10.0.0.1";
        // A single part is the whole 32-bit value: 3232235521 is 0xC0A80001, which is 192.168.0.1.
        QTest::newRow("one part") << "3232235521" << "192.168.0.1";
        // A leading zero makes a part octal: 010 is 8 and 012 is 10.
        QTest::newRow("octal") << "010.0.0.012" << "8.0.0.10";
        QTest::newRow("hexadecimal") << "0xC0.0xa8.0.0X1" << "192.168.0.1";
        QTest::newRow("hex whole") << "0xc0a80001" << "192.168.0.1";
        // The forms 00 and 000 are octal zeros, still 0, and are not refused as empty octal
        // numbers.
        QTest::newRow("lone zeros") << "0.00.000.0" << "0.0.0.0";
        // Blanks are allowed after the address only. The rows for a leading blank and for junk
        // after a blank below are refused.
        QTest::newRow("trailing blanks") << "10.0.0.1 \t" << "10.0.0.1";
        // In the two-part form, 16777215 (0xFFFFFF) is the largest value the 24-bit last part
        // holds. The row for 1.16777216 below is one past it.
        QTest::newRow("largest last part") << "1.16777215" << "1.255.255.255";

        // From here on, every row has an empty expected value: parse() must return nothing.
        QTest::newRow("empty") << "" << "";
        QTest::newRow("blank") << " " << "";
        QTest::newRow("letters") << "serveur" << "";
        QTest::newRow("leading blank") << " 10.0.0.1" << "";
        QTest::newRow("junk after") << "10.0.0.1x" << "";
        QTest::newRow("junk after blank") << "10.0.0.1 2" << "";
        QTest::newRow("five parts") << "1.2.3.4.5" << "";
        QTest::newRow("trailing dot") << "1.2.3.4." << "";
        QTest::newRow("empty part") << "1..3.4" << "";
        QTest::newRow("leading dot") << ".1.2.3" << "";
        QTest::newRow("byte too big") << "256.0.0.1" << "";
        QTest::newRow("last too big (4 parts)") << "1.2.3.256" << "";
        QTest::newRow("last too big (2 parts)") << "1.16777216" << "";
        // 4294967296 is 2^32, one past the largest 32-bit value. The next row goes far beyond it,
        // and the result must still be a refusal rather than some wrapped-around address.
        QTest::newRow("over 32 bits") << "4294967296" << "";
        QTest::newRow("far over 32 bits") << "99999999999999999999" << "";
        // 8 is no octal digit, so a part with a leading zero and an 8 is refused, not read as
        // decimal.
        QTest::newRow("bad octal digit") << "08.0.0.1" << "";
        QTest::newRow("hex without digits") << "0x" << "";
        QTest::newRow("hex bad digit") << "0xg.0.0.1" << "";
        QTest::newRow("sign") << "+1.2.3.4" << "";
        QTest::newRow("negative") << "-1" << "";
        // These digits are not ASCII, so the part is refused even though Unicode counts them as
        // digits.
        QTest::newRow("non-ASCII digits") << "١٢٣.0.0.1" << "";
        QTest::newRow("non-ASCII after") << "10.0.0.1é" << "";
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // parse() returns an optional value. It is mapped to its dotted quad, or to an empty
        // QString when there is none, so one text column covers both accepted and refused rows.
        const std::optional<quint32> parsed = probeaddress::parse(text);
        QCOMPARE(parsed ? probeaddress::dottedQuad(*parsed) : QString(), expected);
    }

    // Where a request may go, for every probe (the Windows one too): any
    // address parsed, except 0.0.0.0 in any of its spellings.
    // The import's reading of a dotted quad: decimal parts, zero-padded or
    // not, each a byte, and nothing else.
    void parseDecimal_data()
    {
        // Here, unlike parse(), every part is decimal. A leading zero does not make a part octal.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");   // dotted quad, or empty: refused
        QTest::newRow("plain") << "192.168.1.10" << "192.168.1.10";
        // 010 reads as 10 here, where parse() would read it as octal 8.
        QTest::newRow("zero-padded") << "192.168.001.010" << "192.168.1.10";
        // parse() refuses 008 and 009 as bad octal. The decimal reader takes them as 8 and 9.
        QTest::newRow("008 and 009") << "010.008.009.000" << "10.8.9.0";
        QTest::newRow("extremes") << "000.255.0.255" << "0.255.0.255";
        // Four digits are refused even though 0010 would fit in a byte.
        QTest::newRow("four digits") << "192.168.1.0010" << "";
        QTest::newRow("past a byte") << "192.168.1.256" << "";
        // Exactly four parts are needed. The short forms that parse() accepts are refused here.
        QTest::newRow("three parts") << "10.0.1" << "";
        QTest::newRow("five parts") << "1.2.3.4.5" << "";
        QTest::newRow("empty part") << "1..3.4" << "";
        QTest::newRow("trailing dot") << "1.2.3.4." << "";
        QTest::newRow("hexadecimal") << "0x1.2.3.4" << "";
        // A trailing blank is refused here, though parse() allows one.
        QTest::newRow("blank after") << "1.2.3.4 " << "";
        QTest::newRow("sign") << "+1.2.3.4" << "";
        QTest::newRow("non-ASCII digits") << "١.2.3.4" << "";
        QTest::newRow("empty") << "" << "";
    }
    void parseDecimal()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const std::optional<quint32> parsed = probeaddress::parseDecimal(text);
        QCOMPARE(parsed ? probeaddress::dottedQuad(*parsed) : QString(), expected);
    }

    // destination() is run over parse()'s whole table. Its expected value is worked out from the
    // same column in destination().
    void destination_data() { parse_data(); }
    void destination()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const std::optional<quint32> destination = probeaddress::destination(text);
        QCOMPARE(destination ? probeaddress::dottedQuad(*destination) : QString(),
                 expected == u"0.0.0.0" ? QString() : expected);
    }

    // Every address the parser accepts is one the C library reads the same
    // way (the C library also takes junk after a blank, which we refuse).
    void agreesWithTheCLibrary_data() { parse_data(); }
    // Rows that parse() refuses are skipped. For each accepted row, inet_aton must also succeed
    // and yield the same 32-bit value.
    void agreesWithTheCLibrary()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        if (expected.isEmpty())
            return;
        in_addr address{};
        // inet_aton returns nonzero on success. Every accepted row is plain ASCII text, so
        // toLatin1 keeps it unchanged.
        QVERIFY(inet_aton(text.toLatin1().constData(), &address) != 0);
        // The dereference relies on the row having an expected address, which was checked above.
        // ntohl turns s_addr from network order into host order, the order parse() returns.
        QCOMPARE(*probeaddress::parse(text), ntohl(address.s_addr));
    }

    // What the address field names: an address of either family, a host
    // name to look up, or nothing that can be reached.
    void kindOf_data()
    {
        using K = probeaddress::AddressKind;
        QTest::addColumn<QString>("text");
        QTest::addColumn<K>("kind");

        QTest::newRow("dotted quad") << "192.168.0.1" << K::IPv4;
        // Short IPv4 forms count as IPv4 here, as they do for parse().
        QTest::newRow("short IPv4 form") << "10.1" << K::IPv4;
        QTest::newRow("one-part IPv4") << "3232235521" << K::IPv4;
        QTest::newRow("IPv6") << "2001:db8::5" << K::IPv6;
        QTest::newRow("IPv6 loopback") << "::1" << K::IPv6;
        QTest::newRow("IPv6 unspecified") << "::" << K::IPv6;
        QTest::newRow("IPv6 with IPv4 tail") << "::ffff:192.0.2.1" << K::IPv6;
        // A zone after % may be a name or a number. Whether it names a real interface is not
        // checked here; the unknown-zone row of destinationOf_data tests that.
        QTest::newRow("link-local, zone name") << "fe80::1%eth0" << K::IPv6;
        QTest::newRow("link-local, zone number") << "fe80::1%2" << K::IPv6;
        // A trailing blank is allowed after an IPv6 address too, as after an IPv4 one.
        QTest::newRow("IPv6, trailing blank") << "::1 " << K::IPv6;
        QTest::newRow("single label") << "serveur" << K::Name;
        QTest::newRow("dotted name") << "imprimante.lan" << K::Name;
        QTest::newRow("final dot") << "imprimante.lan." << K::Name;
        // The last label holds a letter, so the text is a name and not a malformed IPv4 address.
        // Contrast the all-digit last label row below, which is Nothing.
        QTest::newRow("digits then letters") << "10.0.0.x" << K::Name;
        QTest::newRow("hyphen and underscore") << "poste-12_b.test" << K::Name;
        // A 63-character label is accepted. The 64-character row below is refused.
        QTest::newRow("63-character label") << QString(63, u'a') + ".test" << K::Name;

        QTest::newRow("empty") << "" << K::Nothing;
        QTest::newRow("blank") << " " << K::Nothing;
        QTest::newRow("inner blank") << "abc def" << K::Nothing;
        QTest::newRow("byte too big") << "300.1.1.1" << K::Nothing;
        // A name whose last label is all digits is Nothing, not Name.
        QTest::newRow("all-digit last label") << "serveur.12" << K::Nothing;
        QTest::newRow("empty label") << "a..b" << K::Nothing;
        QTest::newRow("leading hyphen") << "-a.test" << K::Nothing;
        QTest::newRow("trailing hyphen") << "a-.test" << K::Nothing;
        QTest::newRow("64-character label") << QString(64, u'a') + ".test" << K::Nothing;
        QTest::newRow("254 characters") << QString(125, u'a') + "." + QString(128, u'b') << K::Nothing;
        // A non-ASCII letter makes the text Nothing rather than a name.
        QTest::newRow("accented name") << "imprimante-étage.lan" << K::Nothing;
        QTest::newRow("bad IPv6") << "2001:db8:::5" << K::Nothing;
        QTest::newRow("IPv6, empty zone") << "fe80::1%" << K::Nothing;
        QTest::newRow("IPv6, blank in zone") << "fe80::1%et h0" << K::Nothing;
        // Brackets around an IPv6 address are not accepted.
        QTest::newRow("IPv6 in brackets") << "[::1]" << K::Nothing;
        QTest::newRow("host and port") << "serveur:80" << K::Nothing;
        QTest::newRow("leading blank") << " serveur" << K::Nothing;
    }
    void kindOf()
    {
        QFETCH(QString, text);
        QFETCH(probeaddress::AddressKind, kind);
        QCOMPARE(probeaddress::kindOf(text), kind);
    }

    // Where a request for a text goes, for every means: the family, the
    // address as written back, and the zone as an interface index; or
    // nothing, and nothing is sent.
    void destinationOf_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");   // textOf the destination, or empty
        // Compared with int(destination->family), so the family values compare equal to 4 and 6.
        QTest::addColumn<int>("family");         // 4 or 6; 0 for nothing

        QTest::newRow("IPv4") << "192.0.2.1" << "192.0.2.1" << 4;
        // The short form is written back in full: 10.1 becomes 10.0.0.1.
        QTest::newRow("short IPv4 form") << "10.1" << "10.0.0.1" << 4;
        QTest::newRow("IPv6") << "2001:db8::5" << "2001:db8::5" << 6;
        // A long-form IPv6 address is written back compressed and in lowercase.
        QTest::newRow("IPv6, long form") << "2001:0DB8:0000:0000:0000:0000:0000:0005" << "2001:db8::5" << 6;
        QTest::newRow("IPv6 loopback") << "::1" << "::1" << 6;
        QTest::newRow("IPv6, trailing blank") << "2001:db8::5 \t" << "2001:db8::5" << 6;
        QTest::newRow("zone as index") << "fe80::1%1" << "fe80::1%1" << 6;
        // The zone name lo must resolve on the test machine to interface index 1. It is written
        // back as that index.
        QTest::newRow("zone as name") << "fe80::1%lo" << "fe80::1%1" << 6;
        QTest::newRow("IPv4-mapped goes as IPv4") << "::ffff:192.0.2.7" << "192.0.2.7" << 4;
        QTest::newRow("IPv4-mapped, hex form") << "::ffff:c000:207" << "192.0.2.7" << 4;
        // Without the ffff word, the embedded IPv4 form stays an IPv6 destination.
        QTest::newRow("IPv4-compatible stays IPv6") << "::192.0.2.7" << "::192.0.2.7" << 6;

        // The unspecified address is refused in each family and spelling, including the
        // IPv4-mapped zero.
        QTest::newRow("IPv4 zero") << "0.0.0.0" << "" << 0;
        QTest::newRow("IPv4-mapped zero") << "::ffff:0.0.0.0" << "" << 0;
        QTest::newRow("unspecified") << "::" << "" << 0;
        QTest::newRow("unspecified, long form") << "0:0:0:0:0:0:0:0" << "" << 0;
        // Multicast destinations are refused, whatever their scope.
        QTest::newRow("all nodes") << "ff02::1" << "" << 0;
        QTest::newRow("multicast, global") << "ff0e::101" << "" << 0;
        // A zone name that resolves to no interface gives nothing.
        QTest::newRow("unknown zone") << "fe80::1%sentello-none" << "" << 0;
        // A zone index of 0 is refused.
        QTest::newRow("zone zero") << "fe80::1%0" << "" << 0;
        QTest::newRow("name") << "serveur.test" << "" << 0;
        QTest::newRow("nothing") << "abc def" << "" << 0;
        QTest::newRow("bad IPv6") << "2001:db8:::5" << "" << 0;
    }
    void destinationOf()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QFETCH(int, family);
        // For IPv6 results, the test also checks that echoaddr::refused() does not reject the
        // destination that destinationOf() produced.
        const std::optional<echoaddr::Destination> destination = probeaddress::destinationOf(text);
        QCOMPARE(destination ? probeaddress::textOf(*destination) : QString(), expected);
        QCOMPARE(destination ? int(destination->family) : 0, family);
        if (destination && family == 6)
            QVERIFY(!echoaddr::refused(*destination));
    }
};

QTEST_APPLESS_MAIN(ProbeAddressTest)
#include "tst_probe_address.moc"
