#!/usr/bin/env bash
# A router in a second namespace answers "destination unreachable" (host
# unreachable for an unreachable route, "administratively prohibited" for a
# prohibit route) for the addresses behind it: "erreur" well before the 2 s
# time-out, by each means; the same over IPv6 (ICMPv6 "no route" and
# "administratively prohibited"). The router itself answers, so the path
# works.
source "$(dirname "$0")/lib/common.sh"
source "$SOURCE_DIR/tests/tools/probe_netns.sh"

for means in "${ALL_MEANS[@]}"; do
  # A fresh router for each means: a router sends at most 5 such errors in a
  # burst to one sender, then one a second.
  new_ns here
  new_ns router
  link_ns "$here" "$router"
  open_ping_group "$here"
  ip -n "$here" route add 203.0.113.0/24 via 192.0.2.2
  ip -n "$here" route add 198.51.100.0/24 via 192.0.2.2
  in_ns "$router" sysctl -qw net.ipv4.ip_forward=1
  ip -n "$router" route add unreachable 203.0.113.0/24
  ip -n "$router" route add prohibit 198.51.100.0/24
  link_ns6 "$here" "$router"
  ip -n "$here" -6 route add 2001:db8:3::/48 via 2001:db8:f::2
  in_ns "$router" sysctl -qw net.ipv6.conf.all.forwarding=1
  ip -n "$router" -6 route add unreachable 2001:db8:3::/64
  ip -n "$router" -6 route add prohibit 2001:db8:3:1::/64

  probe "$here" --means "$means" 192.0.2.2
  expect ok "$means" 0 1500 "the router by $means"
  probe "$here" --means "$means" 2001:db8:f::2
  expect ok "$means" 0 1500 "the router over IPv6 by $means"
  for address in 203.0.113.9 198.51.100.9 2001:db8:3::9 2001:db8:3:1::9; do
    probe "$here" --means "$means" "$address"
    expect erreur "$means" 0 1500 "$address behind the router by $means"
  done
done
echo "PASS"
