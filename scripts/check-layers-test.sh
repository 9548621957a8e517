#!/usr/bin/env bash
# Shows that the layer check catches a bad include: each case is a small tree of one file with one include, and
# the check must fail on exactly the cases that break the layers, naming the file and line.
# Usage: check-layers-test.sh path/to/check-layers.sh
set -uo pipefail
check="$1"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

failures=0
# file | include | expected: ok or bad
while IFS='|' read -r file include expected; do
  rm -rf "${tree:?}"/*
  mkdir -p "$tree/$(dirname "$file")"
  printf '// A case of the layer check.\n#pragma once\n\n#include <vector>\n#include "%s"\n' "$include" >"$tree/$file"
  output=$("$check" "$tree" 2>&1)
  result=$?
  if [ "$expected" = bad ]; then
    if [ "$result" -eq 0 ] || [[ "$output" != *"$file:5:"* ]]; then
      echo "not caught: $file including $include (exit $result: $output)"
      failures=$((failures + 1))
    fi
  elif [ "$result" -ne 0 ]; then
    echo "refused wrongly: $file including $include: $output"
    failures=$((failures + 1))
  fi
done <<'CASES'
ui/box.h|app/program.h|bad
ui/box.h|platform/terminal/renderer.h|bad
ui/box.h|profile/program_state.h|bad
ui/box.h|platform/devices.h|ok
ui/box.h|ui/kit.h|ok
picking/pick_numbers.cpp|app/run.h|bad
sound/note.cpp|platform/audio/audio_thread.h|bad
machine/fade.cpp|ui/kit.h|ok
picking/pick_numbers.cpp|profile/program_state.h|ok
platform/machine_core.cpp|platform/terminal/renderer.h|bad
platform/machine_core.cpp|platform/virtual/virtual_machine.h|bad
platform/machine_core.h|ui/kit.h|bad
platform/machine_core.h|platform/backend.h|ok
platform/terminal/renderer.cpp|platform/virtual/virtual_machine.h|bad
platform/terminal/renderer.cpp|platform/cell.h|ok
platform/terminal/renderer.cpp|colour_mode.h|ok
platform/virtual/virtual_machine.h|platform/machine_core.h|ok
app/main.cpp|platform/terminal/terminal_machine.h|ok
app/program.cpp|platform/virtual/virtual_machine.h|bad
CASES
exit $((failures > 0))
