#!/usr/bin/env bash
# Fails when a source file includes a layer above its own. The layers, from the top:
#   app/  ->  picking/ profile/ sound/ machine/  ->  ui/  ->  platform/ (the core: its top-level files)
# and beside the core, its backends platform/terminal/, platform/virtual/ (tests only) and platform/audio/, which
# only the program's entry (app/) and the backend itself may include.
# Usage: check-layers.sh [source root]   (tests/, bench/ and fuzz/ may include anything)
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root"

# The layer a path belongs to.
layer() {
  case "$1" in
    app/*) echo app ;;
    picking/* | profile/* | sound/* | machine/*) echo part ;;
    ui/*) echo ui ;;
    platform/*/*) local rest="${1#platform/}" && echo "backend:${rest%%/*}" ;;
    platform/*) echo core ;;
    *) echo other ;;
  esac
}

# Whether a file of layer $1 may include a file of layer $2.
allowed() {
  local from="$1" to="$2"
  [ "$from" = "$to" ] && return 0
  case "$from:$to" in
    *:other) return 0 ;;  # system-like or generated headers outside the layers
    app:backend:virtual) return 1 ;;
    app:*) return 0 ;;
    part:part | part:ui | part:core) return 0 ;;
    ui:core) return 0 ;;
    backend:*:core) return 0 ;;
  esac
  return 1
}

status=0
while IFS= read -r -d '' file; do
  from=$(layer "$file")
  [ "$from" = other ] && continue
  number=0
  while IFS= read -r line; do
    number=$((number + 1))
    [[ "$line" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]] || continue
    included="${BASH_REMATCH[1]}"
    # A name without a folder is the including file's neighbour.
    [[ "$included" == */* ]] || included="$(dirname "$file")/$included"
    to=$(layer "$included")
    if ! allowed "$from" "$to"; then
      echo "$file:$number: $from may not include $included ($to)"
      status=1
    fi
  done <"$file"
done < <(find app picking profile sound machine ui platform -type f \( -name '*.h' -o -name '*.cpp' \) -print0 2>/dev/null)
exit "$status"
