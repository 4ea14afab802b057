#include "icmp/address.h"

#include <QList>
#include <array>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <netioapi.h>
#else
#include <arpa/inet.h>
#include <net/if.h>
#endif

namespace probeaddress {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f';
}

namespace {

int digitValue(QChar c, int base)
{
    // Only ASCII digits and letters count, so other Unicode digits give -1; a letter valid in hex
    // but beyond the base, such as 'a' in base 10, also gives -1.
    const char16_t u = c.unicode();
    int value = -1;
    if (u >= u'0' && u <= u'9')
        value = u - u'0';
    else if (u >= u'a' && u <= u'f')
        value = u - u'a' + 10;
    else if (u >= u'A' && u <= u'F')
        value = u - u'A' + 10;
    return value >= 0 && value < base ? value : -1;
}

// Reads one part at text[pos]; advances pos. Nothing when the part is empty,
// has a digit foreign to its base, or does not fit in 32 bits.
std::optional<quint32> readPart(QStringView text, qsizetype &pos)
{
    // A leading 0 means octal and 0x or 0X hexadecimal; only the hex prefix is skipped, the octal
    // 0 is read as a digit, so "017" reads 0, 1, 7 and gives 15.
    int base = 10;
    if (pos < text.size() && text[pos] == u'0') {
        base = 8;
        if (pos + 1 < text.size() && (text[pos + 1] == u'x' || text[pos + 1] == u'X')) {
            base = 16;
            pos += 2;
        }
    }
    const qsizetype start = pos;
    quint64 value = 0;
    while (pos < text.size()) {
        const QChar c = text[pos];
        const int digit = digitValue(c, base);
        if (digit < 0) {
            // "08" is not octal: a decimal digit out of base makes the text invalid.
            if (c.isDigit() && c.unicode() < 0x80)
                return std::nullopt;
            // Any other character ends the part with pos left on it, for the caller to judge as a
            // dot or trailing text.
            break;
        }
        // Accumulated in 64 bits and checked after every digit, so an overflow cannot wrap:
        // "4294967296" fails at its last digit.
        value = value * quint64(base) + quint64(digit);
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
        ++pos;
    }
    // A lone "0" was read as the octal prefix: it is the value 0. "0x" with no
    // digit after it is not a number.
    if (pos == start && base != 8)
        return std::nullopt;
    return quint32(value);
}

// An IPv6 address as inet_pton reads it, then an optional zone: an
// interface name or number, as "ping" takes it after '%'.
bool isIPv6(QStringView text)
{
    // The zone is everything after the first '%': 1 to 15 ASCII letters, digits, '.', '-' or '_';
    // the address part is checked without it.
    const qsizetype percent = text.indexOf(u'%');
    const QStringView address = percent < 0 ? text : text.left(percent);
    if (percent >= 0) {
        const QStringView zone = text.mid(percent + 1);
        if (zone.isEmpty() || zone.size() > 15)
            return false;
        for (const QChar c : zone)
            if (c.unicode() >= 0x80
                || !(c.isLetterOrNumber() || c == u'.' || c == u'-' || c == u'_'))
                return false;
    }
    if (address.size() > 45)   // INET6_ADDRSTRLEN without its terminator
        return false;
    // Only ASCII reaches inet_pton, so toLatin1 passes the text through unchanged.
    for (const QChar c : address)
        if (c.unicode() >= 0x80)
            return false;
    in6_addr parsed{};
    return inet_pton(AF_INET6, address.toLatin1().constData(), &parsed) == 1;
}

bool isHostName(QStringView text)
{
    // One final dot is dropped before the length check, so "host." and "host" are judged alike; a
    // second dot would leave an empty label.
    if (text.endsWith(u'.'))
        text.chop(1);
    if (text.isEmpty() || text.size() > 253)
        return false;
    bool lastAllDigits = false;
    // lastAllDigits is reset for each label, so it ends up describing only the last one: "a.123"
    // is refused, "123.a" accepted.
    for (const QStringView label : text.split(u'.')) {
        if (label.isEmpty() || label.size() > 63 || label.front() == u'-'
            || label.back() == u'-')
            return false;
        lastAllDigits = true;
        for (const QChar c : label) {
            const char16_t u = c.unicode();
            const bool digit = u >= u'0' && u <= u'9';
            const bool letter = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
            if (!digit && !letter && u != u'-' && u != u'_')
                return false;
            lastAllDigits = lastAllDigits && digit;
        }
    }
    return !lastAllDigits;
}

}

std::optional<quint32> parse(QStringView text)
{
    std::array<quint32, 4> parts{};
    int count = 0;
    qsizetype pos = 0;
    for (;;) {
        // Every part must begin with an ASCII decimal digit, so a sign, a blank or an empty part
        // between dots fails before readPart.
        if (pos >= text.size() || digitValue(text[pos], 10) < 0)
            return std::nullopt;
        const auto part = readPart(text, pos);
        if (!part)
            return std::nullopt;
        parts[count++] = *part;
        if (pos < text.size() && text[pos] == u'.') {
            // A fifth part is refused here, so parts never overruns its four slots.
            if (count == 4)
                return std::nullopt;
            ++pos;
            continue;
        }
        break;
    }
    for (; pos < text.size(); ++pos)
        if (!isBlank(text[pos]))
            return std::nullopt;

    // Every part but the last is one byte; the last fills the rest.
    quint32 address = 0;
    for (int i = 0; i < count - 1; ++i) {
        if (parts[i] > 0xFF)
            return std::nullopt;
        address |= parts[i] << (24 - 8 * i);
    }
    const int lastBits = 32 - 8 * (count - 1);
    const quint32 last = parts[count - 1];
    if (lastBits < 32 && last >= (quint32(1) << lastBits))
        return std::nullopt;
    return address | last;
}

