#include "resolve/ares_answer.h"

#include <ares.h>

namespace aresanswer {

Next afterAddresses(int status, bool hasAddress)
{
    switch (status) {
    case ARES_SUCCESS:
        return hasAddress ? Next::Found : Next::AskEachFamily;
    case ARES_ENOTFOUND:
    case ARES_ENODATA:
    case ARES_EBADRESP:
        return Next::AskEachFamily;
    case ARES_ENONAME:
    case ARES_EBADNAME:
        return Next::NoSuchName;
    default:
        return Next::NoAnswer;
    }
}

namespace {

constexpr int headerLength = 12;

bool truncated(const unsigned char *reply, int length)
{
    // The TC bit: the third byte's second lowest.
    return reply && length >= headerLength && (reply[2] & 0x02) != 0;
}

}

Family familyOf(int status, const unsigned char *reply, int length, bool ipv6)
{
    // A truncated reply holds only part of the answer: nothing in it, nor its
    // absence, says anything about the name.
    if (truncated(reply, length))
        return Family::Unknown;
    switch (status) {
    case ARES_ENOTFOUND:
        return Family::NoName;
    case ARES_ENODATA:
        return Family::NoAddress;
    case ARES_SUCCESS:
        break;
    default:
        return Family::Unknown;
    }
    if (!reply || length < headerLength)
        return Family::Unknown;
    // Records were announced: they must read whole.
    int count = 1;
    int parsed = ARES_EBADRESP;
    if (ipv6) {
        ares_addr6ttl addresses[1];
        parsed = ares_parse_aaaa_reply(reply, length, nullptr, addresses, &count);
    } else {
        ares_addrttl addresses[1];
        parsed = ares_parse_a_reply(reply, length, nullptr, addresses, &count);
    }
    if (parsed == ARES_SUCCESS)
        return count > 0 ? Family::Addresses : Family::NoAddress;
    // Only aliases, no address of the family.
    if (parsed == ARES_ENODATA)
        return Family::NoAddress;
    return Family::Unknown;
}

Lookup::Outcome verdict(Family ipv4, Family ipv6)
{
    const auto definite = [](Family family) { return family == Family::NoName || family == Family::NoAddress; };
    return definite(ipv4) && definite(ipv6) ? Lookup::Outcome::NoSuchName : Lookup::Outcome::NoAnswer;
}

}
