/*
 * Opens the IPv4 and IPv6 datagram echo sockets, then strips Linux capabilities unless the real
 * user is root. One entry point empties every set; the other keeps CAP_NET_RAW as inheritable,
 * permitted and ambient only, so a child can receive it through exec. A refused capability change
 * aborts the process.
 */
#include "icmp/wire/privileges.h"

#include "icmp/wire/datagram_socket.h"

#include <cstdlib>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace privileges {

namespace {

// A family whose socket fails keeps its default handle; release passes ownership on, so the
// UniqueFd closes nothing on return.
EchoHandles openDatagramSockets()
{
    EchoHandles handles;
    socketecho::UniqueFd datagram = datagramecho::open(echoaddr::Family::IPv4);
    if (datagram)
        handles.datagram = datagram.release();
    socketecho::UniqueFd datagram6 = datagramecho::open(echoaddr::Family::IPv6);
    if (datagram6)
        handles.datagram6 = datagram6.release();
    return handles;
}

}

bool dropAllCapabilities()
{
    // The bounding set first: dropping from it needs CAP_SETPCAP, which a
    // copy given only cap_net_raw lacks; then nothing changes there, and the
    // empty permitted set below is what counts.
    for (int cap = 0; cap <= 63; ++cap) {
        // Reading first skips capabilities this kernel lacks or has already dropped; a drop
        // refused without CAP_SETPCAP is ignored.
        if (::prctl(PR_CAPBSET_READ, cap, 0, 0, 0) == 1)
            ::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
    }
    ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    // Pid 0 targets this thread; zeroed data empties effective, permitted and inheritable in every
    // word.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
    return ::syscall(SYS_capset, &header, none) == 0;
}

EchoHandles openEchoSocketsAndDrop()
{
    EchoHandles handles = openDatagramSockets();
    // getuid is the real user, so a set-user-id copy run by another user still drops.
    if (::getuid() != 0 && !dropAllCapabilities()) {
        // Going on with a capability a plugin could use is not an option.
        std::abort();
    }
    return handles;
}

EchoHandles openEchoSocketsAndKeepRawForHelper()
{
    EchoHandles handles = openDatagramSockets();
    if (::getuid() == 0)
        return handles;

    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct held[_LINUX_CAPABILITY_U32S_3] = {};
    // Read before any change, to know whether CAP_NET_RAW can be kept at all.
    if (::syscall(SYS_capget, &header, held) != 0)
        std::abort();
    const __u32 raw = 1u << CAP_NET_RAW;   // CAP_NET_RAW < 32: the first word
    const bool hasRaw = (held[0].permitted & raw) != 0;

    for (int cap = 0; cap <= 63; ++cap) {
        if (cap != CAP_NET_RAW && ::prctl(PR_CAPBSET_READ, cap, 0, 0, 0) == 1)
            ::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
    }
    ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    // Effective stays zero, so this process cannot use CAP_NET_RAW; without hasRaw every set is
    // emptied.
    __user_cap_data_struct kept[_LINUX_CAPABILITY_U32S_3] = {};
    if (hasRaw) {
        kept[0].permitted = raw;
        kept[0].inheritable = raw;
    }
    header = {_LINUX_CAPABILITY_VERSION_3, 0};
    if (::syscall(SYS_capset, &header, kept) != 0)
        std::abort();
    // Raising an ambient capability needs it in both permitted and inheritable, so the capset
    // above must come first.
    if (hasRaw && ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_RAISE, CAP_NET_RAW, 0, 0) != 0)
        std::abort();
    return handles;
}

}
