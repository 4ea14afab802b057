#!/usr/bin/env bash
# The import's sweep of a /22 (1 022 addresses, 900 of them silent) beside
# `fping -a -r0 -t2000 -i1 -g`, in a network namespace of its own: the /22
# 127.128.0.0/22 is routed to a tun device nobody reads, but for its first
# 122 addresses, given to the loopback. Nothing leaves the machine. Needs
# root; bench_import runs laid out as installed (its helper with cap_net_raw).
# Usage: bench/import_bench.sh [build-folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
[[ -x "$build/bench/bench_import" ]] || { echo "bench_import is not built" >&2; exit 1; }
[[ $(id -u) -eq 0 ]] || { echo "needs root for a network namespace of its own" >&2; exit 1; }
command -v fping >/dev/null || echo "fping is not installed: no comparison" >&2
if [[ -z ${SENTELLO_BENCH_NETNS:-} ]]; then
  exec unshare -n env SENTELLO_BENCH_NETNS=1 "$0" "$build"
fi
answering=122
ip link set lo up
ip tuntap add mode tun name silent0
ip link set silent0 up
sysctl -qw net.ipv4.conf.all.route_localnet=1 net.ipv4.conf.lo.route_localnet=1 \
  net.ipv4.conf.silent0.route_localnet=1
ip route del local 127.0.0.0/8 dev lo table local
ip route add local 127.0.0.0/16 dev lo table local
ip route add 127.128.0.0/22 dev silent0
for i in $(seq 1 $answering); do ip addr add "127.128.0.$i/32" dev lo; done

source "$root/bench/installed_layout.sh"
dir=$(mktemp -d /tmp/sentello-bench.XXXXXX)
trap 'rm -rf "$dir"' EXIT
install_layout "$build" "$dir/prefix"
install -m 755 "$build/bench/bench_import" "$dir/prefix/bin/"
echo "load before: $(cut -d' ' -f1 /proc/loadavg)"
QT_QPA_PLATFORM=offscreen HOME=/tmp "$dir/prefix/bin/bench_import" "$answering"
echo "load after: $(cut -d' ' -f1 /proc/loadavg)"
