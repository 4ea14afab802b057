// The Windows probe alone, for a run under Wine: one echo request per
// address given, each ICMP library call printed as it is made (icmp_calls),
// then the probe's answer and how long it took. An address with a ':' is
// IPv6, probed through ping_ip6.
// Usage: echo_console [--no-handle] [--reply-status N] ADDRESS...
#include "icmp/windows_echo.h"
#include "icmp_calls.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char *nameOf(winprobe::EchoResult result)
{
    switch (result) {
    case winprobe::EchoResult::Ok: return "ok";
    case winprobe::EchoResult::Erreur: return "erreur";
    case winprobe::EchoResult::NoHandle: return "nohandle";
    }
    return "?";
}

}

int main(int argc, char **argv)
{
    icmpcalls::Changes changes;
    int i = 1;
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
        if (std::strcmp(argv[i], "--no-handle") == 0) {
            changes.noHandle = true;
        } else if (std::strcmp(argv[i], "--reply-status") == 0 && i + 1 < argc) {
            changes.replyStatus = std::strtol(argv[++i], nullptr, 10);
        } else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }
    if (i == argc) {
        std::fprintf(stderr, "usage: echo_console [--no-handle] [--reply-status N] ADDRESS...\n");
        return 2;
    }
    icmpcalls::change(changes);

    for (; i < argc; ++i) {
        std::printf("probe %s\n", argv[i]);
        std::fflush(stdout);
        const auto start = std::chrono::steady_clock::now();
        unsigned char address6[16] = {};
        const bool v6 = std::strchr(argv[i], ':') != nullptr;
        if (v6 && inet_pton(AF_INET6, argv[i], address6) != 1) {
            std::fprintf(stderr, "not an IPv6 address: %s\n", argv[i]);
            return 2;
        }
        const winprobe::EchoResult result = v6 ? winprobe::ping_ip6(address6, 0) : winprobe::ping_ip(argv[i]);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start).count();
        std::printf("result %s %s %lld ms\n", argv[i], nameOf(result), static_cast<long long>(ms));
        std::fflush(stdout);
    }
    return 0;
}
