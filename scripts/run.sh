#!/usr/bin/env bash
# Installs what is missing, builds Kestro and starts it on the current X display.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target kestro
exec build/default/kestro "$@"