// Exactly four dot-separated parts; the digit loop stops at four so that digits reaching 4 turns
// the part down: "1234.0.0.0" and "0001.2.3.4" fail, and so does "256".
std::optional<quint32> parseDecimal(QStringView text)
{
    quint32 address = 0;
    int parts = 0;
    qsizetype pos = 0;
    while (parts < 4) {
        quint32 part = 0;
        int digits = 0;
        for (; pos < text.size() && digits < 4; ++pos, ++digits) {
            const int digit = digitValue(text[pos], 10);
            if (digit < 0)
                break;
            part = part * 10 + quint32(digit);
        }
        if (digits == 0 || digits > 3 || part > 255)
            return std::nullopt;
        address = address << 8 | part;
        if (++parts < 4) {
            if (pos >= text.size() || text[pos] != u'.')
                return std::nullopt;
            ++pos;
        }
    }
    // Nothing may follow the fourth part, not even a blank.
    if (pos != text.size())
        return std::nullopt;
    return address;
}

// Counts digits per part and resets at each dot; a dot with no digit before it fails, as does a
// digit past maxDigits when it is positive. Three dots and a non-empty last part are needed, so
// "1.2.3." fails; values are not checked here.
bool isDecimalQuad(QStringView text, int maxDigits)
{
    int dots = 0;
    int digits = 0;
    for (const QChar c : text) {
        if (c == u'.') {
            if (digits == 0)
                return false;
            ++dots;
            digits = 0;
        } else if (c < u'0' || c > u'9' || (maxDigits > 0 && digits == maxDigits)) {
            return false;
        } else {
            ++digits;
        }
    }
    return dots == 3 && digits > 0;
}

QString dottedQuad(quint32 address)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xFF)
        .arg((address >> 8) & 0xFF)
        .arg(address & 0xFF);
}

std::optional<quint32> destination(QStringView text)
{
    const std::optional<quint32> parsed = parse(text);
    if (!parsed || *parsed == 0)
        return std::nullopt;
    return parsed;
}

// parse() gets the text as it is, since it allows trailing blanks itself; they are stripped only
// for the IPv6 and name checks. Any ':' commits the text to IPv6, so a text with a colon is never
// a name.
AddressKind kindOf(QStringView text)
{
    if (parse(text))
        return AddressKind::IPv4;
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    if (text.contains(u':'))
        return isIPv6(text) ? AddressKind::IPv6 : AddressKind::Nothing;
    return isHostName(text) ? AddressKind::Name : AddressKind::Nothing;
}

namespace {

// An all-digit zone is the index itself, 0 excluded; otherwise the interface is looked up by name,
// and if_nametoindex gives 0 for an unknown one.
std::optional<std::uint32_t> zoneIndex(QStringView zone)
{
    bool number = false;
    const uint index = zone.toUInt(&number);
    if (number)
        return index == 0 ? std::nullopt : std::optional<std::uint32_t>(index);
    const unsigned int found = if_nametoindex(zone.toLatin1().constData());
    return found == 0 ? std::nullopt : std::optional<std::uint32_t>(found);
}

}

std::optional<echoaddr::Destination> destinationOf(QStringView text)
{
    switch (kindOf(text)) {
    case AddressKind::IPv4:
        if (const std::optional<quint32> address = destination(text))
            return echoaddr::ipv4(*address);
        return std::nullopt;
    case AddressKind::IPv6:
        break;
    case AddressKind::Nothing:
    case AddressKind::Name:
        return std::nullopt;
    }
    // kindOf trimmed its own copy of the view, so the trailing blanks are stripped again before
    // the zone is split off.
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    const qsizetype percent = text.indexOf(u'%');
    std::uint32_t scopeId = 0;
    if (percent >= 0) {
        const std::optional<std::uint32_t> index = zoneIndex(text.mid(percent + 1));
        if (!index)
            return std::nullopt;
        scopeId = *index;
        text = text.left(percent);
    }
    std::uint8_t bytes[16] = {};
    if (inet_pton(AF_INET6, text.toLatin1().constData(), bytes) != 1)
        return std::nullopt;
    const echoaddr::Destination parsed = echoaddr::unmapped(echoaddr::ipv6(bytes, scopeId));
    // When unmapped gives an IPv4 destination it must not be 0, the same rule destination() keeps
    // for IPv4 texts.
    if (parsed.family == echoaddr::Family::IPv4)
        return echoaddr::ipv4Of(parsed) == 0 ? std::nullopt : std::optional(parsed);
    if (echoaddr::refused(parsed))
        return std::nullopt;
    return parsed;
}

QString textOf(const echoaddr::Destination &destination)
{
    if (destination.family == echoaddr::Family::IPv4)
        return dottedQuad(echoaddr::ipv4Of(destination));
    char text[INET6_ADDRSTRLEN] = {};
    inet_ntop(AF_INET6, destination.bytes.data(), text, sizeof text);
    QString written = QString::fromLatin1(text);
    // The scope is written as its index, so a zone typed as a name comes back as a number.
    if (destination.scopeId != 0)
        written += u'%' + QString::number(destination.scopeId);
    return written;
}

}
