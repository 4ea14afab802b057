#include "icmp/wire/datagram_socket.h"

#include <netinet/in.h>
#include <sys/socket.h>

namespace datagramecho {

socketecho::UniqueFd open(echoaddr::Family family)
{
    socketecho::UniqueFd socket = socketecho::openIcmpSocket(SOCK_DGRAM, family);
    if (!socket)
        return {};
    // Without IP_RECVERR (IPV6_RECVERR) an unconnected datagram socket drops
    // the ICMP errors about its requests and the probe would wait for the
    // whole time-out.
    const int on = 1;
    const int recvErr = family == echoaddr::Family::IPv6
                            ? ::setsockopt(socket.get(), IPPROTO_IPV6, IPV6_RECVERR, &on, sizeof on)
                            : ::setsockopt(socket.get(), IPPROTO_IP, IP_RECVERR, &on, sizeof on);
    if (recvErr != 0)
        return {};
    // The kernel's receive stamp of every packet decides whether an answer
    // came in time, whenever it is read: no socket without it.
    if (::setsockopt(socket.get(), SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0)
        return {};
    return socket;
}

}
