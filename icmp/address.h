#pragma once
// Address texts: IPv4 read with the classic inet_addr rules and written back
// as a dotted quad, IPv6 as inet_pton reads it with an optional zone. Used by
// every echo means so that all of them send to the same destination, and so
// that a text that is not an address sends nothing.
#include "icmp/wire/destination.h"

#include <QString>
#include <QStringView>
#include <optional>

namespace probeaddress {

// The address in host byte order, or nothing when the text is not an IPv4
// address. Accepts what inet_addr accepts: one to four parts separated by
// dots, each decimal, octal (leading 0) or hexadecimal (leading 0x); the last
// part fills the bytes that remain ("10.1" is 10.0.0.1). Trailing blanks are
// allowed; anything else after the address is not (inet_addr would ignore it,
// and "10.0.0.1 x" is far more likely a typo than an address).
std::optional<quint32> parse(QStringView text);

// Four decimal parts of 1 to 3 digits, each a byte, leading zeros read as
// decimal: "192.168.001.010" is 192.168.1.10. Spreadsheets pad addresses so;
// the import reads its addresses, ranges and subnets with this and writes
// the dotted quad, so that ips.txt (read by parse() above, with the inet_addr
// rules the probes of every system share, under which "010" is octal 8)
// gets the machine meant. Nothing else is accepted, blanks neither.
std::optional<quint32> parseDecimal(QStringView text);

// Four dot-separated parts of ASCII decimal digits and nothing else, each at
// most `maxDigits` long when given: a dotted quad as people and spreadsheets
// write it. The import takes such a text as parseDecimal() reads it, or not
// at all ("10.0.0.300" is a typo, not an address the inet_addr rules would
// wrap around).
bool isDecimalQuad(QStringView text, int maxDigits = 0);

// The blanks parse() allows after an address: those of C's isspace.
bool isBlank(QChar c);

// What the address field of a machine names. The text is kept as typed
// everywhere; this only says how it is reached.
enum class AddressKind {
    Nothing,   // neither an address nor a name: "erreur", nothing sent
    IPv4,      // one of the inet_addr forms above
    IPv6,      // an IPv6 address, with a zone after '%' for a link-local one
    Name,      // a host name, to be looked up
};
// Trailing blanks are allowed, as for IPv4. A name is ASCII letters, digits,
// '-' and '_' in dot-separated labels of 1 to 63 characters (253 in all, one
// final dot allowed), no label starting or ending with '-', and its last
// label not all digits: "300.1.1.1" is a mistyped address, not a name.
AddressKind kindOf(QStringView text);

// "a.b.c.d" in decimal.
QString dottedQuad(quint32 address);

// Where a request may go, for every probe: a parsed address other than
// 0.0.0.0. A text that is not an address must not turn into the broadcast
// address, and 0.0.0.0 would be sent to this very host; both give "erreur"
// and send nothing.
std::optional<quint32> destination(QStringView text);

// Where a request for the text goes, for every probe and every means: an
// IPv4 address as destination() takes it, or an IPv6 address other than
// "::" and multicast (ff00::/8). An IPv4-mapped address ("::ffff:a.b.c.d")
// is the IPv4 address it stands for. A zone is an interface name, looked up
// here, or its index; an unknown interface sends nothing. A name, or
// anything else, gives nothing: "erreur" with nothing sent.
std::optional<echoaddr::Destination> destinationOf(QStringView text);

// The address as a text: a dotted quad, or the IPv6 form of inet_ntop,
// followed by "%" and the interface index of a scoped address.
QString textOf(const echoaddr::Destination &destination);

}
