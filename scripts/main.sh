#!/usr/bin/env bash
# The main job: builds the programs and runs them here.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/scripts/build.sh" >/dev/null

echo "console_colour: the text after this line is green on black."
"$build/console_colour/console_colour"
echo "Green on black, as console_colour left the terminal."
