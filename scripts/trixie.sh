#!/usr/bin/env bash
# Runs a command inside a Debian 13 ("trixie") root, in this clone: Kestro built and tested with
# the compilers, Qt and desktops of that release (GCC 14, Qt 6.8, KWin 6, GNOME Shell 48) on a
# machine of another release.
#
#   scripts/trixie.sh [COMMAND [ARG...]]    (default: a shell)
#
# The root is made once with mmdebstrap from Debian's registry and kept outside the clone, in
# KESTRO_TRIXIE_ROOT (default /var/cache/kestro/trixie), shared by every clone of the machine. Its
# packages are the ones scripts/install-deps.sh picks there for the build, the tests and the KWin
# and GNOME worlds; they are installed again only when that script has changed since.
#
# The command runs as root in a mount namespace of its own: /proc, /sys, /dev, /tmp and the clone
# (at the same path as here) are mounted into the root for it and vanish with it, so nothing stays
# mounted under the cache. Needs root (or sudo).
set -euo pipefail
clone=$(cd "$(dirname "$0")/.." && pwd)
root=${KESTRO_TRIXIE_ROOT:-/var/cache/kestro/trixie}
mirror=${KESTRO_DEBIAN_MIRROR:-http://deb.debian.org/debian}

if [ "$(id -u)" -ne 0 ]; then
  exec sudo --preserve-env=KESTRO_TRIXIE_ROOT,KESTRO_DEBIAN_MIRROR "$0" "$@"
fi

# Runs "$@" inside the root with the mounts above.
inside() {
  unshare --mount --propagation private -- bash -euo pipefail -c '
    root=$1 clone=$2
    shift 2
    mount -t proc proc "$root/proc"
    mount --rbind /sys "$root/sys"
    mount --rbind /dev "$root/dev"
    mount --bind /tmp "$root/tmp"
    mkdir -p "$root$clone"
    mount --bind "$clone" "$root$clone"
    cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
    exec chroot "$root" /usr/bin/env -i HOME=/root TERM="${TERM:-dumb}" LANG=C.UTF-8 \
      PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      bash -c "cd \"\$0\" && exec \"\$@\"" "$clone" "$@"
  ' bash "$root" "$clone" "$@"
}

mkdir -p "$(dirname "$root")"
exec 9>"$root.lock"
flock 9

if [ ! -x "$root/usr/bin/apt-get" ]; then
  if ! command -v mmdebstrap >/dev/null; then
    echo "trixie: installing mmdebstrap"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends mmdebstrap \
      >/dev/null || { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
      --no-install-recommends mmdebstrap >/dev/null; }
  fi
  echo "trixie: making a Debian 13 root in $root (about a minute)"
  rm -rf "$root.new"
  mmdebstrap --quiet --variant=minbase --include=ca-certificates trixie "$root.new" \
    "deb $mirror trixie main" "deb $mirror trixie-updates main"
  mv "$root.new" "$root"
fi

# The packages follow the install script: a change to it installs what it now names.
want=$(sha256sum "$clone/scripts/install-deps.sh" | cut -d' ' -f1)
if [ "$(cat "$root/.kestro-packages" 2>/dev/null)" != "$want" ]; then
  echo "trixie: installing the packages of scripts/install-deps.sh in the root (a few minutes)"
  inside scripts/install-deps.sh --kwin --gnome
  echo "$want" >"$root/.kestro-packages"
fi
flock -u 9

if [ $# -eq 0 ]; then set -- bash; fi
inside "$@"
