#!/usr/bin/env bash
# sentello-icmp alone, fed request records on its standard input and read on
# its standard output, inside namespaces of its own: loopback answers, an
# address routed to a tun device nobody reads stays silent (2 s), a router's
# "unreachable" and "prohibited" come back as ICMP errors with their type and
# code, a local unreachable route and the destinations it never probes are
# refused without a packet, over IPv4 and IPv6 alike; sends of both
# families are at least a millisecond apart; it
# reports nothing it was not asked about, sends nothing unasked, holds no
# capability once ready, and malformed input ends it with a non-zero status.
source "$(dirname "$0")/lib/common.sh"
source "$SOURCE_DIR/tests/tools/probe_netns.sh"
need_cmd od setcap mkfifo

# One request record: tag "SEI2", sequence (16 bits, little endian on this
# machine), family (4 or 6), 0, the zone's interface index (32 bits), the
# address (16 bytes, network order; IPv4 in the first 4). Usage:
# request SEQ ADDRESS [FAMILY [SCOPE]] (the family as written by default).
request() {
  local seq=$1 address=$2 family=${3:-} scope=${4:-0}
  [[ -n $family ]] || { [[ $address == *:* ]] && family=6 || family=4; }
  printf 'SEI2'
  printf "\\x$(printf %02x $((seq & 255)))\\x$(printf %02x $((seq >> 8)))\\x$(printf %02x "$family")\\x00"
  printf "\\x$(printf %02x $((scope & 255)))\\x$(printf %02x $((scope >> 8 & 255)))\\x00\\x00"
  printf "$(address_bytes "$address" | sed 's/../\\x&/g')"
}

