#!/usr/bin/env bash
# Installs what is missing, builds Kestro and runs every test (unit, ui and x11).
# Extra arguments go to ctest, e.g. `scripts/test.sh -L unit`.
# `scripts/test.sh --desktops` installs the whole desktops and runs the tests inside them instead
# (label `desktops`, a few minutes); `scripts/test.sh --kwin` the same for the headless Plasma
# Wayland world (label `kwin`), `scripts/test.sh --gnome` for the headless GNOME Shell world
# (label `gnome`). `scripts/test.sh --trixie` builds inside a Debian 13 root (scripts/trixie.sh:
# GCC 14, Qt 6.8) and runs the unit and UI tests there, then the KWin 6 and GNOME Shell 48 worlds.
set -euo pipefail
cd "$(dirname "$0")/.."

preset=default
case "${1:-}" in
  --trixie)
    shift
    exec scripts/trixie.sh bash -c \
      'cmake --preset trixie >/dev/null && cmake --build --preset trixie && ctest --preset trixie "$@"' \
      bash "$@"
    ;;
  --desktops | --kwin | --gnome)
    preset="${1#--}"
    shift
    scripts/install-deps.sh "--$preset"
    ;;
  *) scripts/install-deps.sh ;;
esac
cmake --preset default >/dev/null
cmake --build --preset default
ctest --preset "$preset" "$@"
