// Answers ICMP echo requests by hand, from a network namespace whose kernel
// ignores them (net.ipv4.icmp_echo_ignore_all=1), so that the shell tests can
// send the probe replies that must not count and errors it must match.
//   icmp_responder READY_FILE STEP[+STEP...]
// For every request received, each step sends one packet, in order:
//   good          the proper echo reply
//   bad-source    the proper reply, but from the next address of the sender's
//                 subnet (the request's destination + 1)
//   bad-seq       the reply with the next sequence number
//   bad-id        the reply with the next identifier
//   bad-checksum  the reply with a broken ICMP checksum
//   bad-data      the reply with one data byte changed (checksum right)
//   error         destination unreachable (host), quoting the request
//   stale-error   destination unreachable quoting the request with the next
//                 sequence number
//   pause         waits 100 ms before the next step
//   late          waits 2200 ms (past the time-out) before the next step
// READY_FILE is created once the sockets are open. Runs until killed.
//
//   icmp_responder --tun DEVICE READY_FILE LOG_FILE ADDRESS=PLAN...
// Plays machines at the far end of a tun link (made beforehand with
// `ip tuntap add mode tun`, with routes to the addresses through it): each
// PLAN is a word of letters for the successive echo requests to ADDRESS,
// `a` to answer, `d` to drop, `u` to say destination unreachable (host) from
// ADDRESS, quoting the request; its last letter holds for every request
// after. Requests to other addresses are dropped. One line per request goes
// to LOG_FILE: "ADDRESS answered", "ADDRESS dropped" or "ADDRESS
// unreachable". READY_FILE is created once the device is attached.
#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <map>
#include <netinet/in.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

unsigned short checksum(const unsigned char *data, size_t size)
{
    unsigned long sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2)
        sum += (data[i] << 8) | data[i + 1];
    if (size & 1)
        sum += data[size - 1] << 8;
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<unsigned short>(~sum);
}

void put16(unsigned char *at, unsigned value)
{
    at[0] = static_cast<unsigned char>(value >> 8);
    at[1] = static_cast<unsigned char>(value);
}

void fixChecksum(Bytes &icmp)
{
    put16(&icmp[2], 0);
    put16(&icmp[2], checksum(icmp.data(), icmp.size()));
}

// An IPv4 packet carrying the ICMP message, from `source` to `destination`
// (network byte order).
Bytes ipPacket(uint32_t source, uint32_t destination, const Bytes &icmp)
{
    // Sized whole at once: growing a 20-byte vector trips a false array
    // bounds warning in GCC 12.
    Bytes packet(20 + icmp.size(), 0);
    packet[0] = 0x45;
    put16(&packet[2], unsigned(20 + icmp.size()));
    packet[8] = 64;
    packet[9] = IPPROTO_ICMP;
    std::memcpy(&packet[12], &source, 4);
    std::memcpy(&packet[16], &destination, 4);
    put16(&packet[10], checksum(packet.data(), 20));
    std::copy(icmp.begin(), icmp.end(), packet.begin() + 20);
    return packet;
}

void sendPacket(int out, const Bytes &packet, uint32_t destination)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = destination;
    if (sendto(out, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to) < 0)
        std::perror("sendto");
}

void answer(int out, const Bytes &request, const std::vector<std::string> &steps)
{
    const size_t ihl = (request[0] & 0x0F) * 4u;
    uint32_t requester, requested;
    std::memcpy(&requester, &request[12], 4);
    std::memcpy(&requested, &request[16], 4);
    const Bytes echo(request.begin() + long(ihl), request.end());

    for (const std::string &step : steps) {
        if (step == "pause" || step == "late") {
            std::this_thread::sleep_for(std::chrono::milliseconds(step == "late" ? 2200 : 100));
            continue;
        }
        Bytes icmp = echo;
        icmp[0] = 0;   // echo reply
        uint32_t source = requested;
        if (step == "good") {
        } else if (step == "bad-source") {
            source = htonl(ntohl(requested) + 1);
        } else if (step == "bad-seq") {
            put16(&icmp[6], ((icmp[6] << 8) | icmp[7]) + 1u);
        } else if (step == "bad-data") {
            if (icmp.size() > 8)
                icmp.back() ^= 0x03;
        } else if (step == "bad-id") {
            put16(&icmp[4], ((icmp[4] << 8) | icmp[5]) + 1u);
        } else if (step == "error" || step == "stale-error") {
            Bytes quoted = request;
            if (step == "stale-error") {
                put16(&quoted[ihl + 6], ((quoted[ihl + 6] << 8) | quoted[ihl + 7]) + 1u);
                put16(&quoted[ihl + 2], 0);
                put16(&quoted[ihl + 2], checksum(&quoted[ihl], quoted.size() - ihl));
            }
            icmp = {3, 1, 0, 0, 0, 0, 0, 0};
            icmp.insert(icmp.end(), quoted.begin(), quoted.end());
        } else if (step != "bad-checksum") {
            std::fprintf(stderr, "unknown step %s\n", step.c_str());
            continue;
        }
        fixChecksum(icmp);
        if (step == "bad-checksum")
            icmp[2] ^= 0x5A;
        sendPacket(out, ipPacket(source, requester, icmp), requester);
    }
}

