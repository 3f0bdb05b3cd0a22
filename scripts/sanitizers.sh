#!/usr/bin/env bash
# The C++ unit tests under clang's sanitizers, each in a build folder of its own:
#  - AddressSanitizer with UndefinedBehaviorSanitizer (and leak checking) over every unit test;
#  - ThreadSanitizer over the tests whose code runs on several threads: the listener's start,
#    stop and watch-thread hand-shake, and the Negotiate requests on their pool.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

configure() {  # <build folder> <sanitizer flags>
  cmake -S . -B "$1" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPROXY_RESOLVER_TESTS=ON -DPROXY_RESOLVER_WERROR=ON \
    -DCMAKE_CXX_FLAGS="$2 -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS="$2" -DCMAKE_MODULE_LINKER_FLAGS="$2" >/dev/null
}

unit_tests=(rule_lists_test proxy_discovery_test locale_test listener_test negotiate_test
  certificates_test platform_linux_test platform_portable_test)

echo "--- AddressSanitizer + UndefinedBehaviorSanitizer"
configure build-asan "-fsanitize=address,undefined -fno-sanitize-recover=undefined"
cmake --build build-asan -j "$jobs" --target "${unit_tests[@]}"
for test in "${unit_tests[@]}"; do
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1" \
    "$(find build-asan -type f -name "$test" | head -n 1)" --gtest_brief=1
done

echo "--- ThreadSanitizer"
configure build-tsan "-fsanitize=thread"
cmake --build build-tsan -j "$jobs" --target listener_test negotiate_test
for test in listener_test negotiate_test; do
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    "$(find build-tsan -type f -name "$test" | head -n 1)" --gtest_brief=1
done
