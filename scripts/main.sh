#!/usr/bin/env bash
# The main job: builds the programs and runs them here, the C++ programs
# natively and the DOS executables under dosrun.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/scripts/build.sh" >/dev/null

# Printer 0 goes to a capture file per program, started afresh.
print_setup() {
  local name=$1 paper=$2
  shift 2
  rm -f "$paper"
  local status=0
  PC_LPT1="$paper" "$@" || status=$?
  echo "$name: exit status $status, printer 0 received $(stat -c %s "$paper") bytes, kept in $paper"
}
print_setup printer_setup "$build/lpt1-printer_setup.bin" "$build/printer_setup/printer_setup"
print_setup PRSETUP.COM "$build/lpt1-PRSETUP.bin" "$build/dosrun/dosrun" --strict "$build/printer_setup/PRSETUP.COM"
if cmp -s "$build/lpt1-printer_setup.bin" "$build/lpt1-PRSETUP.bin"; then
  echo "The two capture files are identical."
else
  echo "The two capture files differ." >&2
  exit 1
fi

echo "COLOUR.EXE under dosrun: the text after this line is green on black."
"$build/dosrun/dosrun" --strict "$build/console_colour/COLOUR.EXE"
printf '\033[0m'
echo "console_colour: the text after this line is green on black."
"$build/console_colour/console_colour"
echo "Green on black, as console_colour left the terminal."
