#!/usr/bin/env bash
# Runs bench_checkcycle with its real-ICMP part in a network namespace of its
# own, where only loopback exists: every echo goes to 127.0.0.0/8 and nothing
# leaves the machine. Needs root.
# Usage: bench/checkcycle_bench.sh [build-folder] [addresses]   (defaults: build, 200)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
count=${2:-200}
bin=$build/bench/bench_checkcycle
[[ -x "$bin" ]] || { echo "bench_checkcycle is not built: $bin" >&2; exit 1; }
[[ $(id -u) -eq 0 ]] || { echo "needs root for a network namespace of its own" >&2; exit 1; }
command -v fping >/dev/null || echo "fping is not installed: the real part runs without it" >&2
exec unshare -n bash -c 'ip link set lo up && exec "$0" --real "$1"' "$bin" "$count"
