#!/usr/bin/env bash
# The probe's cost per means, beside `ping -c 1` and fping, in a network
# namespace of its own with only its loopback up (nothing leaves it).
#   bench/probe_bench.sh [build folder] [count]      (as root)
set -euo pipefail
build=${1:-build}
count=${2:-200}
bench="$build/bench/bench_probe"
[[ -x "$bench" ]] || { echo "build it first: cmake --build $build --target bench_probe" >&2; exit 1; }
[[ -x "$build/sentello-icmp" ]] || { echo "build it first: cmake --build $build --target sentello-icmp" >&2; exit 1; }
[[ $(id -u) -eq 0 ]] || { echo "needs root: a network namespace and a raw socket" >&2; exit 1; }
# The bench and the helper side by side, where the probe looks for it.
dir=$(mktemp -d /tmp/sentello-bench.XXXXXX)
trap 'rm -rf "$dir"' EXIT
cp "$bench" "$build/sentello-icmp" "$dir/"
unshare -n bash -c '
  ip link set lo up
  # Open the datagram socket to everyone, so that its means can be measured.
  sysctl -qw net.ipv4.ping_group_range="0 2147483647"
  exec "$0" "$1"' "$dir/bench_probe" "$count"
