#!/usr/bin/env bash
# Builds Sentello and runs every test of the Linux suite; any arguments go to
# ctest. Tests that cannot run here (not root, a tool missing) skip, and their
# reasons are listed after the run.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh --tests
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
cmake --build build -j"$(nproc)"
cd build
status=0
ctest --output-on-failure "$@" || status=$?
../tools/skip-reasons.sh Testing/Temporary/LastTest.log
exit "$status"
