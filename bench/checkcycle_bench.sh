#!/usr/bin/env bash
# Runs bench_checkcycle with its real-ICMP part in a network namespace of its
# own: loopback answers, and 198.51.100.0/24 is routed to a tun device that
# no process reads, so those addresses stay silent. Nothing leaves the
# machine. Needs root. With "user" as third word, the bench runs as nobody,
# beside a copy of sentello-icmp given cap_net_raw, as the package installs
# it; otherwise as root (the helper too, no datagram socket in the namespace).
# Usage: bench/checkcycle_bench.sh [build-folder] [silent addresses of 254] [root|user]
#        (defaults: build, 200, root)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
silent=${2:-200}
who=${3:-root}
bin=$build/bench/bench_checkcycle
[[ -x "$bin" ]] || { echo "bench_checkcycle is not built: $bin" >&2; exit 1; }
[[ -x "$build/sentello-icmp" ]] || { echo "sentello-icmp is not built" >&2; exit 1; }
[[ $(id -u) -eq 0 ]] || { echo "needs root for a network namespace of its own" >&2; exit 1; }
# The bench and the helper side by side, where the probe looks for it.
dir=$(mktemp -d /tmp/sentello-bench.XXXXXX)
trap 'rm -rf "$dir"' EXIT
cp "$bin" "$build/sentello-icmp" "$dir/"
chmod 755 "$dir"
run=("$dir/bench_checkcycle")
if [[ $who == user ]]; then
  setcap cap_net_raw+ep "$dir/sentello-icmp"
  run=(setpriv --reuid=nobody --regid=nogroup --clear-groups -- env HOME=/tmp "${run[@]}")
fi
command -v fping >/dev/null || echo "fping is not installed: the real part runs without it" >&2
unshare -n bash -c '
  ip link set lo up
  ip tuntap add mode tun name silent0
  ip link set silent0 up
  ip route add 198.51.100.0/24 dev silent0
  silent=$1; shift
  exec "$@" --real "$silent"' bench "$silent" "${run[@]}"
