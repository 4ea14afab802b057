#!/usr/bin/env bash
# The kernel's receive stamp decides, not when the reply is read: with the
# probing process stopped while the reply comes in, a reply stamped 2.2 s
# after its request is "erreur", and one stamped 0.5 s after it is "ok",
# though both are read only after the 2 s time-out. By each means whose
# replies the probing process reads itself or through the helper.
source "$(dirname "$0")/lib/common.sh"
source "$SOURCE_DIR/tests/tools/probe_netns.sh"

new_ns here
new_ns there
link_ns "$here" "$there"
open_ping_group "$here"
in_ns "$there" sysctl -qw net.ipv4.icmp_echo_ignore_all=1

echo_replies_in() {
  in_ns "$1" awk '/^IcmpMsg:/ { if (!h) { for (i = 1; i <= NF; i++) if ($i == "InType0") c = i; h = 1 } else print (c ? $c : 0) }' /proc/net/snmp
}
at_least() { (( $($1 "$2") >= $3 )); }
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
past() { (( $(now_ms) >= $1 )); }

# steps | expected | means
cases=(
  "late+good|erreur|datagram helper"
  "pause+pause+pause+pause+pause+good|ok|datagram helper"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r steps expected meansList <<<"$entry"
  start_responder "$there" "$steps"
  for means in $meansList; do
    asked=$(echo_requests_in "$there")
    replied=$(echo_replies_in "$here")
    ip netns exec "$here" "$PROBE_TOOL" --means "$means" 192.0.2.2 >"$WORK/late.out" &
    tool=$!
    wait_for 20 at_least echo_requests_in "$there" $((asked + 1)) || fail "no request reached the peer"
    kill -STOP "$tool"
    stopped=$(now_ms)
    wait_for 20 at_least echo_replies_in "$here" $((replied + 1)) || fail "no reply came back"
    # Past the time-out of the request, whatever came in meanwhile.
    wait_for 20 past $((stopped + 2500)) || fail "the clock stands still"
    kill -CONT "$tool"
    wait "$tool" || fail "probe_tool failed"
    line=$(cat "$WORK/late.out")
    echo "  $steps by $means: $line"
    [[ $line == "result=$expected means=$means "* ]] || fail "$steps by $means: expected $expected, got $line"
  done
done
stop_responder
echo "PASS"
