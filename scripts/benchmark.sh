#!/usr/bin/env bash
# Builds, then measures whole dosrun runs of a small program and the speed of
# the emulated 8086 on a loop.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh >/dev/null
build="${BUILD_DIR:-build}"
"$build/bench/dosrun_benchmark" "$build/dosrun/dosrun" "$build/tests/dos/TAIL.COM" "$build/tests/dos/LOOP.COM" "${1:-101}"
