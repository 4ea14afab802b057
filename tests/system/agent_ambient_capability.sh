#!/usr/bin/env bash
# The agent as its systemd unit runs it: an ordinary user given CAP_NET_RAW
# as an ambient capability only (no file capability, and no datagram socket
# in a namespace of its own, whose ping_group_range is closed). The agent
# keeps the capability in no effective set and holds no raw socket; its
# child sentello-icmp opens the raw socket, gives up every capability and
# answers the checks.
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/agent.sh"
need_cmd setpriv ss
make_namespaces
[[ -x $BUILD_DIR/sentello-icmp ]] || fail "sentello-icmp is not built"

# Where nobody can read the programs and write the data.
chmod 755 "$WORK"
app=$WORK/app
mkdir "$app"
cp "$AGENT" "$BUILD_DIR/sentello-icmp" "$app/"
data=$WORK/data
mkdir "$data"
printf '127.0.0.1;Boucle locale\r\n192.0.2.2;Silencieuse\r\n' >"$data/ips.txt"
chown -R nobody:nogroup "$data"

(cd / && exec ip netns exec "$HERE" setpriv --reuid=nobody --regid=nogroup --clear-groups \
   --inh-caps +net_raw --ambient-caps +net_raw \
   env LC_ALL=fr_FR.UTF-8 "$app/sentello-agent" --data-dir "$data" --interval 1 \
   --metrics-file "$data/metrics.prom") >"$WORK/agent.out" 2>"$WORK/agent.err" &
agent_pid=$!
cleanup_hooks=("kill $agent_pid 2>/dev/null" "${cleanup_hooks[@]}")

# A complete check writes the metrics file.
wait_for 60 test -s "$data/metrics.prom" \
  || fail "no check completed: $(cat "$WORK/agent.err")"
grep -q '^sentello_up{ip="127.0.0.1",description="Boucle locale"} 1$' "$data/metrics.prom" \
  || fail "127.0.0.1 did not answer: $(grep sentello_up "$data/metrics.prom")"
grep -q '^sentello_up{ip="192.0.2.2",description="Silencieuse"} 0$' "$data/metrics.prom" \
  || fail "192.0.2.2 answered: $(grep sentello_up "$data/metrics.prom")"
echo "checks answered as nobody with an ambient CAP_NET_RAW"

cap() { awk -v f="$2:" '$1 == f { print $2 }' "/proc/$1/status"; }
[[ $(cap "$agent_pid" CapEff) == 0000000000000000 ]] || fail "the agent's effective set: $(cap "$agent_pid" CapEff)"
[[ $(cap "$agent_pid" CapAmb) == 0000000000002000 ]] || fail "the agent's ambient set: $(cap "$agent_pid" CapAmb)"
[[ $(cap "$agent_pid" CapPrm) == 0000000000002000 ]] || fail "the agent's permitted set: $(cap "$agent_pid" CapPrm)"
echo "agent: no effective capability, CAP_NET_RAW ambient only"

helper_pid=$(pgrep -P "$agent_pid" -x sentello-icmp) || fail "the agent has no sentello-icmp child"
for set in CapEff CapPrm CapInh CapAmb; do
  [[ $(cap "$helper_pid" $set) == 0000000000000000 ]] || fail "sentello-icmp's $set: $(cap "$helper_pid" $set)"
done
echo "sentello-icmp: every capability set empty"

raw=$(ip netns exec "$HERE" ss -w -a -p)
grep -q "pid=$helper_pid," <<<"$raw" || fail "sentello-icmp holds no raw socket: $raw"
! grep -q "pid=$agent_pid," <<<"$raw" || fail "the agent holds a raw socket: $raw"
echo "the raw socket is sentello-icmp's alone"

kill -TERM "$agent_pid"
wait_for 30 ended "$agent_pid" || fail "the agent did not stop on SIGTERM"
wait "$agent_pid" && status=0 || status=$?
[[ $status -eq 0 ]] || fail "exit status $status after SIGTERM"
echo "PASS"
