# Helpers for the host name tests: a network and mount namespace of the
# test's own, whose /etc/resolv.conf names a server on 127.0.0.53, and the
# agent run there with its metrics file.

# Runs the calling script again inside new network and mount namespaces;
# returns at once when already inside. Call it before sourcing common.sh,
# whose work folder must belong to the run inside.
# Usage: enter_own_namespaces "$@"
enter_own_namespaces() {
  [[ ${SENTELLO_OWN_NAMESPACES:-} == 1 ]] && return 0
  [[ $(id -u) -eq 0 ]] || { echo "SKIP: needs root (network and mount namespaces)"; exit 77; }
  command -v unshare >/dev/null || { echo "SKIP: unshare is not installed"; exit 77; }
  SENTELLO_OWN_NAMESPACES=1 exec unshare -n -m bash "$0" "$@"
}

# Loopback up with 127.0.0.53, and /etc/resolv.conf replaced (in this mount
# namespace only) by $WORK/resolv.conf, naming 127.0.0.53. The test may
# rewrite $WORK/resolv.conf later to name another server.
use_own_resolv_conf() {
  mount --make-rprivate /
  ip link set lo up
  ip addr add 127.0.0.53/8 dev lo
  echo "nameserver 127.0.0.53" >"$WORK/resolv.conf"
  mount --bind "$WORK/resolv.conf" /etc/resolv.conf
}

# Starts the agent on folder $1 in this namespace, checking every 60 s and
# writing $1/metrics.prom, and waits for its first check. Sets metrics and
# agent_pid; the agent is ended at exit.
start_agent_with_metrics() {
  metrics=$1/metrics.prom
  (cd / && exec env LC_ALL=fr_FR.UTF-8 "$AGENT" --data-dir "$1" --interval 60 --metrics-file "$metrics") \
    >"$WORK/agent.out" 2>"$WORK/agent.err" &
  agent_pid=$!
  cleanup_hooks=("kill $agent_pid 2>/dev/null" "${cleanup_hooks[@]}")
  wait_for 60 test -s "$metrics" || fail "no first check: $(cat "$WORK/agent.err")"
}

last_check() { grep '^sentello_last_check_timestamp_seconds' "$metrics" 2>/dev/null || true; }
# Has the agent check now (SIGUSR1) and waits until the metrics file shows it.
check_now() {
  local before
  before=$(last_check)
  kill -USR1 "$agent_pid"
  wait_for 60 bash -c "[[ \$(grep '^sentello_last_check_timestamp_seconds' '$metrics') != '$before' ]]" \
    || fail "no check after SIGUSR1: $(cat "$WORK/agent.err")"
}
has() { grep -qF -- "$1" "$metrics" || fail "not in the metrics file: $1"$'\n'"$(cat "$metrics")"; }
