#!/usr/bin/env bash
# Runs bench_checkcycle with its real-ICMP part in a network namespace of its
# own: 127.0.0.0/16 answers on the loopback, and 198.51.100.0/24 and
# 127.128.0.0/16 are routed to a tun device that no process reads, so those
# addresses stay silent. Nothing leaves the machine. Needs root. With "user"
# as third word, the bench runs as nobody, beside a copy of sentello-icmp
# given cap_net_raw, as the package installs it; otherwise as root (the
# helper too, no datagram socket in the namespace). The fourth word is the
# number of addresses: 254 runs the /24 checks and the 1 000 loopback one;
# any other number (up to 32 000 answering and 64 000 silent) runs only that
# list beside fping -i 1.
# Usage: bench/checkcycle_bench.sh [build-folder] [silent addresses] [root|user] [addresses]
#        (defaults: build, 200, root, 254)
#   e.g. bench/checkcycle_bench.sh build 32000 user 32768
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
silent=${2:-200}
who=${3:-root}
total=${4:-254}
[[ $silent =~ ^[0-9]+$ && $total =~ ^[0-9]+$ ]] || { echo "silent addresses and addresses are numbers" >&2; exit 1; }
[[ $who == root || $who == user ]] || { echo "third word: root or user" >&2; exit 1; }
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
  set -e
  ip link set lo up
  ip tuntap add mode tun name silent0
  ip link set silent0 up
  ip route add 198.51.100.0/24 dev silent0
  # Only 127.0.0.0/16 stays local; 127.128.0.0/16 goes to the unread tun,
  # which the kernel allows once loopback addresses may be routed.
  sysctl -qw net.ipv4.conf.all.route_localnet=1 net.ipv4.conf.lo.route_localnet=1 \
    net.ipv4.conf.silent0.route_localnet=1
  ip route del local 127.0.0.0/8 dev lo table local
  ip route add local 127.0.0.0/16 dev lo table local
  ip route add 127.128.0.0/16 dev silent0
  silent=$1 total=$2; shift 2
  exec "$@" --real "$silent" "$total"' bench "$silent" "$total" "${run[@]}"
