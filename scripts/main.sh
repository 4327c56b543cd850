#!/usr/bin/env bash
# The main job: builds the programs and runs them here.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/scripts/build.sh" >/dev/null

# printer_setup: printer 0 goes to a capture file, started afresh.
paper="$build/lpt1-printer_setup.bin"
rm -f "$paper"
status=0
PC_LPT1="$paper" "$build/printer_setup/printer_setup" || status=$?
echo "printer_setup: exit status $status, printer 0 received $(stat -c %s "$paper") bytes, kept in $paper"

echo "console_colour: the text after this line is green on black."
"$build/console_colour/console_colour"
echo "Green on black, as console_colour left the terminal."
