#pragma once
// What the two socket means share: the socket handle, the fixed time to live,
// the time-out clock, and the wait for the socket to have something to read.
#include <QtGlobal>
#include <chrono>
#include <span>

struct sockaddr_in;

namespace socketecho {

// Owns one descriptor and closes it; every probe opens its own.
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

// The time-out of one probe, counted from before the request is sent.
class Deadline {
public:
    explicit Deadline(int milliseconds)
        : end_(std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds)) {}
    // Milliseconds left, rounded up; 0 once the time is over.
    int remainingMs() const;

private:
    std::chrono::steady_clock::time_point end_;
};

// Waits until the socket has a packet or an error for us, or the deadline
// passes. The poll events, or 0 at the time-out.
short waitForEvent(int fd, const Deadline &deadline);

// Sends one request. False when the kernel refuses it at once: no route, an
// unreachable or prohibit route, a broadcast address, a full queue.
bool sendRequest(int fd, std::span<const quint8> packet, quint32 destination);

// The sender of a received packet, host byte order.
quint32 senderOf(const sockaddr_in &from);

// A random 16-bit word for identifiers and sequence numbers, so that no two
// probes, of this process or another, take each other's replies.
quint16 randomWord();

// Reads and forgets a pending socket error, so that it does not wake the wait
// again once it has been looked at.
void clearPendingError(int fd);

}
