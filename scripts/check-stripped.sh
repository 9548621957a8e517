#!/usr/bin/env bash
# Fails unless the binary is stripped: no symbol table and no debug information left in it.
# Usage: check-stripped.sh BINARY
set -euo pipefail
binary="$1"
command -v readelf >/dev/null || { echo "readelf (binutils) is needed"; exit 1; }
sections=$(readelf -SW "$binary" | awk '{for (i = 1; i <= NF; i++) if ($i ~ /^\.(symtab|debug_)/) print $i}')
if [ -n "$sections" ]; then
  echo "$binary is not stripped:" $sections
  exit 1
fi
