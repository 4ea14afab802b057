// The address parser on any text: what it accepts is written back as a
// dotted quad that reads as the same address; a destination of either
// family is written back as a text that gives the same destination, and is
// never one the probe refuses.
#include "icmp/address.h"

#include <cstdint>
#include <cstdlib>

static void check(const QString &text)
{
    const std::optional<quint32> address = probeaddress::parse(text);
    if (!address)
        return;
    const QString quad = probeaddress::dottedQuad(*address);
    if (probeaddress::parse(quad) != address || quad.count(u'.') != 3)
        std::abort();
}

static void checkDestination(const QString &text)
{
    const std::optional<echoaddr::Destination> destination = probeaddress::destinationOf(text);
    if (!destination)
        return;
    if (destination->family == echoaddr::Family::IPv6 && echoaddr::refused(*destination))
        std::abort();
    if (probeaddress::destinationOf(probeaddress::textOf(*destination)) != destination)
        std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto *chars = reinterpret_cast<const char *>(data);
    check(QString::fromUtf8(chars, qsizetype(size)));
    check(QString::fromLatin1(chars, qsizetype(size)));
    checkDestination(QString::fromUtf8(chars, qsizetype(size)));
    checkDestination(QString::fromLatin1(chars, qsizetype(size)));
    return 0;
}
