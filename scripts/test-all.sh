#!/usr/bin/env bash
# Every suite. test/*.test.js run against every library (host, fake platform, Windows under Wine);
# test/linux/, test/fake/ and test/windows/ hold the tests of one library only (scripts/test-js.js
# picks the host's folder from the platform).
set -euo pipefail
shopt -s nullglob
cd "$(dirname "$0")/.."

step() { printf '\n=== %s\n' "$*"; }

step "set-up (Debian and npm packages, when missing)"
bash scripts/ensure-setup.sh

jobs=$(nproc 2>/dev/null || echo 2)
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs

step "format (clang-format)"
git ls-files -z '*.cc' '*.h' | xargs -0 clang-format --dry-run --Werror

step "TypeScript check of the package's types (CommonJS and ES modules)"
npx tsc -p test/types/tsconfig.json

step "build: host library, fake-platform add-on, C++ tests"
# configure, not compile: compile keeps an existing configuration and would drop these options.
npx cmake-js configure --CDPROXY_RESOLVER_TESTS=ON --CDPROXY_RESOLVER_WERROR=ON
npx cmake-js build

step "build: Windows library (mingw-w64)"
node scripts/build-windows.js --CDPROXY_RESOLVER_WERROR=ON

step "C++ unit tests"
ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs"

step "JavaScript suite, host library"
node scripts/test-js.js host

step "JavaScript suite, fake platform"
node scripts/test-js.js fake

step "sanitizers: C++ unit tests under AddressSanitizer + UBSan and ThreadSanitizer, JavaScript suite on the AddressSanitizer + UBSan fake add-on"
bash scripts/sanitizers.sh

step "fuzz (short run)"
bash scripts/fuzz.sh "${FUZZ_SECONDS:-20}"

step "JavaScript suite, Windows library under Wine"
node scripts/test-windows.js --no-build

step "Windows library under Wine, one launch per locale"
node scripts/test-windows-locales.js
