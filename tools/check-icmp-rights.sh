#!/usr/bin/env bash
# Says, on standard error, when Sentello run by this user would have to fall
# back on the system's ping program (one process per machine at every
# check): the ICMP datagram socket is closed to every group of the user
# (net.ipv4.ping_group_range) and sentello-icmp cannot open its raw socket
# (no cap_net_raw on its file, not root). It then prints the commands that
# mend it, to run as root; it runs none of them. Silent otherwise.
#   tools/check-icmp-rights.sh build/sentello-icmp
# The helper is tried for real: started with nothing to send, it ends at
# once, with status 3 when it had no right to a raw socket. The range is read
# from SENTELLO_PING_GROUP_RANGE when that names a file (the tests use it),
# else from /proc/sys/net/ipv4/ping_group_range.
# Exit status 0, or 2 when the helper cannot be started at all.
set -euo pipefail
helper=${1:?usage: $0 path/to/sentello-icmp}
[[ -f $helper && -x $helper ]] || { echo "$0: $helper is not an executable file" >&2; exit 2; }
helper=$(realpath "$helper")

# The kernel opens the datagram socket to a process whose effective group or
# one of its supplementary groups lies inside the range, both ends included.
# Where /proc is closed to the user the range cannot be read: it is then
# taken as closed, Debian's default, and the advice says so.
range_file=${SENTELLO_PING_GROUP_RANGE:-/proc/sys/net/ipv4/ping_group_range}
low='' high=''
read -r low high 2>/dev/null <"$range_file" || true
range_known=no
if [[ $low =~ ^[0-9]+$ && $high =~ ^[0-9]+$ ]]; then
  range_known=yes
  for group in $(id -G); do
    (( low <= group && group <= high )) && exit 0
  done
fi

# The helper's exit status when it may not open a raw socket
# (helperwire::exitNoSocket).
no_socket=3
status=0
"$helper" </dev/null >/dev/null 2>&1 || status=$?
[[ $status -ne $no_socket ]] && exit 0

if [[ $range_known == yes ]]; then
  datagram="is closed to your groups
(net.ipv4.ping_group_range: $low $high)."
else
  datagram="is most likely closed to your groups
(net.ipv4.ping_group_range cannot be read here; Debian closes it by default)."
fi
cat >&2 <<EOF
Sentello will send its pings through the system's ping program, one process
per machine at every check (slow): its ICMP helper
$helper
may not open a raw socket (its file has no cap_net_raw and you are not root),
and the ICMP datagram socket $datagram
Either give the helper its right (again after every rebuild):

    sudo setcap cap_net_raw+ep $helper

or open the datagram socket to every group (until the next boot; see README.md):

    sudo sysctl -w net.ipv4.ping_group_range="0 2147483647"

Without sudo, run the line as root (su -, then the line without sudo).
EOF
exit 0
