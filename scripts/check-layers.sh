#!/usr/bin/env bash
# What the compiler cannot see of the layers (it keeps the rest: cmake/layers.cmake). Fails when a file of a layer
# includes a file by a name that leaves the source tree (an absolute one, or one whose ".." climb above the tree's
# top): such a name reaches the sources past the layer's include root. Fails too when a source file lies in a
# folder that is no layer's (a subfolder nobody listed): it would be in no include root and never compiled.
# Usage: check-layers.sh SOURCE-ROOT LAYER-FOLDER...   (the folders as CMakeLists.txt gives them to quindle_layer)
set -euo pipefail
root="$1"
shift
cd "$root"
declare -A layer_folder=()
tops=()
for folder in "$@"; do
  layer_folder[$folder]=1
  top="${folder%%/*}"
  [[ " ${tops[*]-} " == *" $top "* ]] || tops+=("$top")
done

# The name $2 as the file it reaches from folder $1, relative to the tree's top (starting with .. when outside).
resolve() { realpath -ms --relative-to=. "$1/$2"; }
outside() { [[ "$1" == .. || "$1" == ../* ]]; }

# Whether an include of file $1 leaves the tree: a quoted name is looked for beside the file, then from the include
# root (the tree's top); a name in <> only from the root (and in the system's folders, which no name of a file of
# the tree reaches).
leaves() {
  local file="$1" name="$2" quoted="$3" beside
  [[ "$name" == /* ]] && return 0
  [[ "$name" == *..* ]] || return 1
  if [ "$quoted" = yes ]; then
    beside=$(resolve "$(dirname "$file")" "$name")
    outside "$beside" && return 0
    # Found beside (by the kernel, which climbs only folders that are there): the root is not searched.
    [ -e "$(dirname "$file")/$name" ] && return 1
  fi
  outside "$(resolve . "$name")"
}

status=0
while IFS= read -r -d '' file; do
  folder=$(dirname "$file")
  if [ -z "${layer_folder[$folder]-}" ]; then
    echo "$file: $folder/ is in no layer"
    status=1
  fi
  number=0
  while IFS= read -r line; do
    number=$((number + 1))
    [[ "$line" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*([\"\<])([^\"\>]+)[\"\>] ]] || continue
    quoted=no
    [ "${BASH_REMATCH[1]}" = '"' ] && quoted=yes
    included="${BASH_REMATCH[2]}"
    if leaves "$file" "$included" "$quoted"; then
      echo "$file:$number: includes $included, a name that leaves the tree"
      status=1
    fi
  done <"$file"
done < <(find "${tops[@]}" -type f \( -name '*.h' -o -name '*.cpp' \) -print0 2>/dev/null)
exit "$status"
