// sentello-icmp: opens the raw ICMP and ICMPv6 sockets, gives up every capability, and
// sends the echo requests its parent asks for over standard input, telling
// what became of each on standard output (records of icmp/wire/helper_protocol.h).
// It reads no environment variable, no argument and no file.
#include "icmp/helper/server.h"
#include "icmp/wire/helper_protocol.h"
#include "icmp/wire/privileges.h"
#include "icmp/wire/raw_socket.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <unistd.h>

namespace {

bool isOpen(int fd)
{
    return ::fcntl(fd, F_GETFD) >= 0;
}

std::uint16_t randomIdentifier()
{
    std::uint16_t word = 0;
    // Blocks only until the kernel's pool is first seeded, long past at boot.
    while (::getrandom(&word, sizeof word, 0) != sizeof word) {
    }
    return word;
}

}

int main()
{
    // Nothing of the caller's environment may steer this program, not even
    // through the C library (time zone, locale, malloc tuning).
    ::clearenv();
    // A parent gone away shows as a failed write, not a signal.
    ::signal(SIGPIPE, SIG_IGN);
    if (!isOpen(STDIN_FILENO) || !isOpen(STDOUT_FILENO))
        return helperwire::exitBroken;

    // The one privileged step, then no capability for good, whether it came
    // from the file, from root, or inherited as an ambient capability. The
    // filter goes on at once: from its opening the socket is handed every
    // ICMP error of the host, and a flood of them would fill its buffer
    // while the capabilities are dropped.
    // The ICMPv6 socket is opened alike when the kernel has IPv6; without
    // it, IPv6 requests are refused and IPv4 goes on.
    const std::uint16_t identifier = randomIdentifier();
    socketecho::UniqueFd socket = rawecho::open(echoaddr::Family::IPv4);
    const bool filtered = socket && rawecho::keepOnlyIdentifier(socket.get(), identifier);
    socketecho::UniqueFd socket6 = rawecho::open(echoaddr::Family::IPv6);
    const bool filtered6 = !socket6 || rawecho::keepOnlyIdentifier6(socket6.get(), identifier);
    const bool dropped = privileges::dropAllCapabilities();
    ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    if (!dropped)
        return helperwire::exitPrivileges;
    if (!socket)
        return helperwire::exitNoSocket;

    // Answers are judged on the kernel's stamps, and a buffer too small for
    // the answers in flight loses some: without either, no check is sound.
    if (!filtered || !rawecho::stampReceives(socket.get())
        || !rawecho::sizeReceiveBuffer(socket.get(), helperwire::maxOutstanding))
        return helperwire::exitBroken;
    if (socket6 && (!filtered6 || !rawecho::stampReceives(socket6.get())
                    || !rawecho::sizeReceiveBuffer(socket6.get(), helperwire::maxOutstanding)))
        return helperwire::exitBroken;
    // Wake for the next send when it is due, not up to the kernel's default
    // 50 µs later: a late wake-up lengthens every gap of the pace.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);

    helperserver::Server server(std::move(socket), std::move(socket6), identifier, STDIN_FILENO,
                                STDOUT_FILENO);
    return server.run();
}
