# Network namespaces for the probe's shell tests. Source it after
# tests/system/lib/common.sh. Every namespace made here is removed on exit;
# packets only ever go to loopback or to documentation addresses routed
# inside these namespaces.

need_root "network namespaces"
need_cmd ip setpriv
[[ -n "$BUILD_DIR" ]] || fail "no build folder given"

# The tools, copied where an unprivileged user can run them.
chmod 755 "$WORK"
mkdir -p "$WORK/bin"
for tool in probe_tool icmp_responder; do
  [[ -x "$BUILD_DIR/tests/$tool" ]] || fail "$BUILD_DIR/tests/$tool is not built"
  cp "$BUILD_DIR/tests/$tool" "$WORK/bin/"
done
# The helper beside the probe tool, where the tool looks for it first.
[[ -x "$BUILD_DIR/sentello-icmp" ]] || fail "$BUILD_DIR/sentello-icmp is not built"
cp "$BUILD_DIR/sentello-icmp" "$WORK/bin/"
chmod 755 "$WORK/bin" "$WORK/bin/"*
PROBE_TOOL=$WORK/bin/probe_tool
HELPER=$WORK/bin/sentello-icmp
RESPONDER=$WORK/bin/icmp_responder
AS_NOBODY=(setpriv --reuid=nobody --regid=nogroup --clear-groups)

ns_count=0
# Makes a namespace with its loopback up and stores its name in the variable
# named by $1 (no subshell, so that every name is new).
new_ns() {
  local name="sentello-$$-$ns_count"
  ns_count=$((ns_count + 1))
  printf -v "$1" '%s' "$name"
  ip netns add "$name"
  ip -n "$name" link set lo up
  # ICMP errors are rate-limited per peer and, for the types in the masks,
  # by a namespace-wide budget whose newer kernels spend a random amount per
  # message; the tests send several in a row, so no type is limited here.
  ip netns exec "$name" sysctl -qw net.ipv4.icmp_ratelimit=0
  ip netns exec "$name" sysctl -qw net.ipv6.icmp.ratelimit=0
  ip netns exec "$name" sysctl -qw net.ipv4.icmp_ratemask=0
  # The IPv6 mask names types; 0 is none that is ever sent.
  ip netns exec "$name" sysctl -qw net.ipv6.icmp.ratemask=0 2>/dev/null || true
}
remove_all_ns() {
  local n
  for n in $(ip netns list | awk '{print $1}' | grep "^sentello-$$-" || true); do
    ip netns pids "$n" 2>/dev/null | xargs -r kill 2>/dev/null || true
    ip netns del "$n" || true
  done
}
cleanup_hooks+=("remove_all_ns")

in_ns() { local ns=$1; shift; ip netns exec "$ns" "$@"; }

# Links two namespaces with a veth pair: $1 gets 192.0.2.1/24, $2 192.0.2.2/24.
link_ns() {
  local a=$1 b=$2
  ip link add name "va$$" netns "$a" type veth peer name "vb$$" netns "$b"
  ip -n "$a" addr add 192.0.2.1/24 dev "va$$"
  ip -n "$b" addr add 192.0.2.2/24 dev "vb$$"
  ip -n "$a" link set "va$$" up
  ip -n "$b" link set "vb$$" up
}

# Gives the veth pair of link_ns IPv6 addresses too: $1 2001:db8:f::1/64,
# $2 2001:db8:f::2/64, usable at once (no duplicate address detection).
link_ns6() {
  ip -n "$1" addr add 2001:db8:f::1/64 dev "va$$" nodad
  ip -n "$2" addr add 2001:db8:f::2/64 dev "vb$$" nodad
}

# Who may open an ICMP datagram socket in the namespace: everyone, or no one.
open_ping_group() { in_ns "$1" sysctl -qw net.ipv4.ping_group_range="0 2147483647"; }
close_ping_group() { in_ns "$1" sysctl -qw net.ipv4.ping_group_range="1 0"; }

# Runs the probe tool in a namespace (extra words before the tool: a user
# switch) and sets RESULT, MEANS and MS from its one line of output.
# Usage: probe NS [--as-nobody] [tool options] ADDRESS
probe() {
  local ns=$1; shift
  local prefix=()
  if [[ "${1:-}" == "--as-nobody" ]]; then prefix=("${AS_NOBODY[@]}"); shift; fi
  local line
  line=$(in_ns "$ns" "${prefix[@]}" "$PROBE_TOOL" "$@") || fail "probe_tool $* failed"
  RESULT=$(sed -n 's/^result=\([^ ]*\) .*/\1/p' <<<"$line")
  MEANS=$(sed -n 's/.* means=\([^ ]*\) .*/\1/p' <<<"$line")
  MS=$(sed -n 's/.* ms=\([0-9]*\)$/\1/p' <<<"$line")
  echo "  probe $*: result='$RESULT' means=$MEANS ms=$MS"
}

# Checks the last probe. Usage: expect RESULT MEANS MIN_MS MAX_MS WHAT
expect() {
  local result=$1 means=$2 min=$3 max=$4 what=$5
  [[ "$RESULT" == "$result" ]] || fail "$what: result '$RESULT', expected '$result'"
  [[ "$MEANS" == "$means" ]] || fail "$what: means $MEANS, expected $means"
  (( MS >= min && MS <= max )) || fail "$what: took $MS ms, expected $min..$max"
}

# Echo requests that reached this namespace so far, answered or not.
echo_requests_in() {
  in_ns "$1" awk '/^IcmpMsg:/ { if (!h) { for (i = 1; i <= NF; i++) if ($i == "InType8") c = i; h = 1 } else print (c ? $c : 0) }' /proc/net/snmp
}

# IP packets this namespace has sent so far.
ip_out_requests() {
  in_ns "$1" awk '/^Ip:/ { if (!h) { for (i = 1; i <= NF; i++) if ($i == "OutRequests") c = i; h = 1 } else print $c }' /proc/net/snmp
}

# ICMPv6 echo requests this namespace has sent so far.
ip6_out_requests() {
  in_ns "$1" awk '$1 == "Icmp6OutEchos" { print $2 }' /proc/net/snmp6
}

# Starts the hand-made responder in a namespace; stops the previous one.
responder_pid=""
start_responder() {
  local ns=$1 steps=$2
  stop_responder
  rm -f "$WORK/responder.ready"
  # Started directly, not through in_ns, so that $! is the responder itself.
  ip netns exec "$ns" "$RESPONDER" "$WORK/responder.ready" "$steps" &
  responder_pid=$!
  wait_for 10 test -e "$WORK/responder.ready" || fail "the responder did not start"
}
stop_responder() {
  if [[ -n "$responder_pid" ]]; then
    kill "$responder_pid" 2>/dev/null || true
    wait "$responder_pid" 2>/dev/null || true
    responder_pid=""
  fi
}
cleanup_hooks=("stop_responder" "${cleanup_hooks[@]}")

# The three means, in the order the probe tries them.
ALL_MEANS=(datagram helper program)
