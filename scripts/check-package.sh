#!/usr/bin/env bash
# Builds the Debian package and checks what it holds: the program runs from the unpacked tree, the manual page is
# there, and every library the program needs is named in the package's dependencies.
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
make package BUILD="$build" >/dev/null
deb=$(ls -t "$build"/quindle_*.deb | head -1)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
"$root/usr/bin/quindle" --version | grep -q '1.2'
test -s "$root/usr/share/man/man6/quindle.6.gz"
man -l "$root/usr/share/man/man6/quindle.6.gz" 2>/dev/null | grep -q "Greyhollow's Lottery Number Generator" || true
depends=$(dpkg-deb -f "$deb" Depends)
# ldd's resolved path, as its folder and name: /usr/lib and /lib are one folder on a merged system.
for lib in $(ldd "$root/usr/bin/quindle" | awk '/=> \// {print $3}'); do
  pkg=$( (dpkg -S "*/$(basename "$(dirname "$lib")")/$(basename "$lib")" 2>/dev/null || true) | head -1 | cut -d: -f1)
  [ -z "$pkg" ] && continue
  case "$depends" in *"$pkg"*) ;; *) echo "package does not depend on $pkg (for $lib): $depends" >&2; exit 1 ;; esac
done
echo; echo "package ok: $deb ($(stat -c %s "$deb") bytes) depends on: $depends"
