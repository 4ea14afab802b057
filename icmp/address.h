#pragma once
// IPv4 address text, read with the classic inet_addr rules and written back as
// a dotted quad. Used by every echo means so that all of them send to the same
// destination, and so that a text that is not an address sends nothing.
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

// "a.b.c.d" in decimal.
QString dottedQuad(quint32 address);

// Where a request may go, for every probe: a parsed address other than
// 0.0.0.0. A text that is not an address must not turn into the broadcast
// address, and 0.0.0.0 would be sent to this very host; both give "erreur"
// and send nothing.
std::optional<quint32> destination(QStringView text);

}
