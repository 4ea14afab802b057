#!/usr/bin/env bash
# Another user's `ping -f` flooding loopback while a check of 1000 loopback
# machines runs: no machine is taken for silent, by the datagram socket or
# by the helper (whose socket filter keeps out every other reply).
source "$(dirname "$0")/lib/common.sh"
source "$SOURCE_DIR/tests/tools/probe_netns.sh"

new_ns ns
addresses=()
for i in $(seq 0 999); do addresses+=("127.0.$((i / 250 + 1)).$((i % 250 + 1))"); done

for means in datagram helper; do
  [[ $means == datagram ]] && open_ping_group "$ns" || close_ping_group "$ns"
  ip netns exec "$ns" ping -f -q 127.0.0.1 >/dev/null 2>&1 &
  flood=$!
  before=$(echo_requests_in "$ns")
  flooding() { (( $(echo_requests_in "$ns") > before + 1000 )); }
  wait_for 20 flooding || fail "the flood did not start"
  out=$(in_ns "$ns" "$PROBE_TOOL" --means "$means" --batch "${addresses[@]}") || fail "probe_tool failed"
  kill "$flood"; wait "$flood" 2>/dev/null || true
  ok=$(grep -c "^result=ok means=$means " <<<"$out" || true)
  echo "  $means: $ok of 1000 ok beside the flood"
  (( ok == 1000 )) || fail "$((1000 - ok)) loopback machines taken for silent by $means"
done
echo "PASS"
