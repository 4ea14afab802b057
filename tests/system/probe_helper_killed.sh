#!/usr/bin/env bash
# sentello-icmp killed while a check waits on silent machines (routed to a
# tun device nobody reads): every request it held ends as "erreur" and the
# check ends; the next round starts a new helper, through which loopback
# answers.
source "$(dirname "$0")/lib/common.sh"
source "$SOURCE_DIR/tests/tools/probe_netns.sh"

new_ns ns
close_ping_group "$ns"
ip -n "$ns" tuntap add mode tun name silent0
ip -n "$ns" link set silent0 up
ip -n "$ns" route add 198.51.100.0/24 dev silent0

# Loopback first: the round after the kill starts with it.
addresses=(127.0.0.1 198.51.100.1 198.51.100.2 198.51.100.3)
out=$(in_ns "$ns" "$PROBE_TOOL" --means helper --batch --kill-helper "${addresses[@]}") \
  || fail "probe_tool failed"
echo "$out" | sed 's/^/  /'
mapfile -t lines <<<"$out"
(( ${#lines[@]} == 9 )) || fail "expected 9 lines"
for i in 1 2 3; do
  [[ ${lines[$i]} == "result=erreur means=helper "* ]] || fail "silent machine $i: ${lines[$i]}"
done
[[ ${lines[4]} =~ ^helper=([0-9]+),([0-9]+)$ ]] || fail "no helper line: ${lines[4]}"
old=${BASH_REMATCH[1]} new=${BASH_REMATCH[2]}
(( new > 0 && new != old )) || fail "no new helper was started ($old, $new)"
[[ ${lines[5]} == "result=ok means=helper "* ]] || fail "loopback after the restart: ${lines[5]}"
for i in 6 7 8; do
  [[ ${lines[$i]} == "result=erreur means=helper "* ]] || fail "silent machine, later: ${lines[$i]}"
done
echo "PASS"
