#!/usr/bin/env bash
# Runs bench_resize in a network namespace of its own with only loopback up
# (nothing leaves it), with sentello-icmp beside it where the probe looks for
# it first. Needs root. With "datagram" as second word the namespace opens
# the datagram socket to everyone, and the probe uses that instead.
# Usage: bench/resize_bench.sh [build-folder] [helper|datagram]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
means=${2:-helper}
[[ $means == helper || $means == datagram ]] || { echo "means: helper or datagram" >&2; exit 2; }
[[ -x "$build/bench/bench_resize" ]] || { echo "bench_resize is not built" >&2; exit 1; }
[[ -x "$build/sentello-icmp" ]] || { echo "sentello-icmp is not built" >&2; exit 1; }
[[ $(id -u) -eq 0 ]] || { echo "needs root for a network namespace of its own" >&2; exit 1; }
dir=$(mktemp -d /tmp/sentello-bench.XXXXXX)
trap 'rm -rf "$dir"' EXIT
cp "$build/bench/bench_resize" "$build/sentello-icmp" "$dir/"
mkdir -m 700 "$dir/run"
unshare -n bash -c '
  set -e
  ip link set lo up
  if [[ $1 == datagram ]]; then sysctl -qw net.ipv4.ping_group_range="0 2147483647"; fi
  XDG_RUNTIME_DIR=$2/run exec "$2/bench_resize"' bench "$means" "$dir"
