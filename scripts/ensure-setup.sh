#!/usr/bin/env bash
# The set-up both documented commands start with, so either can be the first thing typed on a
# fresh Debian 12 machine: the Debian packages (only what is missing), then the npm packages when
# node_modules does not match package-lock.json. A completed set-up leaves a stamp keyed to what
# it installed from; while those files are unchanged, later runs end at once.
set -euo pipefail
cd "$(dirname "$0")/.."

stamp=node_modules/.proxy-resolver-setup
key=$(cat scripts/setup-debian.sh package.json package-lock.json | sha256sum)
if [ -f "$stamp" ] && [ "$(<"$stamp")" = "$key" ]; then
  exit 0
fi

bash scripts/setup-debian.sh
if ! npm ls --silent >/dev/null 2>&1; then
  echo "ensure-setup: installing the npm packages (npm ci)"
  npm ci
fi
printf '%s\n' "$key" >"$stamp"
