# shellcheck shell=bash
# Sourced by the agent benches: a work folder and a network namespace of the
# bench's own with its loopback up; at exit the processes listed in `pids`
# are ended and both are removed. Nothing the bench sends leaves it.
work=$(mktemp -d /tmp/sentello-bench.XXXXXX)
ns=sentello-bench-$$
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; ip netns del "$ns" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
ip netns add "$ns"
ip -n "$ns" link set lo up
in_ns() { ip netns exec "$ns" "$@"; }