// The far end of a tun link: reads what the kernel routes to it and writes
// back the replies its plans call for.
int playMachines(const char *device, const char *readyFile, const char *logFile,
                 const std::vector<std::string> &plans)
{
    struct Machine {
        std::string plan;
        size_t requests = 0;
    };
    std::map<uint32_t, Machine> machines;   // by address, network byte order
    for (const std::string &entry : plans) {
        const size_t equals = entry.find('=');
        in_addr address{};
        if (equals == std::string::npos || equals + 1 == entry.size()
            || inet_pton(AF_INET, entry.substr(0, equals).c_str(), &address) != 1
            || entry.find_first_not_of("adu", equals + 1) != std::string::npos) {
            std::fprintf(stderr, "bad plan %s\n", entry.c_str());
            return 2;
        }
        machines[address.s_addr] = {entry.substr(equals + 1)};
    }

    const int tun = open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    ifreq request{};
    request.ifr_flags = IFF_TUN | IFF_NO_PI;
    std::snprintf(request.ifr_name, IFNAMSIZ, "%s", device);
    if (tun < 0 || ioctl(tun, TUNSETIFF, &request) < 0) {
        std::perror("tun");
        return 1;
    }
    std::FILE *log = std::fopen(logFile, "a");
    if (!log) {
        std::perror(logFile);
        return 1;
    }
    std::ofstream(readyFile) << "ready\n";

    std::array<unsigned char, 65536> packet{};
    for (;;) {
        const ssize_t length = read(tun, packet.data(), packet.size());
        if (length < 28 || (packet[0] >> 4) != 4)
            continue;
        const size_t ihl = (packet[0] & 0x0F) * 4u;
        if (ihl < 20 || size_t(length) < ihl + 8 || packet[9] != IPPROTO_ICMP || packet[ihl] != 8)
            continue;   // only echo requests
        uint32_t source, destination;
        std::memcpy(&source, &packet[12], 4);
        std::memcpy(&destination, &packet[16], 4);
        char text[INET_ADDRSTRLEN] = "";
        inet_ntop(AF_INET, &destination, text, sizeof text);
        const auto machine = machines.find(destination);
        char step = 'd';
        if (machine != machines.end()) {
            const std::string &plan = machine->second.plan;
            step = plan[std::min(machine->second.requests++, plan.size() - 1)];
        }
        std::fprintf(log, "%s %s\n", text,
                     step == 'a' ? "answered" : step == 'u' ? "unreachable" : "dropped");
        std::fflush(log);
        Bytes icmp;
        if (step == 'a') {
            icmp.assign(packet.begin() + long(ihl), packet.begin() + length);
            icmp[0] = 0;   // echo reply, same identifier, sequence and data
        } else if (step == 'u') {
            icmp = {3, 1, 0, 0, 0, 0, 0, 0};
            icmp.insert(icmp.end(), packet.begin(), packet.begin() + length);
        } else {
            continue;
        }
        fixChecksum(icmp);
        const Bytes reply = ipPacket(destination, source, icmp);
        if (write(tun, reply.data(), reply.size()) < 0)
            std::perror("write");
    }
}

}

int main(int argc, char **argv)
{
    if (argc >= 5 && std::string(argv[1]) == "--tun")
        return playMachines(argv[2], argv[3], argv[4], std::vector<std::string>(argv + 5, argv + argc));
    if (argc != 3) {
        std::fputs("usage: icmp_responder READY_FILE STEP[+STEP...]\n"
                   "       icmp_responder --tun DEVICE READY_FILE LOG_FILE ADDRESS=PLAN...\n",
                   stderr);
        return 2;
    }
    std::vector<std::string> steps;
    std::string list = argv[2];
    for (size_t start = 0;;) {
        const size_t plus = list.find('+', start);
        steps.push_back(list.substr(start, plus - start));
        if (plus == std::string::npos)
            break;
        start = plus + 1;
    }

    const int in = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    const int out = socket(AF_INET, SOCK_RAW, IPPROTO_RAW);   // IP_HDRINCL implied
    if (in < 0 || out < 0) {
        std::perror("socket");
        return 1;
    }
    std::ofstream(argv[1]) << "ready\n";

    std::array<unsigned char, 65536> buffer{};
    for (;;) {
        const ssize_t length = recv(in, buffer.data(), buffer.size(), 0);
        if (length < 28)
            continue;
        const size_t ihl = (buffer[0] & 0x0F) * 4u;
        if (size_t(length) < ihl + 8 || buffer[ihl] != 8)
            continue;   // only echo requests
        answer(out, Bytes(buffer.begin(), buffer.begin() + length), steps);
    }
}
