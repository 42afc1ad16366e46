#!/usr/bin/env bash
# Checks a built Kestro Debian package: its file list, its computed dependencies, the desktop
# entry and AppStream validators, and (as root) that it installs, starts the way the application
# menu starts it, and uninstalls leaving nothing behind.
#   scripts/check-package.sh path/to/kestro_<version>_<arch>.deb
set -euo pipefail
deb=$1
fail() { echo "package check: $*" >&2; exit 1; }

files=$(dpkg-deb -c "$deb" | awk '{print $6}')
expect=(
  ./usr/bin/kestro
  ./usr/share/applications/io.kestro.Kestro.desktop
  ./usr/share/metainfo/io.kestro.Kestro.metainfo.xml
  ./usr/share/icons/hicolor/scalable/apps/kestro.svg
)
for size in 16 22 24 32 48 64 128 256; do
  expect+=("./usr/share/icons/hicolor/${size}x${size}/apps/kestro.png")
done
for lang in en de es fr ja ru zh-Hans; do
  expect+=("./usr/share/kestro/Kestro_Kestro.bundle/$lang.lproj/Localizable.strings")
  expect+=("./usr/share/kestro/help/$lang/window-control.html")
done
# The GNOME Shell extension: the form GNOME 43 and 44 load where the system's Shell finds it, and
# both forms where Kestro installs one for a user from.
for f in metadata.json extension.js topbar.js icons/kestro-tray-symbolic.svg; do
  expect+=("./usr/share/gnome-shell/extensions/kestro@kestro.io/$f")
  expect+=("./usr/share/kestro/gnome-shell/extensions/kestro@kestro.io/$f")
  expect+=("./usr/share/kestro/gnome-shell/extensions-esm/kestro@kestro.io/$f")
done
for f in "${expect[@]}"; do
  grep -qxF "$f" <<<"$files" || fail "missing $f"
done
# Nothing of the build or the tests leaks in.
if grep -E 'test|bench|screenshot|icon_export|\.a$|include/' <<<"$files"; then
  fail "unexpected files in the package"
fi

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libqt6gui6 libqt6core6 libxcb1 libxcb-xinput0 libxcb-randr0 libc6; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/root"
desktop-file-validate "$work/root/usr/share/applications/io.kestro.Kestro.desktop"
appstreamcli validate --no-net "$work/root/usr/share/metainfo/io.kestro.Kestro.metainfo.xml" >/dev/null

[ "$(id -u)" -eq 0 ] || { echo "package check: files, dependencies and metadata fine (not root: install not tried)"; exit 0; }
if dpkg-query -W kestro >/dev/null 2>&1; then
  echo "package check: a kestro package is already installed here; install not tried"
  exit 0
fi
dpkg -i "$deb" >/dev/null
# Start it as the menu does, from the entry's Exec line, on a throwaway display.
exec_line=$(sed -n 's/^Exec=//p' /usr/share/applications/io.kestro.Kestro.desktop)
display=:$((90 + RANDOM % 400))
Xvfb "$display" -nolisten tcp >/dev/null 2>&1 & xvfb=$!
for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
DISPLAY=$display HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/run" \
  KESTRO_INSTANCE_DIR="$work/run/kestro" \
  bash -c "mkdir -p -m 700 \"$work/run\"; exec $exec_line" >"$work/kestro.log" 2>&1 & app=$!
started=no
for _ in $(seq 100); do
  grep -q "Kestro: launched" "$work/kestro.log" && { started=yes; break; }
  kill -0 $app 2>/dev/null || break
  sleep 0.1
done
kill $app 2>/dev/null || true; wait $app 2>/dev/null || true
kill $xvfb 2>/dev/null || true; wait $xvfb 2>/dev/null || true
[ $started = yes ] || { dpkg -r kestro >/dev/null; fail "the installed kestro did not start: $(cat "$work/kestro.log")"; }
dpkg -r kestro >/dev/null
left=$(dpkg -L kestro 2>/dev/null || true)
[ ! -e /usr/bin/kestro ] || fail "uninstall left /usr/bin/kestro"
[ -z "$left" ] || fail "uninstall left files behind"
echo "package check: files, dependencies, metadata, install, start and uninstall fine"
