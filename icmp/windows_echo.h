#pragma once
// The probe on Windows, through the system's ICMP library. Plain C++ with no
// Qt, so that it can be compiled (and checked) on its own with a Windows
// cross compiler; windows_probe.cpp adapts it to the Probe seam.
namespace winprobe {

enum class EchoResult {
    Ok,         // a reply with status 0
    Erreur,     // no reply in 2 s, an error reply, a failing call, or no address
    NoHandle,   // IcmpCreateFile gave no usable handle; nothing was sent
};

// One echo request to the address, given in the system's ANSI code page.
EchoResult ping_ip(const char *address);

// One ICMPv6 echo request to the address (16 bytes, network order) through
// the interface `scopeId` for a link-local one (0 otherwise), with the same
// data, hop limit and time-out.
EchoResult ping_ip6(const unsigned char (&address)[16], unsigned long scopeId);

}
