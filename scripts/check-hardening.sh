#!/usr/bin/env bash
# Fails unless the binary carries the hardening of a Debian package: position-independent, full RELRO with immediate
# binding, the stack protector, and (where the build was fortified) libc's checked functions.
# Usage: check-hardening.sh BINARY [ON when fortified]
set -euo pipefail
binary="$1"
fortified="${2:-OFF}"
status=0
fail() {
  echo "$binary: $1"
  status=1
}
command -v readelf >/dev/null || { echo "readelf (binutils) is needed"; exit 1; }
readelf -h "$binary" | grep -q 'Type:[[:space:]]*DYN' || fail "not a position-independent executable"
readelf -lW "$binary" | grep -q 'GNU_RELRO' || fail "no RELRO segment"
readelf -dW "$binary" | grep -Eq 'BIND_NOW|FLAGS.*NOW' || fail "symbols are not bound at load time (-z now)"
symbols=$(readelf --dyn-syms -W "$binary")
grep -q '__stack_chk_fail' <<<"$symbols" || fail "no stack protector"
if [ "$fortified" = ON ]; then
  grep -Eq '__[a-z_]+_chk@' <<<"$symbols" || fail "no fortified libc call (_FORTIFY_SOURCE)"
fi
exit "$status"
