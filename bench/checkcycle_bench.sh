#!/usr/bin/env bash
# Runs bench_checkcycle with its real-ICMP part in a network namespace of its
# own: loopback answers, and 198.51.100.0/24 is routed to a tun device that
# no process reads, so those addresses stay silent. Nothing leaves the
# machine. Needs root.
# Usage: bench/checkcycle_bench.sh [build-folder] [silent addresses of 254]   (defaults: build, 200)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
silent=${2:-200}
bin=$build/bench/bench_checkcycle
[[ -x "$bin" ]] || { echo "bench_checkcycle is not built: $bin" >&2; exit 1; }
[[ $(id -u) -eq 0 ]] || { echo "needs root for a network namespace of its own" >&2; exit 1; }
command -v fping >/dev/null || echo "fping is not installed: the real part runs without it" >&2
exec unshare -n bash -c '
  ip link set lo up
  ip tuntap add mode tun name silent0
  ip link set silent0 up
  ip route add 198.51.100.0/24 dev silent0
  exec "$0" --real "$1"' "$bin" "$silent"
