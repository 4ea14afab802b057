#pragma once
// What the two socket means share: the socket handle, the fixed time to live,
// sending one request, and who sent a packet.
#include <cstdint>
#include <span>

struct sockaddr_in;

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

// Opens an IPv4 ICMP socket of the given type with the time to live of every
// probe set on it. An invalid handle when this process may not open it.
UniqueFd openIcmpSocket(int type);

// Sends one request. False when the kernel refuses it at once: no route, an
// unreachable or prohibit route, a broadcast address, a full queue.
bool sendRequest(int fd, std::span<const std::uint8_t> packet, std::uint32_t destination);

// The sender of a received packet, host byte order.
std::uint32_t senderOf(const sockaddr_in &from);

// A random 16-bit word for identifiers and sequence numbers, so that no two
// probes, of this process or another, take each other's replies.
std::uint16_t randomWord();

// Reads and forgets a pending socket error, so that it does not wake the wait
// again once it has been looked at.
void clearPendingError(int fd);

}
