#!/usr/bin/env bash
# Builds Sentello and its ICMP sender, and starts it. The data files live
# beside build/sentello.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target sentello sentello-icmp -j"$(nproc)"
# When every check would start one ping process per machine, says once how
# to give the sender its right; runs nothing as root.
tools/check-icmp-rights.sh build/sentello-icmp
exec build/sentello "$@"
