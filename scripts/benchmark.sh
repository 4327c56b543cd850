#!/usr/bin/env bash
# Builds, then measures side by side whole dosrun runs of a tiny COM and a
# static program that does nothing (the floor), and the speed of the
# emulated 8086 on a mixed loop with the instruction budget counting.
#
#   scripts/benchmark.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh >/dev/null
build="${BUILD_DIR:-build}"
"$build/bench/dosrun_benchmark" "$build/dosrun/dosrun" "$build/bench/nothing" "$build/bench/TINY.COM" \
  "$build/bench/MIXED.COM" "${1:-101}"
