#!/usr/bin/env bash
# Runs a whole folder of the 8086 hardware suite's files against the
# interpreter: per opcode and in total, how many tests pass with the
# undefined flags masked and with every flag compared, and how many the
# exact mode runs clock by clock as captured; it fails unless every test
# passes all of these.
#
#   scripts/cpu_suite.sh DIR      (our copy: ../shared/cpu-tests/8086)
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: scripts/cpu_suite.sh DIR" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target cpu_suite >/dev/null
exec "$build/tests/cpu_suite" "$1"
