#!/usr/bin/env bash
# Every suite. test/*.test.js run against every library (host, fake platform, Windows under Wine);
# test/linux/, test/fake/ and test/windows/ hold the tests of one library only (scripts/test-js.js
# picks the host's folder from the platform).
# Every stage runs even when an earlier one failed, but a stage whose set-up or build failed is
# skipped (scripts/stages.sh). The run ends with a line per stage and the totals of stages and
# tests, and exits with 1 when anything failed.
set -euo pipefail
shopt -s nullglob
cd "$(dirname "$0")/.."
source scripts/stages.sh

jobs=$(nproc 2>/dev/null || echo 2)
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs

format_check() {
  git ls-files -z '*.cc' '*.h' | xargs -0 clang-format --dry-run --Werror
}

build_host() {
  # configure, not compile: compile keeps an existing configuration and would drop these options.
  npx cmake-js configure --CDPROXY_RESOLVER_TESTS=ON --CDPROXY_RESOLVER_WERROR=ON
  npx cmake-js build
}

stage setup "set-up (Debian and npm packages, when missing)" -- bash scripts/ensure-setup.sh

stage format "format (clang-format)" --needs setup -- format_check

# Biome checks the JavaScript's format and lint rules; the line check covers the strings and
# comments the formatter leaves as written. Neither changes a file.
stage lint "JavaScript format and lint (Biome), lines within 100 columns" --needs setup -- \
  npm run --silent lint

stage types "TypeScript check of the package's types (CommonJS and ES modules)" --needs setup -- \
  npx tsc -p test/types/tsconfig.json
# TypeScript 7 has no classic (node10) resolution, so that check takes TypeScript 5.
stage types-node10 "TypeScript check of the types under classic resolution (node10)" --needs setup -- \
  npx --yes --package=typescript@5.9.3 tsc -p test/types/tsconfig.node10.json

stage build-host "build: host library, fake-platform add-on, C++ tests" --needs setup -- build_host

stage build-windows "build: Windows library (mingw-w64)" --needs setup -- \
  node scripts/build-windows.js --CDPROXY_RESOLVER_WERROR=ON

stage cpp "C++ unit tests" --needs build-host -- \
  ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs"

# test/linux/ inspects the cross-built library too.
stage js-host "JavaScript suite, host library" --needs build-host,build-windows -- \
  node scripts/test-js.js host

stage js-fake "JavaScript suite, fake platform" --needs build-host -- node scripts/test-js.js fake

stage sanitizers \
  "sanitizers: C++ unit tests (ASan + UBSan, TSan), JavaScript suite on the ASan + UBSan build" \
  --needs setup -- bash scripts/sanitizers.sh

stage fuzz "fuzz (short run)" --needs setup -- bash scripts/fuzz.sh "${FUZZ_SECONDS:-20}"

stage wine "JavaScript suite, Windows library under Wine" --needs build-windows -- \
  node scripts/test-windows.js --no-build

stage wine-locales "Windows library under Wine, one launch per locale" --needs build-windows -- \
  node scripts/test-windows-locales.js

stages_summary
