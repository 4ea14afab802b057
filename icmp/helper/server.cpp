/*
 * Runs the helper's single loop: requests read from the input wait in `queue_`, `sendDue` sends
 * them one gap apart and records each as in flight with a deadline, `readSocket` matches what the
 * raw sockets receive by sequence number, and `expire` reports those whose deadline passed.
 * `state_` and `inFlight_`, indexed by the 16-bit sequence number, are the state these steps
 * share: a number is Queued, then InFlight, then Free again once its outcome is reported. Every
 * outcome leaves as one fixed-size Event through `report`, and `ppoll` sleeps until the next send,
 * the earliest deadline, or readable input or sockets.
 */
#include "icmp/helper/server.h"

#include "icmp/wire/packet.h"
#include "icmp/wire/packet6.h"
#include "icmp/wire/stamps.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace helperserver {

namespace {

using namespace std::chrono;

// Least spacing between two sends, counted in `sendDue` from the previous send's own reading of
// the clock.
constexpr auto sendGap = milliseconds(1);

}

// Both per-sequence tables hold 65536 entries, one for every possible 16-bit sequence number, so a
// request's sequence indexes them directly; every entry starts Free.
Server::Server(socketecho::UniqueFd socket, socketecho::UniqueFd socket6, std::uint16_t identifier,
               int input, int output)
    : socket_(std::move(socket)), socket6_(std::move(socket6)), identifier_(identifier), input_(input),
      output_(output),
      state_(65536, State::Free), inFlight_(65536)
{
}

