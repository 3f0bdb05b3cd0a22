#!/usr/bin/env bash
# Every suite. test/*.test.js run against every library (host, fake platform, Windows under Wine);
# test/linux/, test/fake/ and test/windows/ hold the tests of one library only.
# C++ unit tests, the JavaScript suite against the host library and against the
# fake-platform build, a short fuzz run, and the Windows library under Wine.
set -euo pipefail
shopt -s nullglob
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs

step() { printf '\n=== %s\n' "$*"; }

step "build (host library, fake-platform add-on, C++ tests)"
npx cmake-js compile --CDPROXY_RESOLVER_TESTS=ON --CDPROXY_RESOLVER_WERROR=ON

step "C++ unit tests"
ctest --test-dir build --output-on-failure -j "$jobs"

step "JavaScript suite, host library"
node --test test/*.test.js test/linux/*.test.js

step "JavaScript suite, fake platform"
PROXY_RESOLVER_ADDON=build/test-addon/ProxyResolverFake.node node --test test/*.test.js test/fake/*.test.js

step "fuzz (short run)"
bash scripts/fuzz.sh "${FUZZ_SECONDS:-20}"

step "Windows library under Wine"
node scripts/test-windows.js
node scripts/test-windows-locales.js
