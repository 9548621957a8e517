#!/usr/bin/env bash
# Shows that the layer check catches what the compiler cannot see: each case is a small tree of one file with one
# include among a few headers it may reach, and the check must fail on exactly the cases that leave the tree or lie
# in no layer, naming the file.
# Usage: check-layers-test.sh path/to/check-layers.sh
set -uo pipefail
check="$1"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
folders=(platform platform/terminal ui app)

failures=0
# file | include | expected: ok or bad
while IFS='|' read -r file include expected; do
  rm -rf "${tree:?}"/*
  mkdir -p "$tree/$(dirname "$file")" "$tree/platform" "$tree/ui" "$tree/app"
  touch "$tree/platform/devices.h" "$tree/platform/cell.h" "$tree/ui/kit.h" "$tree/app/program.h"
  printf '// A case of the layer check.\n#pragma once\n\n#include <vector>\n#include %s\n' "$include" >"$tree/$file"
  output=$("$check" "$tree" "${folders[@]}" 2>&1)
  result=$?
  if [ "$expected" = bad ]; then
    if [ "$result" -eq 0 ] || [[ "$output" != *"$file"* ]]; then
      echo "not caught: $file including $include (exit $result: $output)"
      failures=$((failures + 1))
    fi
  elif [ "$result" -ne 0 ]; then
    echo "refused wrongly: $file including $include: $output"
    failures=$((failures + 1))
  fi
done <<'CASES'
ui/box.h|"platform/devices.h"|ok
ui/box.h|"../platform/devices.h"|ok
ui/box.h|"../platform/missing.h"|bad
ui/box.h|"ui/../app/program.h"|ok
ui/box.h|<ui/kit.h>|ok
platform/terminal/renderer.cpp|"../cell.h"|ok
ui/box.h|"/usr/include/stdio.h"|bad
ui/box.h|<../app/program.h>|bad
ui/box.h|"../../app/program.h"|bad
ui/box.h|"ui/../../app/program.h"|bad
platform/terminal/renderer.cpp|"../../../src/app/program.h"|bad
app/program.cpp|"/work/app/run.h"|bad
ui/widgets/box.h|"ui/kit.h"|bad
platform/virtual/virtual_machine.h|"platform/machine_core.h"|bad
CASES
exit $((failures > 0))
