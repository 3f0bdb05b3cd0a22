#!/usr/bin/env bash
# Builds the listener's C++ tests (start, stop and the watch threads' hand-shake over the fake
# platform) with clang's ThreadSanitizer in build-tsan/ and runs them.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build-tsan -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPROXY_RESOLVER_TESTS=ON -DPROXY_RESOLVER_WERROR=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
cmake --build build-tsan --target listener_test -j "$(nproc 2>/dev/null || echo 2)"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" build-tsan/listener/listener_test
