#!/usr/bin/env bash
# Builds Sentello and runs every test. Tests that need root skip elsewhere.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh --tests
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
cd build
ctest --output-on-failure "$@"
