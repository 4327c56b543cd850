#!/usr/bin/env bash
# Builds the fuzz targets with clang (AddressSanitizer, UndefinedBehaviorSanitizer
# and libFuzzer's coverage) in build-fuzz/ (or FUZZ_BUILD_DIR) and runs each for
# SECONDS (default 20) from its seed corpus in fuzz/corpus/. New inputs go to
# build-fuzz/corpus/, crashes to build-fuzz/findings/. Fails on any finding.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${1:-20}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_tail fuzz_format fuzz_loader fuzz_names fuzz_ecma48 fuzz_i8086 fuzz_services
  fuzz_interpreter fuzz_copy fuzz_image)

"$root/scripts/setup.sh"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFUZZ=ON -DWARNINGS_AS_ERRORS=ON \
  -DSANITIZE=address,undefined -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}" >/dev/null

mkdir -p "$build/findings"
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t"
  echo "fuzz: $t for ${seconds}s"
  "$build/fuzz/$t" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 -artifact_prefix="$build/findings/$t-" \
    "$build/corpus/$t" "$root/fuzz/corpus/$t" 2>&1 | grep -E "^(stat::number_of_executed_units|==|oracle failed|SUMMARY)|ERROR" || true
  if ls "$build/findings/$t-"* >/dev/null 2>&1; then
    echo "fuzz: $t found a failing input: $(ls "$build/findings/$t-"*)" >&2
    exit 1
  fi
done
