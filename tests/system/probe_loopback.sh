#!/usr/bin/env bash
# The real probe against the loopback of a namespace of its own, with each of
# the three means alone: 127.0.0.1 answers; a text that is not an address, and
# 0.0.0.0, give "erreur" at once and send nothing.
source "$(dirname "$0")/lib/common.sh"
source "$SOURCE_DIR/tests/tools/probe_netns.sh"

new_ns ns
open_ping_group "$ns"

for means in "${ALL_MEANS[@]}"; do
  echo "means: $means"
  probe "$ns" --means "$means" 127.0.0.1
  expect ok "$means" 0 1500 "127.0.0.1 by $means"
  probe "$ns" --means "$means" 127.0.0.9
  expect ok "$means" 0 1500 "another loopback address by $means"

  for text in abc "" "1.2.3.4.5" "256.0.0.1" "127.0.0.1x" "127.0.0.1 2" " 127.0.0.1" "0x" "08.0.0.1" 0.0.0.0 0; do
    before=$(ip_out_requests "$ns")
    probe "$ns" --means "$means" "$text"
    after=$(ip_out_requests "$ns")
    expect erreur "$means" 0 1000 "'$text' by $means"
    [[ "$before" == "$after" ]] || fail "'$text' by $means sent $((after - before)) packets"
  done
  # The counter does move when something is sent.
  before=$(ip_out_requests "$ns")
  probe "$ns" --means "$means" 127.0.0.1
  after=$(ip_out_requests "$ns")
  (( after > before )) || fail "the packet counter did not move for 127.0.0.1 by $means"
done
echo "PASS"
