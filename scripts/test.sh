#!/usr/bin/env bash
# Installs what is missing, builds Kestro and runs every test (unit, ui and x11).
# Extra arguments go to ctest, e.g. `scripts/test.sh -L unit`.
# `scripts/test.sh --desktops` installs the whole desktops and runs the tests inside them instead
# (label `desktops`, a few minutes).
set -euo pipefail
cd "$(dirname "$0")/.."

preset=default
if [ "${1:-}" = "--desktops" ]; then
  shift
  preset=desktops
  scripts/install-deps.sh --desktops
else
  scripts/install-deps.sh
fi
cmake --preset default >/dev/null
cmake --build --preset default
ctest --preset "$preset" "$@"
