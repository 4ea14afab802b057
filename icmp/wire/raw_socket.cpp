#include "icmp/wire/raw_socket.h"

#include "icmp/wire/packet.h"

#include <netinet/in.h>
#include <sys/socket.h>
#ifdef __linux__
#include <linux/icmp.h>
#endif

namespace rawecho {

namespace {

// Lets through only the types that can answer a request, so that other
// traffic (other programs' pings) does not wake us up. Linux only; elsewhere
// everything comes through and is sorted by the checks.
void keepAnswerTypesOnly(int fd)
{
#ifdef __linux__
    icmp_filter filter{};
    filter.data = ~((1u << icmp::echoReply) | (1u << icmp::destinationUnreachable)
                    | (1u << icmp::sourceQuench) | (1u << icmp::timeExceeded)
                    | (1u << icmp::parameterProblem));
    ::setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
#else
    (void)fd;
#endif
}

}

socketecho::UniqueFd open()
{
    socketecho::UniqueFd socket = socketecho::openIcmpSocket(SOCK_RAW);
    if (socket)
        keepAnswerTypesOnly(socket.get());
    return socket;
}

}
