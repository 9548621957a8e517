#!/usr/bin/env bash
# Shows that the compiler keeps the layers: each case is a file placed among a layer's own files in that layer's
# include root (build/layers/<target>/<folder>), as the layer's sources are compiled, with one include; it must
# compile exactly when the header is of that layer or of one below it. The headers refused include nothing the layer
# cannot see, so that only the include of the case can refuse them.
# Usage: check-layer-roots.sh C++-COMPILER LAYER-ROOTS
set -uo pipefail
compiler="$1"
roots="$2"

failures=0
probes=()
trap 'rm -f "${probes[@]}"' EXIT
# target | folder of the file | the include line | expected: compiles or refused
while IFS='|' read -r target folder include expected; do
  [ -z "$target" ] && continue
  if [ ! -d "$roots/$target/$folder" ]; then
    echo "no folder $folder in the root of $target ($roots/$target)"
    failures=$((failures + 1))
    continue
  fi
  probe=$(mktemp "$roots/$target/$folder/layer-probe-XXXXXX.cpp")
  probes+=("$probe")
  printf '// A case of the layer roots.\n%s\n' "$include" >"$probe"
  # Preprocessing is enough: an include that finds nothing stops there.
  if output=$("$compiler" -std=c++20 -E -I"$roots/$target" "$probe" -o /dev/null 2>&1); then
    result=compiles
  else
    result=refused
  fi
  rm -f "$probe"
  if [ "$result" != "$expected" ]; then
    echo "$target: a file in $folder/ with $include: $result, expected $expected"
    [ "$result" = refused ] && echo "$output" | head -3
    failures=$((failures + 1))
  fi
done <<'CASES'
quindle_ui|ui|#include "ui/window.h"|compiles
quindle_ui|ui|#include "window.h"|compiles
quindle_ui|ui|#include "platform/devices.h"|compiles
quindle_ui|ui|#include "../platform/devices.h"|compiles
quindle_ui|ui|#include "app/command_line.h"|refused
quindle_ui|ui|#include <app/command_line.h>|refused
quindle_ui|ui|#include "../app/command_line.h"|refused
quindle_ui|ui|#include "ui/../app/command_line.h"|refused
quindle_ui|ui|#include "profile/profile_record.h"|refused
quindle_ui|ui|#include "platform/terminal/colour_mode.h"|refused
quindle_ui|ui|#include "platform/virtual/virtual_machine.h"|refused
quindle_platform|platform|#include "platform/machine_core.h"|compiles
quindle_platform|platform|#include "ui/look.h"|refused
quindle_platform|platform|#include "terminal/colour_mode.h"|refused
quindle_platform|platform|#include "platform/audio/square_wave.h"|refused
quindle_terminal|platform/terminal|#include "platform/cell.h"|compiles
quindle_terminal|platform/terminal|#include "colour_mode.h"|compiles
quindle_terminal|platform/terminal|#include "../audio/square_wave.h"|refused
quindle_terminal|platform/terminal|#include "platform/virtual/virtual_machine.h"|refused
quindle_terminal|platform/terminal|#include "ui/look.h"|refused
quindle_virtual|platform/virtual|#include "platform/machine_core.h"|compiles
quindle_virtual|platform/virtual|#include "platform/terminal/colour_mode.h"|refused
quindle_parts|picking|#include "profile/program_state.h"|compiles
quindle_parts|sound|#include "ui/kit.h"|compiles
quindle_parts|picking|#include "app/command_line.h"|refused
quindle_parts|sound|#include "platform/audio/square_wave.h"|refused
quindle_program|app|#include "picking/pick_numbers.h"|compiles
quindle_program|app|#include "platform/terminal/colour_mode.h"|refused
quindle_program|app|#include "platform/virtual/virtual_machine.h"|refused
quindle|app|#include "app/program.h"|compiles
quindle|app|#include "platform/terminal/terminal_machine.h"|compiles
quindle|app|#include "platform/audio/wav_recording.h"|compiles
quindle|app|#include "platform/virtual/virtual_machine.h"|refused
CASES
exit $((failures > 0))
