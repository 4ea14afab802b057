#pragma once
// What the socket means and sentello-icmp share: the socket handle, the
// fixed time to live, sending one request, reading one message, and who sent
// a packet.
#include "icmp/wire/destination.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <netinet/in.h>
#include <span>
#include <sys/socket.h>

namespace socketecho {

// Owns one descriptor and closes it.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd &&other) noexcept : fd_(other.release()) {}
    UniqueFd &operator=(UniqueFd &&other) noexcept;
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;
    ~UniqueFd();

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release();

private:
    int fd_ = -1;
};

// Opens an ICMP socket of the given type and family (IPv4 ICMP or ICMPv6)
// with the time to live (hop limit) of every probe set on it. An invalid
// handle when this process may not open it, or the kernel has no IPv6.
UniqueFd openIcmpSocket(int type, echoaddr::Family family = echoaddr::Family::IPv4);

// Sends one request, on a socket of the destination's family. False when
// the kernel refuses it at once: no route, an unreachable or prohibit route,
// a broadcast address, a full queue.
bool sendRequest(int fd, std::span<const std::uint8_t> packet, const echoaddr::Destination &destination);

// One message as read: its bytes, its sender, and its ancillary data (the
// kernel's time stamp, an error queue entry's extended error).
struct Received {
    std::array<std::uint8_t, 4096> data{};
    alignas(cmsghdr) std::array<char, 512> control{};
    sockaddr_storage from{};
    iovec io{};
    msghdr message{};
    std::size_t length = 0;   // of the bytes kept in data
};

// Reads one message without waiting; `flags` adds to MSG_DONTWAIT (for
// instance MSG_ERRQUEUE). An interrupted read is tried again. False when
// nothing was read; errno tells why (EAGAIN: nothing waiting).
bool receive(int fd, Received &into, int flags = 0);

// The sender of a received packet.
echoaddr::Destination senderOf(const sockaddr_storage &from);

// A random 16-bit word for identifiers and sequence numbers, so that no two
// probes, of this process or another, take each other's replies.
std::uint16_t randomWord();

// Reads and forgets a pending socket error, so that it does not wake the wait
// again once it has been looked at.
void clearPendingError(int fd);

}
