#!/usr/bin/env bash
# Installs the Debian packages Kestro needs to build, run and test. Idempotent: quiet and quick
# when everything is already there.
#
#   --desktops   also the whole desktops the `desktops` tests run in (XFCE, MATE, LXQt with
#                openbox, Cinnamon): about 1.5 GB, so only on request.
#   --kwin       also the headless Plasma Wayland world of the `kwin` tests: KWin with Xwayland
#                and its decorations, Qt's Wayland platform, kded's tray watcher, and what the
#                fake-input test client is generated from.
#   --gnome      also the headless GNOME Shell world of the `gnome` tests: gnome-shell (43 on
#                Debian 12) with Xwayland, software GL, and the bus daemon for its private
#                system and session buses, gjs, which parses both forms of the
#                extension, and the Wayland client library and protocols of a test client.
set -euo pipefail

desktops=0
kwin=0
gnome=0
for arg in "$@"; do
  case "$arg" in
    --desktops) desktops=1 ;;
    --kwin) kwin=1 ;;
    --gnome) gnome=1 ;;
    *) echo "usage: $0 [--desktops] [--kwin] [--gnome]" >&2; exit 2 ;;
  esac
done

packages=(
  # build
  cmake ninja-build g++ pkg-config clang-format
  qt6-base-dev nlohmann-json3-dev libgtest-dev libgmock-dev
  # libdbus's own header, for a receive limit Qt's D-Bus module does not set
  libdbus-1-dev
  # Qt's Wayland platform, for Plasma's Wayland session
  qt6-wayland
  # Qt's JavaScript engine: the unit tests run the KWin script against stand-in workspaces
  qt6-declarative-dev
  libxcb1-dev libxcb-ewmh-dev libxcb-icccm4-dev libxcb-randr0-dev libxcb-xinput-dev
  libxcb-keysyms1-dev libxcb-res0-dev libxcb-xtest0-dev libxcb-shape0-dev libxcb-xkb-dev
  # the real desktop in tests and in the demo
  xvfb openbox xfwm4 fluxbox icewm xterm tint2 xdotool x11-utils x11-xserver-utils x11-apps gtk-3-examples
  dbus-x11 fonts-dejavu-core
  # a session bus of the tests' own, for the tray item a panel takes over D-Bus
  dbus-daemon
  # checks the autostart entry in the unit tests, and the installed desktop files
  desktop-file-utils appstream
  # the Debian package: dependencies worked out from the linked libraries
  dpkg-dev
  # the fuzz build: clang with libFuzzer and the sanitizer runtimes (the runtimes' package is
  # named after the release's clang, added below)
  clang
  # Chinese and Japanese glyphs for the settings page in those languages
  fonts-wqy-microhei
)

if [ "$desktops" -eq 1 ]; then
  packages+=(
    # the desktops as their packages ship them, and what their tests talk to them with
    xfce4 mate-desktop-environment-core lxqt-core openbox cinnamon-core
    dbus-daemon dbus-bin libglib2.0-bin xfconf
  )
fi
if [ "$kwin" -eq 1 ]; then
  packages+=(kwin-wayland xwayland kwin-style-breeze qt6-wayland plasma-workspace
             plasma-wayland-protocols libwayland-dev wayland-protocols qt6-wayland-dev dbus
             libglib2.0-bin "kded6|kded5")
fi

if [ "$gnome" -eq 1 ]; then
  packages+=(gnome-shell xwayland libgl1-mesa-dri dbus dbus-daemon libglib2.0-bin qt6-wayland gjs
             libwayland-dev wayland-protocols)
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

# The package lists are fetched once, and only when a name has to be looked up or installed.
lists_fresh=0
fresh_lists() {
  [ "$lists_fresh" -eq 1 ] && return
  $sudo apt-get update -qq
  lists_fresh=1
}

# Of names written `a|b`, the first one installed, else the first one the release has, in
# `picked`: names that differ between Debian releases are looked up, never pinned.
pick() {
  local names n
  IFS='|' read -r -a names <<<"$1"
  for n in "${names[@]}"; do installed "$n" && { picked=$n; return; }; done
  fresh_lists
  for n in "${names[@]}"; do
    if apt-cache policy "$n" 2>/dev/null | grep -q '^ *Candidate: [^(]'; then
      picked=$n
      return
    fi
  done
  picked=${names[0]}
}

# The sanitizer and fuzzer runtimes come in a package named after the clang the release ships
# (14 on Debian 12, 19 on Debian 13): read from what its `clang` depends on.
deps=$(dpkg-query -W -f='${Depends}' clang 2>/dev/null || true)
if [ -z "$deps" ]; then
  fresh_lists
  deps=$(apt-cache show --no-all-versions clang 2>/dev/null | sed -n 's/^Depends: //p')
fi
major=$(grep -o 'clang-[0-9]\+' <<<"$deps" | head -n 1 | cut -d- -f2 || true)
[ -n "$major" ] || { echo "install-deps: no clang package found for this release" >&2; exit 1; }
packages+=("libclang-rt-$major-dev")

missing=()
for p in "${packages[@]}"; do
  pick "$p"
  installed "$picked" || missing+=("$picked")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
fresh_lists
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
