#!/usr/bin/env bash
# Builds, then reports the size of each DOS executable, and the 8086
# instructions and clocks each run executes under dosrun (the clocks as the
# 8086's manual gives each instruction's, at 4.77 MHz), and the clocks of the
# same run on a PC AT's 80286 (as its reference gives them, at 6 MHz).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/scripts/build.sh" >/dev/null
dosrun="$build/dosrun/dosrun"

# "INSTRUCTIONS CLOCKS MICROSECONDS" of one run.
counts() {
  "$dosrun" --strict --count "$@" 2>&1 >/dev/null |
    sed -n 's/^dosrun: \([0-9]*\) instructions, [0-9]* rounds, \([0-9]*\) clocks (\([0-9.]*\) s .*$/\1 \2 \3/p'
}
# report FILE AIM_BYTES AIM_INSTRUCTIONS [ARGS...]; an aim of - for none.
report() {
  local file=$1 aim_bytes=$2 aim_instructions=$3
  shift 3
  local instructions clocks seconds at_instructions at_clocks at_seconds
  read -r instructions clocks seconds < <(PC_LPT1=/dev/null counts "$file" "$@")
  read -r at_instructions at_clocks at_seconds < <(PC_CPU=286 PC_LPT1=/dev/null counts "$file" "$@")
  printf '%-12s %5d bytes (aim %s)  %5d instructions (aim %s)  %6d clocks, %.0f us; on a 286 %6d clocks, %.0f us%s\n' \
    "$(basename "$file")" "$(stat -c %s "$file")" "$aim_bytes" "$instructions" "$aim_instructions" "$clocks" \
    "$(awk -v s="$seconds" 'BEGIN { print s * 1000000 }')" "$at_clocks" \
    "$(awk -v s="$at_seconds" 'BEGIN { print s * 1000000 }')" "${*:+ with the tail \"$*\"}"
}
report "$build/printer_setup/PRSETUP.COM" 336 1260
report "$build/console_colour/COLOUR.EXE" 1024 1000
report "$build/console_colour/COLOUR.EXE" - - a b c d e f g h i j k l m n o p q
