// The probe on Windows: WSAStartup 1.1, IcmpCreateFile, inet_addr,
// IcmpSendEcho, IcmpCloseHandle, WSACleanup, on fresh zero-filled records at
// every call.
#include "icmp/windows_echo.h"

#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>
#include <icmpapi.h>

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

}