int Server::run()
{
    // The Ready record goes out before anything else; if even it cannot be written, the parent is
    // gone and the helper ends.
    helperwire::Event ready;
    ready.outcome = helperwire::Outcome::Ready;
    if (!report(ready))
        return helperwire::exitBroken;

    // Each pass sends, then reads the sockets, then expires, then sleeps; input is read only after
    // the sleep, and its requests are sent at the top of the next pass.
    for (;;) {
        const auto now = Clock::now();
        // A send that is due goes first: reading what came in meanwhile
        // would only push it later.
        sendDue(now);
        // What the socket holds is judged on its stamps before anything
        // runs out: a late wake-up must not turn an answer into a silence.
        if (!readSocket(socket_.get(), echoaddr::Family::IPv4)
            || (socket6_ && !readSocket(socket6_.get(), echoaddr::Family::IPv6)))
            return helperwire::exitBroken;
        expire(now);
        if (outputBroken_)
            return helperwire::exitBroken;
        // Ending waits until the input has closed and nothing is queued or still has a deadline,
        // so every request that was read gets its report first.
        if (!inputOpen_ && idle())
            return helperwire::exitDone;

        // Without anything to wake for, `wake` stays empty and `ppoll` below blocks until a
        // descriptor is readable.
        std::optional<Clock::time_point> wake;
        if (!queue_.empty())
            wake = nextSend_;
        if (!byDeadline_.empty())
            wake = std::min(wake.value_or(byDeadline_.front().second), byDeadline_.front().second);
        timespec timeout{};
        if (wake) {
            // A wake time already past gives a zero timeout, so `ppoll` returns at once. Example:
            // 1.5 ms ahead gives tv_sec 0 and tv_nsec 1500000.
            const auto wait = std::max(*wake - Clock::now(), Clock::duration::zero());
            const auto ns = duration_cast<nanoseconds>(wait).count();
            timeout.tv_sec = time_t(ns / 1'000'000'000);
            timeout.tv_nsec = long(ns % 1'000'000'000);
        }
        // A negative descriptor is ignored by poll, so a closed input or an absent IPv6 socket
        // keeps its slot without being watched.
        pollfd fds[3] = {{inputOpen_ ? input_ : -1, POLLIN, 0}, {socket_.get(), POLLIN, 0},
                         {socket6_ ? socket6_.get() : -1, POLLIN, 0}};
        const int ready = ::ppoll(fds, 3, wake ? &timeout : nullptr, nullptr);
        if (ready < 0 && errno != EINTR)
            return helperwire::exitBroken;
        // POLLHUP and POLLERR count too, so a closed input reaches `readInput`, whose read then
        // returns 0 or fails and marks the input closed.
        if (ready > 0 && inputOpen_ && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            if (!readInput())
                return helperwire::exitMalformed;
        }
    }
}

bool Server::readInput()
{
    std::array<unsigned char, 16 * 1024> buffer;
    ssize_t length;
    while ((length = ::read(input_, buffer.data(), buffer.size())) < 0 && errno == EINTR) {
    }
    // Zero bytes or any failure other than EINTR counts as the end of input; true only if no
    // partial record was left over.
    if (length <= 0) {
        inputOpen_ = false;
        // A record cut short by the end of input is malformed too.
        return pending_.empty();
    }
    pending_.insert(pending_.end(), buffer.begin(), buffer.begin() + length);
    constexpr std::size_t size = sizeof(helperwire::Request);
    std::size_t at = 0;
    // Only whole records are parsed: with two and a half records in `pending_`, two are taken and
    // the half stays for the next read.
    for (; at + size <= pending_.size(); at += size) {
        const std::optional<helperwire::Request> request = helperwire::readRequest(&pending_[at]);
        // A sequence number asked again while still pending is a parent
        // that lost count: nothing it says can be trusted any more.
        if (!request || state_[request->sequence] != State::Free)
            return false;
        // Marking the number Queued at once lets the check above catch the same number asked twice
        // within one chunk.
        state_[request->sequence] = State::Queued;
        queue_.push_back(*request);
    }
    // Only the parsed bytes are removed; a trailing partial record stays at the front.
    pending_.erase(pending_.begin(), pending_.begin() + long(at));
    return true;
}

void Server::sendDue(Clock::time_point now)
{
    // A refused request leaves `nextSend_` unchanged, so the next queued one is tried in the same
    // pass.
    while (!queue_.empty() && now >= nextSend_) {
        const helperwire::Request request = queue_.front();
        queue_.pop_front();
        helperwire::Event event;
        event.sequence = request.sequence;
        const echoaddr::Destination destination = helperwire::destinationOf(request);
        const bool v6 = destination.family == echoaddr::Family::IPv6;
        if (helperwire::refusedDestination(destination) || (v6 && !socket6_)) {
            state_[request.sequence] = State::Free;
            event.outcome = helperwire::Outcome::Refused;
            report(event);
            continue;   // nothing left: no pacing slot used
        }
        // The kernel fills in an ICMPv6 checksum itself.
        const auto packet = v6 ? icmp6::echoRequestPacket(identifier_, request.sequence)
                               : icmp::echoRequestPacket(identifier_, request.sequence);
        // The gap counts from this send itself, not from the wake-up: time
        // spent since then must not shorten it. A late wake-up does not send
        // a burst either.
        const Clock::time_point sentAt = Clock::now();
        // Two clocks: the steady `sentAt` paces sends and sets the deadline, while `sentNs` is on
        // the real-time clock so it compares with the kernel's receive stamps.
        event.sentNs = stamps::realTimeNs();
        // Set before the send, so a failed send also uses up its gap.
        nextSend_ = sentAt + sendGap;
        // A failed send frees the number and reports it Refused, like a destination refused before
        // sending.
        if (!socketecho::sendRequest(v6 ? socket6_.get() : socket_.get(), packet, destination)) {
            state_[request.sequence] = State::Free;
            event.outcome = helperwire::Outcome::Refused;
            report(event);
            continue;
        }
        state_[request.sequence] = State::InFlight;
        inFlight_[request.sequence] = {destination, event.sentNs};
        // Appending keeps `byDeadline_` in deadline order, which `expire` and the wake-time choice
        // in `run` both rely on.
        byDeadline_.emplace_back(request.sequence, sentAt + milliseconds(icmp::timeoutMs));
    }
}

void Server::expire(Clock::time_point now)
{
    // Stops at the first deadline still ahead, since every later entry is due later still.
    while (!byDeadline_.empty() && byDeadline_.front().second <= now) {
        const std::uint16_t sequence = byDeadline_.front().first;
        byDeadline_.pop_front();
        if (state_[sequence] != State::InFlight)
            continue;   // answered already
        state_[sequence] = State::Free;
        helperwire::Event event;
        event.sequence = sequence;
        event.outcome = helperwire::Outcome::Silent;
        // The silence carries the send stamp from the in-flight record, so the parent can place it
        // in time.
        event.sentNs = inFlight_[sequence].sentNs;
        report(event);
    }
}

// Reads until the socket reports EAGAIN, judging each packet by the socket's family. Other errors
// are cleared and reading stops for this pass; only EBADF or ENOTSOCK return false, which ends the
// helper.
bool Server::readSocket(int fd, echoaddr::Family family)
{
    for (;;) {
        socketecho::Received received;
        if (!socketecho::receive(fd, received)) {
            // EAGAIN: nothing more. A pending error (an ICMP error some
            // other raw socket user caused) is read and forgotten.
            const int error = errno;
            if (error == EAGAIN || error == EWOULDBLOCK)
                return true;
            socketecho::clearPendingError(fd);
            return error != EBADF && error != ENOTSOCK;
        }
        if (family == echoaddr::Family::IPv6)
            judge6(received.data.data(), received.length, socketecho::senderOf(received.from),
                   stamps::receivedNs(received.message));
        else
            judge(received.data.data(), received.length, stamps::receivedNs(received.message));
    }
}

// The family check keeps an IPv4 packet from matching a number that is in flight over IPv6.
void Server::judge(const unsigned char *data, std::size_t length, std::int64_t receivedNs)
{
    const icmp::Bytes packet(data, length);
    const std::optional<std::uint16_t> sequence = icmp::rawSequence(packet);
    if (!sequence || state_[*sequence] != State::InFlight
        || inFlight_[*sequence].destination.family != echoaddr::Family::IPv4)
        return;   // late, duplicate, or not ours
    const InFlight &request = inFlight_[*sequence];
    const icmp::Verdict verdict =
        icmp::rawVerdict(packet, echoaddr::ipv4Of(request.destination), identifier_, *sequence);
    // The IPv4 raw socket delivers the IP header first; its length is the low nibble of the first
    // byte times 4. Example: 0x45 gives 20 bytes, so the ICMP type is data[20] and the code
    // data[21].
    const std::size_t header = std::size_t(data[0] & 0x0F) * 4;
    reportAnswer(*sequence, verdict, data[header], data[header + 1], receivedNs);
}

// ICMPv6 raw sockets deliver the message without the IP header, so the sender comes from the
// received address and the type and code are the first two bytes.
void Server::judge6(const unsigned char *data, std::size_t length, const echoaddr::Destination &sender,
                    std::int64_t receivedNs)
{
    const icmp::Bytes message(data, length);
    const std::optional<std::uint16_t> sequence = icmp6::rawSequence(message);
    if (!sequence || state_[*sequence] != State::InFlight
        || inFlight_[*sequence].destination.family != echoaddr::Family::IPv6)
        return;   // late, duplicate, or not ours
    const InFlight &request = inFlight_[*sequence];
    const icmp::Verdict verdict =
        icmp6::rawVerdict(message, sender.bytes, request.destination.bytes, identifier_, *sequence);
    reportAnswer(*sequence, verdict, data[0], data[1], receivedNs);
}

void Server::reportAnswer(std::uint16_t sequence, icmp::Verdict verdict, std::uint8_t type,
                          std::uint8_t code, std::int64_t receivedNs)
{
    // An answer stamped out of time returns below without freeing the number, leaving it InFlight
    // so `expire` reports it Silent at its deadline.
    if (verdict == icmp::Verdict::Unrelated)
        return;
    const InFlight &request = inFlight_[sequence];
    // Stamped past the time-out: a silence, however soon it is read.
    if (!stamps::inTime(request.sentNs, receivedNs))
        return;
    helperwire::Event event;
    event.sequence = sequence;
    event.sentNs = request.sentNs;
    event.receivedNs = receivedNs;
    if (verdict == icmp::Verdict::Reply) {
        event.outcome = helperwire::Outcome::Answered;
    } else {
        event.outcome = helperwire::Outcome::IcmpError;
        event.icmpType = type;
        event.icmpCode = code;
    }
    // Freed before reporting, so a later copy of the same answer finds the number not InFlight and
    // is dropped.
    state_[sequence] = State::Free;
    report(event);
}

// Writes the Event's bytes whole, retrying after partial writes and EINTR. Any failed or zero-byte
// write marks the output broken for good; later calls return false at once, and `run` ends on the
// flag after `expire`.
bool Server::report(const helperwire::Event &event)
{
    if (outputBroken_)
        return false;
    unsigned char bytes[sizeof event];
    std::memcpy(bytes, &event, sizeof event);
    std::size_t written = 0;
    while (written < sizeof bytes) {
        const ssize_t n = ::write(output_, bytes + written, sizeof bytes - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            outputBroken_ = true;
            return false;
        }
        written += std::size_t(n);
    }
    return true;
}

}
