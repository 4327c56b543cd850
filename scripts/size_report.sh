#!/usr/bin/env bash
# Builds, then reports the size of each DOS executable and the 8086
# instructions each run executes under dosrun.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/scripts/build.sh" >/dev/null
dosrun="$build/dosrun/dosrun"

instructions() {
  "$dosrun" --strict --count "$@" 2>&1 >/dev/null | sed -n 's/^dosrun: \([0-9]*\) instructions, .*$/\1/p'
}
# report FILE AIM_BYTES AIM_INSTRUCTIONS [ARGS...]; an aim of - for none.
report() {
  local file=$1 aim_bytes=$2 aim_instructions=$3
  shift 3
  printf '%-12s %5d bytes (aim %s)  %5d instructions (aim %s)%s\n' "$(basename "$file")" "$(stat -c %s "$file")" \
    "$aim_bytes" "$(PC_LPT1=/dev/null instructions "$file" "$@")" "$aim_instructions" "${*:+ with the tail \"$*\"}"
}
report "$build/printer_setup/PRSETUP.COM" 336 1260
report "$build/console_colour/COLOUR.EXE" 1024 1000
report "$build/console_colour/COLOUR.EXE" - - a b c d e f g h i j k l m n o p q
