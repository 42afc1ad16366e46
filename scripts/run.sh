#!/usr/bin/env bash
# Installs what is missing, builds Kestro and starts it on the current X display.
#
# With no X display to reach (a server, a container, an SSH session), or with --demo, it runs the
# demo tour instead: a throwaway virtual desktop of its own where Kestro is shown at work, with a
# picture of each step in build/default/demo/. The tour never uses the user's own display.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset default >/dev/null

demo=false
if [ "${1:-}" = "--demo" ]; then
  demo=true
  shift
elif [ -z "${DISPLAY:-}" ]; then
  echo "No X display is set: here is a tour of Kestro on a virtual one instead."
  demo=true
elif ! xset q >/dev/null 2>&1; then
  echo "Cannot open the X display $DISPLAY: here is a tour of Kestro on a virtual one instead."
  demo=true
fi

if $demo; then
  cmake --build --preset default --target kestro kestro_demo
  exec build/default/kestro_demo --out build/default/demo "$@"
fi

cmake --build --preset default --target kestro
exec build/default/kestro "$@"
