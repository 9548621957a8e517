#!/usr/bin/env bash
# Builds every fuzz/*_fuzz.cpp target with clang in its own build directory and runs each for a short time.
# Fails on the first crash, leak or hang. FUZZ_SECONDS sets the time per target (default 20).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${FUZZ_SECONDS:-20}"

shopt -s nullglob
sources=("$root"/fuzz/*_fuzz.cpp)
if [ ${#sources[@]} -eq 0 ]; then
  echo "no fuzz targets in $root/fuzz" >&2
  exit 1
fi
targets=()
for source in "${sources[@]}"; do
  targets+=("$(basename "$source" .cpp)")
done

# libFuzzer comes with clang's runtime.
"$root/scripts/install-deps.sh" clang libclang-rt-14-dev
cmake -S "$root" -B "$build" -DQUINDLE_FUZZ=ON -DQUINDLE_WERROR=ON -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j6 --target "${targets[@]}"

for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  options=(-max_total_time="$seconds" -timeout=10 -print_final_stats=1)
  # A target may bring a dictionary of the tokens its input is made of.
  if [ -f "$root/fuzz/$target.dict" ]; then
    options+=(-dict="$root/fuzz/$target.dict")
  fi
  echo "== $target: ${seconds} s"
  # Findings (crash-*, timeout-*) land in the build directory, not in the source tree.
  (cd "$build" && "./fuzz/$target" "${options[@]}" "$corpus")
done
echo "fuzz smoke run passed: ${targets[*]}"
