#!/usr/bin/env bash
# Replies that are not the answer to this very request do not count, and the
# wait goes on: a reply from another address, with another sequence number,
# another identifier, a broken checksum, or data other than ours. An ICMP error about another
# request is ignored; one about this request ends the wait at once. A
# hand-made responder in the peer namespace sends them; the peer's kernel
# ignores echo requests itself.
source "$(dirname "$0")/lib/common.sh"
source "$SOURCE_DIR/tests/tools/probe_netns.sh"

new_ns here
new_ns there
link_ns "$here" "$there"
open_ping_group "$here"
in_ns "$there" sysctl -qw net.ipv4.icmp_echo_ignore_all=1

forged="bad-source+bad-seq+bad-id+bad-checksum+bad-data"

# steps | result | least ms | most ms | means
# The ping program stops at the first reply it takes, forged or not; the
# probe then reads its report and gives "erreur" without waiting further.
cases=(
  "good|ok|0|1500|datagram helper program"
  "$forged|erreur|1900|6000|datagram helper"
  "$forged|erreur|0|6000|program"
  "$forged+pause+good|ok|0|1500|datagram helper"
  "stale-error+pause+good|ok|0|1500|datagram helper"
  "error|erreur|0|1500|datagram helper program"
  "bad-data|erreur|1900|6000|datagram helper"
  "bad-data|erreur|0|6000|program"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r steps result least most meansList <<<"$entry"
  echo "responder: $steps"
  start_responder "$there" "$steps"
  for means in $meansList; do
    probe "$here" --means "$means" 192.0.2.2
    expect "$result" "$means" "$least" "$most" "'$steps' by $means"
  done
done
stop_responder
echo "PASS"
