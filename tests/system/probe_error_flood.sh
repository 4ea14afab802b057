#!/usr/bin/env bash
# Another user sends UDP to closed loopback ports as fast as they can: the
# kernel answers each datagram with an ICMP port unreachable, unlimited on
# loopback, and hands every one to each raw ICMP socket whose filter lets it
# in. While they do, a check of 2000 loopback machines through the helper
# finds every one answering, and the helper's socket drops nothing: its
# filter keeps out the errors that quote no request of its own.
source "$(dirname "$0")/lib/common.sh"
source "$SOURCE_DIR/tests/tools/probe_netns.sh"
# The system's python3, which the user nobody may run (one found on root's
# PATH may live in root's home).
need_cmd /usr/bin/python3

new_ns ns
close_ping_group "$ns"
addresses=()
for i in $(seq 0 1999); do addresses+=("127.0.$((i / 250 + 1)).$((i % 250 + 1))"); done

# ICMP messages of one kind this namespace has sent so far.
icmp_out() {
  in_ns "$ns" awk -v name="$1" '/^Icmp:/ { if (!h) { for (i = 1; i <= NF; i++) if ($i == name) c = i; h = 1 } else print $c }' /proc/net/snmp
}
# Packets dropped by the namespace's raw ICMP sockets (the helper's alone
# here) because their receive buffer was full, the last field of
# /proc/net/raw; nothing while there is no such socket.
helper_drops() {
  in_ns "$ns" awk '$2 ~ /:0001$/ { n++; d += $NF } END { if (n) print d }' /proc/net/raw
}

# One sender per core, as nobody, to ports nothing listens on.
flooders=()
for _ in 1 2; do
  ip netns exec "$ns" "${AS_NOBODY[@]}" /usr/bin/python3 -c '
import socket
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
while True:
    for port in range(33434, 33534):
        try:
            s.sendto(b"x", ("127.0.0.1", port))
        except OSError:
            pass
' &
  flooders+=($!)
done
cleanup_hooks=("kill ${flooders[*]} 2>/dev/null" "${cleanup_hooks[@]}")
before=$(icmp_out OutDestUnreachs)
flooding() { (( $(icmp_out OutDestUnreachs) > before + 10000 )); }
wait_for 30 flooding || fail "the flood of port unreachables did not start"

# The helper's socket lives only while the check runs: read its drops
# meanwhile. Those of its first moments, before its filter is on and while
# nothing is asked yet, cost no answer: count from the first reading.
in_ns "$ns" "$PROBE_TOOL" --means helper --batch "${addresses[@]}" >"$WORK/results" &
check=$!
: >"$WORK/drops"
while kill -0 "$check" 2>/dev/null; do
  helper_drops >>"$WORK/drops"
  sleep 0.1
done
wait "$check" || fail "probe_tool failed"
sent=$(( $(icmp_out OutDestUnreachs) - before ))
kill "${flooders[@]}" 2>/dev/null || true
wait "${flooders[@]}" 2>/dev/null || true

ok=$(grep -c '^result=ok means=helper ' "$WORK/results" || true)
[[ -s $WORK/drops ]] || fail "the helper's socket was never seen"
first=$(head -n1 "$WORK/drops")
last=$(tail -n1 "$WORK/drops")
echo "  $sent port unreachables sent; helper: $ok of 2000 ok," \
     "its socket dropped $((last - first)) packets during the check ($last in all)"
(( ok == 2000 )) || fail "$((2000 - ok)) answering machines taken for silent beside the flood"
(( last == first )) || fail "the helper's socket dropped $((last - first)) packets during the check"
echo "PASS"
