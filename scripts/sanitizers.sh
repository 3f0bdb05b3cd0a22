#!/usr/bin/env bash
# The C++ unit tests under clang's sanitizers, each in a build folder of its own, run through ctest
# so that every test the build registers is run without a list here to keep up:
#  - AddressSanitizer with UndefinedBehaviorSanitizer (and leak checking), and then the JavaScript
#    suite on that build's fake-platform add-on, for the glue;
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

echo "--- JavaScript suite on the fake-platform add-on under AddressSanitizer + UBSan"
# Node itself is not instrumented, so the sanitizers' runtime is preloaded into it (and into the
# processes the tests start); its leak check stays off, as Node does not free everything at exit.
ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1" \
  LD_PRELOAD="$(clang -print-file-name=libclang_rt.asan-x86_64.so)" \
  PROXY_RESOLVER_FAKE_ADDON=build-asan/test-addon/ProxyResolverFake.node \
  node scripts/test-js.js fake

echo "--- ThreadSanitizer"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" sanitized build-tsan "-fsanitize=thread"
