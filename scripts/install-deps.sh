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
  # the fuzz build: clang with libFuzzer and the sanitizer runtimes
  clang libclang-rt-14-dev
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
             libglib2.0-bin)
fi

if [ "$gnome" -eq 1 ]; then
  packages+=(gnome-shell xwayland libgl1-mesa-dri dbus dbus-daemon libglib2.0-bin qt6-wayland gjs
             libwayland-dev wayland-protocols)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
