# Helpers for the agent's black-box tests. Source it after common.sh.
# AGENT is the built sentello-agent.
[[ -n "$BUILD_DIR" ]] || fail "no build folder given"
AGENT=$BUILD_DIR/sentello-agent
[[ -x $AGENT ]] || fail "$AGENT is not built"

# Two network namespaces joined by a veth pair: "here" (127.0.0.1 answers,
# and 192.0.2.1) and "there" (192.0.2.2, which ignores echo requests).
# Sets HERE and THERE; both are removed at exit.
make_namespaces() {
  need_root "network namespaces"
  need_cmd ip
  HERE="sentello-agent-$$-a"
  THERE="sentello-agent-$$-b"
  cleanup_hooks+=("ip netns del $HERE 2>/dev/null; ip netns del $THERE 2>/dev/null")
  ip netns add "$HERE"
  ip netns add "$THERE"
  ip -n "$HERE" link set lo up
  ip -n "$THERE" link set lo up
  ip link add name "ag$$" netns "$HERE" type veth peer name "ah$$" netns "$THERE"
  ip -n "$HERE" addr add 192.0.2.1/24 dev "ag$$"
  ip -n "$THERE" addr add 192.0.2.2/24 dev "ah$$"
  ip -n "$HERE" link set "ag$$" up
  ip -n "$THERE" link set "ah$$" up
  ip netns exec "$THERE" sysctl -qw net.ipv4.icmp_echo_ignore_all=1
}

# Echo requests that reached a namespace, answered or not.
echo_requests_in() {
  ip netns exec "$1" awk '/^IcmpMsg:/ { if (!h) { for (i = 1; i <= NF; i++) if ($i == "InType8") c = i; h = 1 } else print (c ? $c : 0) }' /proc/net/snmp
}
requests_reach() { [[ $(echo_requests_in "$1") -ge $2 ]]; }

# Starts the agent in namespace HERE with French settings, standard error in
# $WORK/agent.err; sets agent_pid (the agent itself: ip netns exec replaces
# itself with it). Usage: start_agent OPTION...
start_agent() {
  (cd / && exec ip netns exec "$HERE" env LC_ALL=fr_FR.UTF-8 "$AGENT" "$@") \
    >"$WORK/agent.out" 2>"$WORK/agent.err" &
  agent_pid=$!
  cleanup_hooks=("kill $agent_pid 2>/dev/null" "${cleanup_hooks[@]}")
}

in_here() { ip netns exec "$HERE" "$@"; }

# Starts the agent on the list in folder $1, serving /metrics on
# 127.0.0.1:9813 in namespace HERE, and waits until its endpoint answers.
# Usage: start_agent_endpoint FOLDER
start_agent_endpoint() {
  start_agent --data-dir "$1" --listen :9813
  wait_for 30 in_here curl -sf -o /dev/null http://127.0.0.1:9813/-/healthy \
    || fail "the endpoint did not answer: $(cat "$WORK/agent.err")"
}

# The log's lines, in UTF-8 without CR.
log_lines() { iconv -f WINDOWS-1252 -t UTF-8 "$1/ips.log" | tr -d '\r'; }
log_has() { log_lines "$1" | grep -qF -- "$2"; }
count_log_lines() { log_lines "$1" | wc -l; }
ended() { ! kill -0 "$1" 2>/dev/null; }
