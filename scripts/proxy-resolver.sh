#!/usr/bin/env bash
# The main job from a fresh checkout: set up what is missing, build the library for this machine
# when there is none, then run the command-line tool with the arguments given.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/ensure-setup.sh >&2
node scripts/install.js >&2
exec node bin/proxy-resolver.js "$@"
