#!/usr/bin/env bash
# Builds the Debian package and checks what it holds, failing on the first thing wrong: the stripped program in
# /usr/games runs and says the package's version; its manual page renders; the copyright and the changelog (whose
# latest entry is the package's version) are there; every file the installed README links to is beside it; every
# library the program needs is a dependency with a least version; and lintian finds no error.
# Usage: check-package.sh [build folder]
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
scripts/install-deps.sh lintian dpkg-dev binutils
make package BUILD="$build" >/dev/null
deb=$(ls -t "$build"/quindle_*.deb | head -1)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
fail() {
  echo "$deb: $1" >&2
  exit 1
}

version=$(dpkg-deb -f "$deb" Version)
program="$root/usr/games/quindle"
[ -x "$program" ] || fail "no program in /usr/games"
"$program" --version | grep -qF "${version%-*}" || fail "the program does not say its version ${version%-*}"
scripts/check-stripped.sh "$program" || fail "the program is not stripped"

man=$root/usr/share/man/man6/quindle.6.gz
[ -s "$man" ] || fail "no manual page"
# A manual page that does not render gives man's warnings, or an empty page.
page=$(MANWIDTH=80 man --warnings -l "$man" 2>&1 >/dev/null) && [ -z "$page" ] || fail "the manual page: $page"
MANWIDTH=80 man -l "$man" 2>/dev/null | grep -q '^NAME' || fail "the manual page renders no NAME"

doc=$root/usr/share/doc/quindle
head -1 "$doc/copyright" | grep -q '^Format: .*copyright-format/1.0' || fail "no machine-readable copyright"
latest=$(gzip -dc "$doc/changelog.Debian.gz" | head -1)
[[ "$latest" == "quindle ($version) "* ]] || fail "the changelog's latest entry is not $version: $latest"
# The README's links (pictures and files, not web addresses), found from where it is installed.
while IFS= read -r link; do
  [ -s "$doc/$link" ] || fail "the installed README links to $link, which is not installed beside it"
done < <(grep -o '](\([^)#]*\))' "$doc/README.md" | sed 's/^](\(.*\))$/\1/' | grep -v '^[a-z]*:' | sort -u)

depends=$(dpkg-deb -f "$deb" Depends)
# ldd's resolved path, as its folder and name: /usr/lib and /lib are one folder on a merged system.
for lib in $(ldd "$program" | awk '/=> \// {print $3}'); do
  owner=$(dpkg -S "*/$(basename "$(dirname "$lib")")/$(basename "$lib")" 2>/dev/null | head -1 | cut -d: -f1 || :)
  [ -z "$owner" ] && fail "no package holds $lib"
  [[ ", $depends" == *", $owner (>= "* ]] || fail "no versioned dependency on $owner (for $lib): $depends"
done

# Errors fail; the warnings and notes are shown.
findings=$(lintian --fail-on error --display-info --tag-display-limit 0 "$deb" 2>&1) || fail "lintian finds errors: $findings"
sed '/running with root privileges/d' <<<"$findings"
echo "package ok: $deb ($(stat -c %s "$deb") bytes) depends on: $depends"
