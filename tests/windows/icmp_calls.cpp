/*
 * Intercepts the probe's ICMP library calls, prints one line per call and passes each call on to
 * the real function. The linker's `--wrap` sends the probe's calls to the `__wrap_` functions, and
 * `__real_` names the library's own function. Create calls record the returned handle in `opened`,
 * so send and close lines can report whether they used it. The settings given to `change()` apply
 * to every later call: refuse the IPv4 handle, or rewrite the first reply's status. Each wrapper
 * saves the thread's last error after the real call and restores it before returning.
 */
#include "icmp_calls.h"

#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>
#include <icmpapi.h>
#include <ws2tcpip.h>

#include <cstdio>

extern "C" {
// Under `--wrap`, each of these names binds to the library's own function of the same name without
// the prefix.
HANDLE WINAPI __real_IcmpCreateFile(void);
DWORD WINAPI __real_IcmpSendEcho(HANDLE, IPAddr, LPVOID, WORD, PIP_OPTION_INFORMATION, LPVOID, DWORD, DWORD);
BOOL WINAPI __real_IcmpCloseHandle(HANDLE);
HANDLE WINAPI __real_Icmp6CreateFile(void);
DWORD WINAPI __real_Icmp6SendEcho2(HANDLE, HANDLE, FARPROC, PVOID, sockaddr_in6 *, sockaddr_in6 *, LPVOID,
                                   WORD, PIP_OPTION_INFORMATION, LPVOID, DWORD, DWORD);
}

namespace {

icmpcalls::Changes changes;
// This is the handle from the latest create call, IPv4 or IPv6, even an invalid one; after
// `Icmp6CreateFile` an IPv4 handle is reported as "other".
HANDLE opened = nullptr;

const char *whichHandle(HANDLE handle)
{
    return handle == opened ? "opened" : "other";
}

// Printable bytes as they are, the others as \xNN.
void printData(const unsigned char *data, unsigned size)
{
    for (unsigned i = 0; i < size; ++i) {
        // Space and backslash are escaped too, so the data prints as one unbroken token: "a b\"
        // prints as `a\x20b\x5c`.
        if (data[i] >= 0x21 && data[i] <= 0x7e && data[i] != '\\')
            std::putchar(data[i]);
        else
            std::printf("\\x%02x", data[i]);
    }
}

}

namespace icmpcalls {

void change(const Changes &wanted)
{
    changes = wanted;
}

}

extern "C" HANDLE WINAPI __wrap_IcmpCreateFile(void)
{
    // The library is never reached here, so `opened` keeps its previous value and the last error
    // is left as it was.
    if (changes.noHandle) {
        std::printf("IcmpCreateFile -> refused\n");
        std::fflush(stdout);
        return INVALID_HANDLE_VALUE;
    }
    opened = __real_IcmpCreateFile();
    // The error is saved before printing and set again just before returning, so printing can't
    // change what the probe reads from `GetLastError`.
    const DWORD error = GetLastError();
    std::printf("IcmpCreateFile -> %s\n", opened == INVALID_HANDLE_VALUE ? "invalid" : "handle");
    std::fflush(stdout);
    SetLastError(error);
    return opened;
}

extern "C" DWORD WINAPI __wrap_IcmpSendEcho(HANDLE handle, IPAddr destination, LPVOID data, WORD size,
                                            PIP_OPTION_INFORMATION options, LPVOID reply, DWORD replySize,
                                            DWORD timeout)
{
    const auto *to = reinterpret_cast<const unsigned char *>(&destination);
    std::printf("IcmpSendEcho handle=%s to=%u.%u.%u.%u size=%u data=", whichHandle(handle), to[0], to[1],
                to[2], to[3], unsigned(size));
    printData(static_cast<const unsigned char *>(data), size);
    if (options)
        std::printf(" ttl=%u tos=%u flags=%u options=%u", unsigned(options->Ttl), unsigned(options->Tos),
                    unsigned(options->Flags), unsigned(options->OptionsSize));
    else
        std::printf(" no-options");
    std::printf(" reply=%lu timeout=%lu", static_cast<unsigned long>(replySize),
                static_cast<unsigned long>(timeout));
    std::fflush(stdout);

    const DWORD replies = __real_IcmpSendEcho(handle, destination, data, size, options, reply, replySize, timeout);
    const DWORD error = GetLastError();
    auto *first = static_cast<ICMP_ECHO_REPLY *>(reply);
    // The status is overwritten only when at least one reply was stored; with zero replies the
    // buffer is left untouched.
    if (replies > 0 && changes.replyStatus >= 0)
        first->Status = ULONG(changes.replyStatus);
    if (replies > 0)
        std::printf(" -> replies=%lu status=%lu\n", static_cast<unsigned long>(replies),
                    static_cast<unsigned long>(first->Status));
    else
        std::printf(" -> replies=0 error=%lu\n", static_cast<unsigned long>(error));
    std::fflush(stdout);
    SetLastError(error);
    return replies;
}

extern "C" BOOL WINAPI __wrap_IcmpCloseHandle(HANDLE handle)
{
    const BOOL closed = __real_IcmpCloseHandle(handle);
    const DWORD error = GetLastError();
    std::printf("IcmpCloseHandle handle=%s -> %s\n", whichHandle(handle), closed ? "closed" : "failed");
    std::fflush(stdout);
    SetLastError(error);
    return closed;
}

extern "C" HANDLE WINAPI __wrap_Icmp6CreateFile(void)
{
    opened = __real_Icmp6CreateFile();
    const DWORD error = GetLastError();
    // Unlike the IPv4 wrapper, this one prints the error number for an invalid handle, and
    // `noHandle` has no effect here.
    if (opened == INVALID_HANDLE_VALUE)
        std::printf("Icmp6CreateFile -> invalid error=%lu\n", static_cast<unsigned long>(error));
    else
        std::printf("Icmp6CreateFile -> handle\n");
    std::fflush(stdout);
    SetLastError(error);
    return opened;
}

extern "C" DWORD WINAPI __wrap_Icmp6SendEcho2(HANDLE handle, HANDLE event, FARPROC routine, PVOID context,
                                              sockaddr_in6 *source, sockaddr_in6 *destination, LPVOID data,
                                              WORD size, PIP_OPTION_INFORMATION options, LPVOID reply,
                                              DWORD replySize, DWORD timeout)
{
    char to[INET6_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET6, &destination->sin6_addr, to, sizeof to);
    std::printf("Icmp6SendEcho2 handle=%s to=%s size=%u data=", whichHandle(handle), to, unsigned(size));
    printData(static_cast<const unsigned char *>(data), size);
    if (options)
        std::printf(" ttl=%u", unsigned(options->Ttl));
    std::printf(" reply=%lu timeout=%lu", static_cast<unsigned long>(replySize),
                static_cast<unsigned long>(timeout));
    std::fflush(stdout);
    // `replyStatus` is not applied to IPv6 replies; only the count and the error are reported.
    const DWORD replies = __real_Icmp6SendEcho2(handle, event, routine, context, source, destination, data, size,
                                                options, reply, replySize, timeout);
    const DWORD error = GetLastError();
    if (replies > 0)
        std::printf(" -> replies=%lu\n", static_cast<unsigned long>(replies));
    else
        std::printf(" -> replies=0 error=%lu\n", static_cast<unsigned long>(error));
    std::fflush(stdout);
    SetLastError(error);
    return replies;
}
