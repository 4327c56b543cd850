#!/usr/bin/env bash
# Builds, then measures side by side whole dosrun runs of a tiny COM and a
# static program that does nothing (the floor), the speed of the emulated
# 8086 on a mixed loop with the instruction budget counting, and the cost of
# a frame of a program that rewrites the screen, with the display on a
# terminal and off, and the time of real work (a program that writes,
# reads back and sorts a file's words), in both forms of the core.
#
#   scripts/benchmark.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh >/dev/null
build="${BUILD_DIR:-build}"
"$build/bench/dosrun_benchmark" "$build/dosrun/dosrun" "$build/bench/nothing" "$build/bench/TINY.COM" \
  "$build/bench/MIXED.COM" "$build/bench/FRAMES.COM" "$build/bench/SORT.COM" "${1:-101}"
