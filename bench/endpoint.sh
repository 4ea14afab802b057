# shellcheck shell=bash
# Sourced by the benches of the agent's HTTP endpoint, with `build` set:
# checks what they need, makes namespace.sh's namespace, and starts the
# agent there on a list of loopback addresses, serving 127.0.0.1:9813.
[[ -x $build/sentello-agent ]] || { echo "build sentello-agent first" >&2; exit 1; }
[[ $(id -u) -eq 0 ]] || { echo "needs root for a network namespace of its own" >&2; exit 1; }
for c in ip curl python3; do command -v $c >/dev/null || { echo "$c is not installed" >&2; exit 1; }; done

source "$(dirname "${BASH_SOURCE[0]}")/namespace.sh"

wait_until() { local n; for n in $(seq 1200); do "$@" && return 0; sleep 0.1; done; echo "gave up waiting: $*" >&2; exit 1; }
rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }

# Starts the agent on $1 machines (127.0.x.y, all answering) and waits for
# its first check. Sets agent (its pid) and answer_bytes (the size of one
# scrape).
start_endpoint_agent() {
  local i
  mkdir "$work/data"
  for ((i = 1; i <= $1; i++)); do printf '127.0.%d.%d;Machine %d\r\n' $((i / 250)) $((i % 250 + 1)) "$i"; done >"$work/data/ips.txt"
  ip netns exec "$ns" env LC_ALL=C.UTF-8 "$build/sentello-agent" --data-dir "$work/data" --listen 127.0.0.1:9813 2>/dev/null &
  agent=$!
  pids+=("$agent")
  checked() { in_ns curl -sf -m 10 http://127.0.0.1:9813/metrics 2>/dev/null | grep '^sentello_last_check_timestamp_seconds' >/dev/null; }
  wait_until checked
  answer_bytes=$(in_ns curl -sf http://127.0.0.1:9813/metrics | wc -c)
}
