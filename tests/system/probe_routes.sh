#!/usr/bin/env bash
# Routes that refuse the request on this very machine: an unreachable route,
# a prohibit route, no route at all, and the broadcast address. The send
# fails and the probe gives "erreur" at once, by each means.
source "$(dirname "$0")/lib/common.sh"
source "$SOURCE_DIR/tests/tools/probe_netns.sh"

new_ns ns
open_ping_group "$ns"
ip -n "$ns" route add unreachable 192.0.2.0/24
ip -n "$ns" route add prohibit 198.51.100.0/24

for means in "${ALL_MEANS[@]}"; do
  for address in 192.0.2.7 198.51.100.7 203.0.113.7 255.255.255.255; do
    probe "$ns" --means "$means" "$address"
    expect erreur "$means" 0 1500 "$address by $means"
  done
done
echo "PASS"
