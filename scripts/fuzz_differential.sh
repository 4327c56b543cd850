#!/usr/bin/env bash
# A long run of the differential fuzzer: CASES random formats and CASES/2
# random tails (default 100000) from SEED (default: the time), through the
# C++ routines and the 8086 routines. A difference prints the case as a row.
#
#   scripts/fuzz_differential.sh [CASES] [SEED]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/scripts/build.sh" >/dev/null
DIFF_FUZZ_CASES=${1:-100000} DIFF_FUZZ_SEED=${2:-$(date +%s)} "$build/tests/differential_fuzz_tests"
