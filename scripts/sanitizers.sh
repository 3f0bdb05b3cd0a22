#!/usr/bin/env bash
# The C++ unit tests under clang's sanitizers, each in a build folder of its own, run through ctest
# so that every test the build registers is run without a list here to keep up:
#  - AddressSanitizer with UndefinedBehaviorSanitizer (and leak checking);
#  - ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

sanitized() {  # <build folder> <sanitizer flags>: configure, build, run every unit test
  cmake -S . -B "$1" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPROXY_RESOLVER_TESTS=ON -DPROXY_RESOLVER_WERROR=ON \
    -DCMAKE_CXX_FLAGS="$2 -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS="$2" -DCMAKE_MODULE_LINKER_FLAGS="$2" >/dev/null
  cmake --build "$1" -j "$jobs"
  ctest --test-dir "$1" --output-on-failure --no-tests=error -j "$jobs"
}

echo "--- AddressSanitizer + UndefinedBehaviorSanitizer"
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1" \
  sanitized build-asan "-fsanitize=address,undefined -fno-sanitize-recover=undefined"

echo "--- ThreadSanitizer"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" sanitized build-tsan "-fsanitize=thread"
