#!/usr/bin/env bash
# Writes dosrun/startup_order.txt: the functions that short dosrun runs
# execute, which dosrun's link places together at the front of its code. A
# short run then maps a few of the executable's pages of code rather than
# pages scattered over all of it, which cost it more than the run itself.
# Rerun it after a change that renames functions on that path or adds some;
# the linker skips a name it no longer finds, and the run is only slower.
# Under valgrind, the C library picks its string functions for valgrind's
# processor, so the variants it picks on the host may be missing: they are
# small, and its own start-up has mostly mapped them already.
#
#   scripts/startup_order.sh
set -euo pipefail
cd "$(dirname "$0")/.."
# A developer's tool, not the build's: setup.sh does not install valgrind.
if ! command -v valgrind >/dev/null; then
  echo "startup_order.sh: needs valgrind (apt-get install valgrind); dosrun/startup_order.txt is unchanged" >&2
  exit 1
fi
build="${BUILD_DIR:-build}"
./scripts/build.sh >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Every function each run executes, by its symbol's name, from callgrind's
# record of the calls.
traced() {
  valgrind --tool=callgrind --demangle=no --callgrind-out-file="$work/calls.%p" \
    "$build/dosrun/dosrun" "$@" >/dev/null 2>&1 </dev/null
}
traced "$build/bench/TINY.COM"
PC_LPT1="$work/lpt1.bin" traced --strict "$build/printer_setup/PRSETUP.COM"
traced --strict "$build/console_colour/COLOUR.EXE"

# Recursion's extra levels ('2), unnamed code (0x...) and callgrind's own
# entries ("(below main)") are not symbols.
grep -hoE "^c?fn=\([0-9]+\) [^ ]+" "$work"/calls.* | sed -E 's/^c?fn=\([0-9]+\) //' |
  grep -vE "^0x|^\(|'" | LC_ALL=C sort -u >dosrun/startup_order.txt
echo "dosrun/startup_order.txt: $(wc -l <dosrun/startup_order.txt) functions"
