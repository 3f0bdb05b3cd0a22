#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a few seconds (default 20).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}

cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPROXY_RESOLVER_FUZZ=ON -DPROXY_RESOLVER_WERROR=ON >/dev/null
fuzzers=(rule-lists/rule_lists_fuzzer platform/posix/kioslaverc_fuzzer
  platform/portable/pac/pac_fuzzer)
cmake --build build-fuzz --target "${fuzzers[@]##*/}" -j "$(nproc 2>/dev/null || echo 2)"

corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
for fuzzer in "${fuzzers[@]}"; do
  mkdir -p "$corpus/${fuzzer##*/}"
  "build-fuzz/$fuzzer" -max_total_time="$seconds" -print_final_stats=1 "$corpus/${fuzzer##*/}"
done
