#!/usr/bin/env bash
# Builds, then measures side by side whole dosrun runs of a tiny COM and a
# static program that does nothing (the floor), the speed of the emulated
# 8086 on a mixed loop with the instruction budget counting, and the cost of
# a frame of a program that rewrites the screen, with the display on a
# terminal and off, and the time of real work (a program that writes,
# reads back and sorts a file's words), in both forms of the core; a folder
# of long host names listed, 1 MB copied onto a floppy image, and the
# services' work (SERVICES.COM: file I/O, console output, 48h/49h, 2Ch,
# REP strings, the teletype).
#
#   scripts/benchmark.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh >/dev/null
build="${BUILD_DIR:-build}"
# Both executables are timed from fresh copies. How a file came to be
# written changes how the kernel keeps it in memory, and so what mapping it
# costs each run: a linker's output written through a mapping ran slower by
# up to a tenth than the same bytes copied. A copy is kept as an installed
# program is, and both then stand alike.
copies=$(mktemp -d)
trap 'rm -rf "$copies"' EXIT
cp "$build/dosrun/dosrun" "$build/bench/nothing" "$copies/"
"$build/bench/dosrun_benchmark" "$copies/dosrun" "$copies/nothing" "$build/bench/TINY.COM" \
  "$build/bench/MIXED.COM" "$build/bench/FRAMES.COM" "$build/bench/SORT.COM" "$build/bench/LIST.COM" \
  "$build/package/DOSUTILS.IMG" "$build/bench/SERVICES.COM" "${1:-101}"
