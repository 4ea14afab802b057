#!/usr/bin/env bash
# Which means the probe uses, as the program runs it (every means allowed):
# the ICMP datagram socket when ping_group_range lets the user in; else
# sentello-icmp when it can open its raw socket (run by root, given
# cap_net_raw as a file capability, or inheriting it as an ambient one); the
# ping program for an ordinary user with neither; and the empty result when
# there is not even a ping program to run. Also each means alone, when it
# cannot be opened.
source "$(dirname "$0")/lib/common.sh"
source "$SOURCE_DIR/tests/tools/probe_netns.sh"
need_cmd unshare mount setcap

new_ns ns

open_ping_group "$ns"
probe "$ns" 127.0.0.1
expect ok datagram 0 1500 "root, group range open"
probe "$ns" --as-nobody 127.0.0.1
expect ok datagram 0 1500 "nobody, group range open"

close_ping_group "$ns"
probe "$ns" 127.0.0.1
expect ok helper 0 1500 "root, group range closed"
probe "$ns" --as-nobody 127.0.0.1
expect ok program 0 1500 "nobody, group range closed"

# The helper given cap_net_raw (as the package does): nobody gets it.
mkdir -p "$WORK/capbin"
cp "$HELPER" "$WORK/capbin/sentello-icmp"
chmod 755 "$WORK/capbin" "$WORK/capbin/sentello-icmp"
setcap cap_net_raw+ep "$WORK/capbin/sentello-icmp"
probe "$ns" --as-nobody --helper "$WORK/capbin/sentello-icmp" 127.0.0.1
expect ok helper 0 1500 "nobody, helper given cap_net_raw"
# The capability inherited as an ambient one (a service unit's way), the
# file having none.
line=$(in_ns "$ns" setpriv --reuid=nobody --regid=nogroup --clear-groups \
         --inh-caps +net_raw --ambient-caps +net_raw "$PROBE_TOOL" 127.0.0.1) \
  || fail "probe_tool with an ambient capability failed"
echo "  ambient cap_net_raw: $line"
[[ $line =~ ^result=ok\ means=helper\  ]] || fail "ambient cap_net_raw: expected ok by the helper, got: $line"

# The same with every standard ping hidden behind /dev/null, in a mount
# namespace of its own: nothing left to send with.
hide_ping='for p in /usr/bin/ping /bin/ping /usr/sbin/ping /sbin/ping; do
             if [ -f "$p" ]; then mount --bind /dev/null "$p"; fi
           done'
line=$(in_ns "$ns" unshare -m --propagation private sh -c \
         "$hide_ping; exec $(printf '%q ' "${AS_NOBODY[@]}") $PROBE_TOOL 127.0.0.1 abc")
echo "$line"
[[ "$line" =~ ^result=\ means=none\ ms=[0-9]+$'\n'result=\ means=none\ ms=[0-9]+$ ]] \
  || fail "no means at all: expected two empty results, got: $line"
[[ -x /usr/bin/ping || -x /bin/ping ]] || fail "the system's ping went away"

# One means alone that cannot be opened: the empty result.
probe "$ns" --means datagram 127.0.0.1
expect "" none 0 1000 "datagram only, group range closed"
probe "$ns" --as-nobody --means helper 127.0.0.1
expect "" none 0 1000 "helper only, as nobody"
probe "$ns" --means helper --helper "$WORK/no-such-helper" 127.0.0.1
expect "" none 0 1000 "helper only, no helper"
probe "$ns" --means program --ping-program "$WORK/no-such-ping" 127.0.0.1
expect "" none 0 1000 "program only, no program"
probe "$ns" --means none 127.0.0.1
expect "" none 0 1000 "no means allowed"
echo "PASS"
