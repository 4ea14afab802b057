#pragma once
// The helper's loop: reads requests, sends them paced at one per
// millisecond, reads the raw socket with the kernel's receive stamps, and
// reports each request once (answered, ICMP error, silent or refused).
#include "icmp/wire/helper_protocol.h"
#include "icmp/wire/packet.h"
#include "icmp/wire/socket.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <vector>

namespace helperserver {

class Server {
public:
    // `socket6` may be invalid (a kernel without IPv6): IPv6 requests are
    // then refused.
    Server(socketecho::UniqueFd socket, socketecho::UniqueFd socket6, std::uint16_t identifier,
           int input, int output);
    // Serves until the input closes and every request asked has been
    // reported; the exit status of the program.
    int run();

private:
    using Clock = std::chrono::steady_clock;
    enum class State : std::uint8_t { Free, Queued, InFlight };
    struct InFlight {
        echoaddr::Destination destination;
        std::int64_t sentNs = 0;
    };

    bool readInput();   // false: malformed
    bool readSocket(int fd, echoaddr::Family family);
    void judge(const unsigned char *packet, std::size_t length, std::int64_t receivedNs);
    void judge6(const unsigned char *message, std::size_t length, const echoaddr::Destination &sender,
                std::int64_t receivedNs);
    void reportAnswer(std::uint16_t sequence, icmp::Verdict verdict, std::uint8_t type, std::uint8_t code,
                      std::int64_t receivedNs);
    void expire(Clock::time_point now);
    void sendDue(Clock::time_point now);
    bool report(const helperwire::Event &event);
    bool idle() const { return queue_.empty() && byDeadline_.empty(); }

    socketecho::UniqueFd socket_;
    socketecho::UniqueFd socket6_;
    std::uint16_t identifier_;
    int input_;
    int output_;
    bool inputOpen_ = true;
    bool outputBroken_ = false;
    std::vector<unsigned char> pending_;   // bytes of a request not yet whole
    std::vector<State> state_;             // per sequence number
    std::vector<InFlight> inFlight_;       // per sequence number
    std::deque<helperwire::Request> queue_;
    std::deque<std::pair<std::uint16_t, Clock::time_point>> byDeadline_;
    Clock::time_point nextSend_{};
};

}
