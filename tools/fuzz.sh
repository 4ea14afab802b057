#!/usr/bin/env bash
# Runs every fuzz target under libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer, each for the given number of seconds (default
# 60), starting from its committed corpus. Installs clang and its run-time
# libraries when missing (tools/install-deps.sh --fuzz). New inputs that reach new code
# go to build-fuzz/corpus/<name>/; a crash leaves its input in build-fuzz/.
#   tools/fuzz.sh [seconds] [name...]    names: hostlist analysis probe_address probe_icmp importplan storerows
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
names=("$@")
[[ ${#names[@]} -gt 0 ]] || names=(hostlist analysis probe_address probe_icmp importplan storerows)
tools/install-deps.sh --fuzz
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# The code under test is instrumented for coverage; only the fuzz targets are built.
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSENTELLO_FUZZ=ON -DSENTELLO_SANITIZE=ON -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link "${launcher[@]}" >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target "${names[@]/#/fuzz_}"
for name in "${names[@]}"; do
  mkdir -p "build-fuzz/corpus/$name"
  echo "== fuzz_$name, $seconds s"
  (cd build-fuzz && tests/fuzz/fuzz_$name -max_total_time="$seconds" -print_final_stats=1 \
     "corpus/$name" "../tests/fuzz/corpus/$name")
done
