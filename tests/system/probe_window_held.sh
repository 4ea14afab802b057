#!/usr/bin/env bash
# A check goes on while the thread that asked for it is held away from its
# event loop (a window being resized, a slow redraw): with each means, every
# request of a batch of loopback addresses leaves and is answered while the
# asker is held, and every result is then "ok".
source "$(dirname "$0")/lib/common.sh"
source "$SOURCE_DIR/tests/tools/probe_netns.sh"

count=300
addresses=()
for ((i = 1; i <= count; i++)); do addresses+=("127.0.$((i / 200)).$((i % 200 + 1))"); done

for means in "${ALL_MEANS[@]}"; do
  new_ns ns
  open_ping_group "$ns"
  out=$(in_ns "$ns" "$PROBE_TOOL" --means "$means" --batch --hold "${addresses[@]}") \
    || fail "probe_tool failed with $means"
  mapfile -t lines <<<"$out"
  [[ ${lines[0]} == "held=$count" ]] \
    || fail "$means: ${lines[0]} while the asker was held, expected held=$count"
  ok=$(grep -c "^result=ok means=$means " <<<"$out" || true)
  (( ok == count )) || fail "$means: $ok of $count answered"
  echo "  $means: $count answered while the asker was held"
done
echo "PASS"
