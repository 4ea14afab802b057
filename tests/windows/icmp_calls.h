#pragma once
// The ICMP library calls of the Windows probe, seen on their way: linked with
// -Wl,--wrap=IcmpCreateFile,--wrap=IcmpSendEcho,--wrap=IcmpCloseHandle (and
// --wrap=Icmp6CreateFile,--wrap=Icmp6SendEcho2), each
// call is printed on standard output, one line, and passed on to the system's
// library. A test may also change what the probe gets back, to reach the
// answers this system never gives.
namespace icmpcalls {

struct Changes {
    // IcmpCreateFile fails without reaching the library.
    bool noHandle = false;
    // When not negative: the status of the first stored reply, put in place
    // of the one the library gave (a reply must have been stored).
    long replyStatus = -1;
};

void change(const Changes &changes);

}
