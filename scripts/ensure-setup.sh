#!/usr/bin/env bash
# The set-up both documented commands start with, so either can be the first thing typed on a
# fresh Debian 12 machine: the Debian packages (only what is missing), then the npm packages when
# node_modules does not match package-lock.json. Quick when everything is there already.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-debian.sh
if ! npm ls --silent >/dev/null 2>&1; then
  echo "ensure-setup: installing the npm packages (npm ci)"
  npm ci
fi
