#!/usr/bin/env bash
# The main job from a fresh checkout: set up what is missing, build the library for this machine
# when there is none, then run the command-line tool with the arguments given. Once set up, a run
# costs the tool and a few milliseconds, and prints only the tool's output.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/ensure-setup.sh >&2
# A build of this checkout, which the entry point prefers; the first run makes it.
[ -f build/Release/ProxyResolverLinux.node ] || node scripts/build-from-source.js >&2
exec node bin/proxy-resolver.js "$@"
