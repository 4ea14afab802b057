#!/usr/bin/env bash
# Builds Sentello and starts it. The data files live beside build/sentello.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target sentello -j"$(nproc)"
exec build/sentello "$@"