# The 16 bytes of an address as 32 hex digits: IPv4 in the first 4.
address_bytes() {
  local a=$1 head tail g groups=() h=() t=() last
  if [[ $a != *:* ]]; then
    IFS=. read -r -a h <<<"$a"
    printf '%02x%02x%02x%02x%024d\n' "${h[@]}" 0
    return
  fi
  if [[ $a == *::* ]]; then head=${a%%::*}; tail=${a#*::}; else head=$a; tail=""; fi
  [[ -n $head ]] && IFS=: read -r -a h <<<"$head"
  [[ -n $tail ]] && IFS=: read -r -a t <<<"$tail"
  last=""
  (( ${#t[@]} )) && last=${t[-1]}
  if [[ $last == *.* ]]; then   # a dotted IPv4 tail: two groups
    IFS=. read -r -a g <<<"$last"
    t=("${t[@]:0:${#t[@]}-1}" "$(printf %x $((g[0] << 8 | g[1])))" "$(printf %x $((g[2] << 8 | g[3])))")
  fi
  groups=("${h[@]}")
  for ((g = ${#h[@]} + ${#t[@]}; g < 8; g++)); do groups+=(0); done
  groups+=("${t[@]}")
  for g in "${groups[@]}"; do printf '%04x' $((16#$g)); done
  echo
}

# Events of a helper's output, one line each: "seq outcome type code rtt_us
# sent_ns". Outcomes: 1 ready, 2 answered, 3 ICMP error, 4 silent, 5 refused.
events() {
  od -An -v -w32 -tu1 "$1" >"$WORK/out.bytes"
  od -An -v -w32 -tu8 "$1" >"$WORK/out.words"
  paste -d' ' "$WORK/out.bytes" "$WORK/out.words" | awk '{
    if ($1 != 83 || $2 != 69 || $3 != 73 || $4 != 51) { print "bad tag"; next }
    rtt = ($36 > 0) ? int(($36 - $35) / 1000) : -1
    print ($5 + 256 * $6), $7, $8, $9, rtt, $35 }'
}

# Runs the helper in a namespace with the requests given (SEQ ADDRESS ...)
# and its input then closed; sets STATUS and writes events to $WORK/events.
run_helper() {
  local ns=$1; shift
  : >"$WORK/requests"
  while [[ $# -gt 0 ]]; do request "$1" "$2" >>"$WORK/requests"; shift 2; done
  STATUS=0
  in_ns "$ns" "$HELPER" <"$WORK/requests" >"$WORK/out" || STATUS=$?
  events "$WORK/out" >"$WORK/events"
  cat "$WORK/events" | sed 's/^/    /'
}
# The event for one sequence number. Usage: event_of SEQ
event_of() { awk -v s="$1" '$1 == s' "$WORK/events"; }
expect_event() {
  local seq=$1 outcome=$2 type=$3 code=$4 what=$5 line
  line=$(event_of "$seq")
  [[ $(wc -l <<<"$line") -eq 1 && -n $line ]] || fail "$what: not exactly one event for $seq"
  read -r _ o t c _ _ <<<"$line"
  [[ $o == "$outcome" && $t == "$type" && $c == "$code" ]] \
    || fail "$what: outcome $o type $t code $c, expected $outcome $type $code"
}

new_ns here
new_ns router
link_ns "$here" "$router"
ip -n "$here" tuntap add mode tun name silent0
ip -n "$here" link set silent0 up
ip -n "$here" route add 198.51.100.0/24 dev silent0
ip -n "$here" route add 203.0.113.0/24 via 192.0.2.2
ip -n "$here" route add unreachable 203.0.113.128/25
in_ns "$router" sysctl -qw net.ipv4.ip_forward=1
ip -n "$router" route add unreachable 203.0.113.0/26
ip -n "$router" route add prohibit 203.0.113.64/26
# The same for IPv6: silent 2001:db8:1::/64, a local unreachable route
# 2001:db8:2::/64, the router's unreachable and prohibit routes in
# 2001:db8:3::/48.
link_ns6 "$here" "$router"
ip -n "$here" -6 route add 2001:db8:1::/64 dev silent0
ip -n "$here" -6 route add unreachable 2001:db8:2::/64
ip -n "$here" -6 route add 2001:db8:3::/48 via 2001:db8:f::2
in_ns "$router" sysctl -qw net.ipv6.conf.all.forwarding=1
ip -n "$router" -6 route add unreachable 2001:db8:3::/64
ip -n "$router" -6 route add prohibit 2001:db8:3:1::/64

echo "requests in, events out"
run_helper "$here" 1 127.0.0.1 2 198.51.100.7 3 203.0.113.9 4 203.0.113.70 5 203.0.113.200 \
  6 192.0.2.2 65535 127.0.0.2 \
  21 ::1 22 2001:db8:1::7 23 2001:db8:3::9 24 2001:db8:3:1::9 25 2001:db8:2::5 26 2001:db8:f::2
(( STATUS == 0 )) || fail "the helper ended with $STATUS after its input closed"
[[ $(head -n1 "$WORK/events") == "0 1 0 0 -1 0" ]] || fail "the first record is not 'ready'"
(( $(wc -l <"$WORK/events") == 14 )) || fail "expected 14 records (ready and 13 events)"
expect_event 1 2 0 0 "loopback"
expect_event 65535 2 0 0 "loopback, last sequence number"
expect_event 6 2 0 0 "the router"
expect_event 2 4 0 0 "silent address"
expect_event 3 3 3 1 "behind an unreachable route of the router"
expect_event 4 3 3 13 "behind a prohibit route of the router"
expect_event 5 5 0 0 "a local unreachable route"
expect_event 21 2 0 0 "IPv6 loopback"
expect_event 26 2 0 0 "the router, over IPv6"
expect_event 22 4 0 0 "silent IPv6 address"
expect_event 23 3 1 0 "behind an IPv6 unreachable route of the router"
expect_event 24 3 1 1 "behind an IPv6 prohibit route of the router"
expect_event 25 5 0 0 "a local IPv6 unreachable route"
read -r _ _ _ _ rtt _ <<<"$(event_of 1)"
(( rtt >= 0 && rtt < 2000000 )) || fail "loopback round trip $rtt us"

echo "destinations never probed, and nothing sent for them"
before=$(ip_out_requests "$here")
before6=$(ip6_out_requests "$here")
run_helper "$here" 7 0.0.0.0 8 255.255.255.255 9 224.0.0.1 10 239.1.2.3 11 240.0.0.1 \
  12 :: 13 ff02::1 14 ff0e::101 15 ::ffff:127.0.0.1
after=$(ip_out_requests "$here")
after6=$(ip6_out_requests "$here")
for seq in 7 8 9 10 11 12 13 14 15; do expect_event "$seq" 5 0 0 "refused destination ($seq)"; done
(( before == after )) || fail "$((after - before)) packets went out for refused destinations"
(( before6 == after6 )) || fail "$((after6 - before6)) ICMPv6 echo requests went out for refused destinations"

echo "paced at one send per millisecond, IPv4 and IPv6 alike"
args=()
for seq in $(seq 100 159); do (( seq % 2 )) && args+=("$seq" ::1) || args+=("$seq" 127.0.0.1); done
run_helper "$here" "${args[@]}" >/dev/null
(( $(awk '$2 == 2' "$WORK/events" | wc -l) == 60 )) || fail "not every loopback request answered"
gap=$(awk '$2 == 2 { print $6 }' "$WORK/events" | sort -n \
        | awk 'NR > 1 { d = $1 - p; if (m == "" || d < m) m = d } { p = $1 } END { print m }')
echo "    smallest gap between sends: $gap ns"
(( gap >= 900000 )) || fail "two sends only $gap ns apart"

echo "malformed input ends it with a non-zero status"
malformed() {
  local what=$1 status=0
  in_ns "$here" "$HELPER" <"$WORK/bad" >"$WORK/out" || status=$?
  (( status != 0 )) || fail "$what: status 0"
  echo "    $what: status $status"
}
printf 'hello, helper' >"$WORK/bad"; malformed "text"
request 1 127.0.0.1 >"$WORK/whole"
head -c 7 "$WORK/whole" >"$WORK/bad"; malformed "a record cut short"
request 2 127.0.0.1 >"$WORK/reserved"
printf '\x01' | dd of="$WORK/reserved" bs=1 seek=7 conv=notrunc status=none
{ request 1 127.0.0.1; cat "$WORK/reserved"; } >"$WORK/bad"; malformed "reserved field set"
{ request 1 198.51.100.1; request 1 198.51.100.2; } >"$WORK/bad"; malformed "a sequence number still pending"
{ request 1 ::1; request 2 ::1 5; } >"$WORK/bad"; malformed "an unknown family"
{ request 1 ::1; request 2 127.0.0.1 4 1; } >"$WORK/bad"; malformed "a zone given to IPv4"

echo "nothing unasked, no capability, as nobody with the file capability"
mkdir -p "$WORK/capbin"
cp "$HELPER" "$WORK/capbin/"
chmod 755 "$WORK/capbin" "$WORK/capbin/sentello-icmp"
setcap cap_net_raw+ep "$WORK/capbin/sentello-icmp"
mkfifo "$WORK/in"
chmod 666 "$WORK/in"
ip netns exec "$here" "${AS_NOBODY[@]}" "$WORK/capbin/sentello-icmp" <"$WORK/in" >"$WORK/idle" &
helper=$!
exec 3>"$WORK/in"
cleanup_hooks=("exec 3>&-" "${cleanup_hooks[@]}")
has_ready() { [[ $(stat -c %s "$WORK/idle") -ge 32 ]]; }
wait_for 20 has_ready || fail "the helper did not get ready as nobody"
# The namespace's shell wrapper has exec'd: $helper is the helper itself.
for set in CapEff CapPrm CapInh CapAmb; do
  value=$(awk -v f="$set:" '$1 == f { print $2 }' "/proc/$helper/status")
  [[ $value == 0000000000000000 ]] || fail "$set is $value once ready"
done
[[ $(awk '$1 == "NoNewPrivs:" { print $2 }' "/proc/$helper/status") == 1 ]] || fail "no_new_privs is not set"
raw_inodes=$(in_ns "$here" awk 'NR > 1 { print $10 }' /proc/net/raw)
held=""
for inode in $(ls -l "/proc/$helper/fd" | sed -n 's/.*socket:\[\([0-9]*\)\]$/\1/p'); do
  grep -qx "$inode" <<<"$raw_inodes" && held=yes
done
[[ -n $held ]] || fail "the helper holds no raw socket"
# Someone else's pings on loopback: their replies reach every raw socket.
before=$(echo_requests_in "$here")
in_ns "$here" ping -c 3 -i 0.2 -W 1 127.0.0.1 >/dev/null || fail "ping on loopback failed"
(( $(echo_requests_in "$here") - before == 3 )) || fail "echo requests other than ping's went out"
exec 3>&-
wait "$helper" || fail "the helper ended with $? once its input closed"
(( $(stat -c %s "$WORK/idle") == 32 )) || fail "the helper reported something it was not asked"

echo "as root its bounding set is emptied too"
exec 3<>"$WORK/in"
ip netns exec "$here" "$HELPER" <"$WORK/in" >"$WORK/idle-root" 3>&- &
helper=$!
root_ready() { [[ -e $WORK/idle-root && $(stat -c %s "$WORK/idle-root") -ge 32 ]]; }
wait_for 20 root_ready || fail "the helper did not get ready as root"
[[ $(awk '$1 == "CapBnd:" { print $2 }' "/proc/$helper/status") == 0000000000000000 ]] \
  || fail "the bounding set is not empty"
[[ $(awk '$1 == "CapEff:" { print $2 }' "/proc/$helper/status") == 0000000000000000 ]] \
  || fail "root's helper kept an effective capability"
exec 3>&-
wait "$helper" || true
echo "PASS"
