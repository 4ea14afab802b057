// The probe on Windows: WSAStartup 1.1, IcmpCreateFile, inet_addr,
// IcmpSendEcho, IcmpCloseHandle, WSACleanup, on fresh zero-filled records at
// every call; for IPv6, Icmp6CreateFile and Icmp6SendEcho2 alike.
#include "icmp/windows_echo.h"

#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>
#include <icmpapi.h>
#include <ws2tcpip.h>

#include <cstddef>
#include <cstring>

namespace winprobe {

namespace {

constexpr WORD socketsVersion = MAKEWORD(1, 1);
constexpr int dataSize = 32;
constexpr char dataByte = 'A';
constexpr UCHAR timeToLive = 255;
constexpr DWORD replyAreaSize = 163;
constexpr DWORD timeoutMs = 2000;
// The request options area: the platform's IP_OPTION_INFORMATION followed by
// 128 bytes that stay zero.
constexpr std::size_t optionsAreaSize = 136;
static_assert(sizeof(IP_OPTION_INFORMATION) <= optionsAreaSize);
static_assert(sizeof(ICMP_ECHO_REPLY) + dataSize <= replyAreaSize);
// The ICMPv6 reply record as the system lays it out (ICMPV6_ECHO_REPLY,
// which the cross compiler's headers lack; their IPV6_ADDRESS_EX is not
// packed as the system's is).
#pragma pack(push, 1)
struct Ipv6AddressEx {
    USHORT port;
    ULONG flowInfo;
    USHORT address[8];
    ULONG scopeId;
};
#pragma pack(pop)
struct Icmp6EchoReply {
    Ipv6AddressEx address;
    ULONG status;
    unsigned int roundTripTime;
};
static_assert(sizeof(Ipv6AddressEx) == 26);
static_assert(offsetof(Icmp6EchoReply, status) == 28);
// The reply record, the data, 8 bytes for an ICMP error and the I/O status
// block (16 bytes), as the library asks.
constexpr DWORD reply6AreaSize = 128;
static_assert(sizeof(Icmp6EchoReply) + dataSize + 8 + 16 <= reply6AreaSize);

}

EchoResult ping_ip(const char *address)
{
    WSADATA wsaData;
    std::memset(&wsaData, 0, sizeof wsaData);
    // Its result is not needed: inet_addr and the ICMP library work without it.
    WSAStartup(socketsVersion, &wsaData);

    const HANDLE handle = IcmpCreateFile();
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        WSACleanup();
        return EchoResult::NoHandle;
    }

    alignas(IP_OPTION_INFORMATION) unsigned char options[optionsAreaSize];
    alignas(ICMP_ECHO_REPLY) unsigned char reply[replyAreaSize];
    std::memset(options, 0, sizeof options);
    std::memset(reply, 0, sizeof reply);
    auto *requestOptions = reinterpret_cast<IP_OPTION_INFORMATION *>(options);
    requestOptions->Ttl = timeToLive;

    char data[dataSize];
    std::memset(data, dataByte, sizeof data);

    EchoResult result = EchoResult::Erreur;
    // INADDR_NONE: the text is not an address. Sending to 255.255.255.255
    // instead would let any machine of the network answer for a typo.
    const unsigned long destination = inet_addr(address);
    if (destination != INADDR_NONE) {
        const DWORD replies = IcmpSendEcho(handle, destination, data, WORD(dataSize),
                                           requestOptions, reply, replyAreaSize, timeoutMs);
        // An untouched (zero) reply area never counts: only a stored reply does.
        const auto *first = reinterpret_cast<const ICMP_ECHO_REPLY *>(reply);
        if (replies > 0 && first->Status == IP_SUCCESS)
            result = EchoResult::Ok;
    }

    IcmpCloseHandle(handle);
    WSACleanup();
    return result;
}

EchoResult ping_ip6(const unsigned char (&address)[16], unsigned long scopeId)
{
    WSADATA wsaData;
    std::memset(&wsaData, 0, sizeof wsaData);
    WSAStartup(socketsVersion, &wsaData);

    const HANDLE handle = Icmp6CreateFile();
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        WSACleanup();
        return EchoResult::NoHandle;
    }

    sockaddr_in6 source;
    sockaddr_in6 destination;
    std::memset(&source, 0, sizeof source);
    std::memset(&destination, 0, sizeof destination);
    source.sin6_family = AF_INET6;   // any address: the system picks
    destination.sin6_family = AF_INET6;
    std::memcpy(&destination.sin6_addr, address, sizeof address);
    destination.sin6_scope_id = scopeId;

    IP_OPTION_INFORMATION requestOptions;
    std::memset(&requestOptions, 0, sizeof requestOptions);
    requestOptions.Ttl = timeToLive;
    alignas(Icmp6EchoReply) unsigned char reply[reply6AreaSize];
    std::memset(reply, 0, sizeof reply);
    char data[dataSize];
    std::memset(data, dataByte, sizeof data);

    const DWORD replies =
        Icmp6SendEcho2(handle, nullptr, nullptr, nullptr, &source, &destination, data, WORD(dataSize),
                       &requestOptions, reply, reply6AreaSize, timeoutMs);
    // Only a stored reply with status 0 counts; errors (unreachable, time
    // exceeded, packet too big) come back as other statuses.
    const auto *first = reinterpret_cast<const Icmp6EchoReply *>(reply);
    const EchoResult result =
        replies > 0 && first->status == IP_SUCCESS ? EchoResult::Ok : EchoResult::Erreur;

    IcmpCloseHandle(handle);
    WSACleanup();
    return result;
}

}
