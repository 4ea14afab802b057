#!/usr/bin/env bash
# IPv6 by each means, in a namespace of its own: ::1 answers; an address
# routed to a tun device nobody reads is silent ("erreur" after the 2 s
# time-out); an unreachable route and a prohibit route give "erreur" at
# once; an IPv4-mapped address goes out as IPv4; "::", multicast and an
# unknown zone give "erreur" and send nothing. The means are the ICMPv6
# datagram socket, sentello-icmp run by nobody with cap_net_raw, and ping -6,
# each as nobody, each over one batch of both families.
source "$(dirname "$0")/lib/common.sh"
source "$SOURCE_DIR/tests/tools/probe_netns.sh"
need_cmd setcap

new_ns ns
ip -n "$ns" tuntap add mode tun name silent0
ip -n "$ns" link set silent0 up
ip -n "$ns" -6 route add 2001:db8:1::/64 dev silent0
ip -n "$ns" -6 route add unreachable 2001:db8:2::/65
ip -n "$ns" -6 route add prohibit 2001:db8:2:0:8000::/65
ip -n "$ns" route add 198.51.100.0/24 dev silent0

mkdir -p "$WORK/capbin"
cp "$HELPER" "$WORK/capbin/sentello-icmp"
chmod 755 "$WORK/capbin" "$WORK/capbin/sentello-icmp"
setcap cap_net_raw+ep "$WORK/capbin/sentello-icmp"

# address, result, fewest and most milliseconds from the batch's start.
rows=(
  "::1 ok 0 1500"
  "0:0:0:0:0:0:0:1 ok 0 1500"
  "2001:db8:1::7 erreur 1900 6000"
  "2001:db8:2::7 erreur 0 1000"
  "2001:db8:2:0:8000::7 erreur 0 1000"
  "::ffff:127.0.0.1 ok 0 1500"
  "127.0.0.1 ok 0 1500"
  "198.51.100.7 erreur 1900 6000"
)
refused=(:: ff02::1 ff0e::101 "fe80::1%sentello-none" "::ffff:0.0.0.0" "::1 x" "[::1]")

# Usage: batch MEANS LABEL [tool options]: probes every row in one batch.
batch() {
  local means=$1 label=$2; shift 2
  local addresses=() row i=0 line address result min max
  for row in "${rows[@]}"; do addresses+=("${row%% *}"); done
  lines_of out in_ns "$ns" "${AS_NOBODY[@]}" "$PROBE_TOOL" --means "$means" "$@" --batch "${addresses[@]}"
  (( ${#out[@]} == ${#rows[@]} )) || fail "$label: ${#out[@]} results for ${#rows[@]} addresses"
  for row in "${rows[@]}"; do
    read -r address result min max <<<"$row"
    line=${out[i]}
    i=$((i + 1))
    echo "  $label $address: $line"
    [[ $line =~ ^result=([a-z]*)\ means=([a-z]*)\ ms=([0-9]+)$ ]] || fail "$label $address: $line"
    [[ ${BASH_REMATCH[1]} == "$result" ]] || fail "$label $address: ${BASH_REMATCH[1]}, expected $result"
    [[ ${BASH_REMATCH[2]} == "$means" ]] || fail "$label $address: by ${BASH_REMATCH[2]}, not $means"
    (( BASH_REMATCH[3] >= min && BASH_REMATCH[3] <= max )) \
      || fail "$label $address: after ${BASH_REMATCH[3]} ms, expected $min..$max"
  done
  local before after
  before=$(ip6_out_requests "$ns")
  lines_of out in_ns "$ns" "${AS_NOBODY[@]}" "$PROBE_TOOL" --means "$means" "$@" --batch "${refused[@]}"
  after=$(ip6_out_requests "$ns")
  for line in "${out[@]}"; do
    [[ $line =~ ^result=erreur\ means=$means\ ms=([0-9]+)$ ]] && (( BASH_REMATCH[1] < 1000 )) \
      || fail "$label, refused destinations: $line"
  done
  (( ${#out[@]} == ${#refused[@]} )) || fail "$label: ${#out[@]} results for ${#refused[@]} refused texts"
  (( before == after )) || fail "$label: $((after - before)) echo requests went out for refused texts"
}

open_ping_group "$ns"
batch datagram "datagram socket"
close_ping_group "$ns"
batch helper "helper as nobody with cap_net_raw" --helper "$WORK/capbin/sentello-icmp"
batch program "ping -6"
echo "PASS"
