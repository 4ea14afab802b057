#!/usr/bin/env bash
# A machine that is there but does not answer echo (its kernel ignores them):
# "erreur" after the 2 s time-out, by each means. The same machine answering
# shows that the path itself works.
source "$(dirname "$0")/lib/common.sh"
source "$SOURCE_DIR/tests/tools/probe_netns.sh"

new_ns here
new_ns there
link_ns "$here" "$there"
open_ping_group "$here"

for means in "${ALL_MEANS[@]}"; do
  in_ns "$there" sysctl -qw net.ipv4.icmp_echo_ignore_all=0
  probe "$here" --means "$means" 192.0.2.2
  expect ok "$means" 0 1500 "answering peer by $means"

  in_ns "$there" sysctl -qw net.ipv4.icmp_echo_ignore_all=1
  probe "$here" --means "$means" 192.0.2.2
  # The ping program counts its 2 s from its own start; allow for that.
  expect erreur "$means" 1900 6000 "silent peer by $means"
done
echo "PASS"
