#!/usr/bin/env bash
# The main job: builds the programs and runs them here, the C++ programs
# natively and the DOS executables under dosrun, lists with ecma48 what the
# printer and the console received, and pictures the DOS screen after
# COLOUR.EXE, with ANSI.SYS and without.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/scripts/build.sh" >/dev/null
ecma48="$build/ecma48/ecma48"
dosrun="$build/dosrun/dosrun"

# Printer 0 goes to a capture file per program, started afresh.
print_setup() {
  local name=$1 paper=$2
  shift 2
  rm -f "$paper"
  local status=0
  PC_LPT1="$paper" "$@" || status=$?
  echo "$name: exit status $status, printer 0 received $(stat -c %s "$paper") bytes, kept in $paper:"
  "$ecma48" "$paper"
  echo
}
print_setup printer_setup "$build/lpt1-printer_setup.bin" "$build/printer_setup/printer_setup"
print_setup PRSETUP.COM "$build/lpt1-PRSETUP.bin" "$dosrun" --strict "$build/printer_setup/PRSETUP.COM"
if cmp -s "$build/lpt1-printer_setup.bin" "$build/lpt1-PRSETUP.bin"; then
  echo "The two printer captures are identical."
else
  echo "The two printer captures differ." >&2
  exit 1
fi
echo

# SETUP.BAT, as a user's start-up batch file runs both programs, under the
# model's COMMAND.COM, on a drive C: that holds the three files.
drive="$build/drive-c"
rm -rf "$drive"
mkdir -p "$drive"
cp "$root/scripts/dos/SETUP.BAT" "$build/printer_setup/PRSETUP.COM" "$build/console_colour/COLOUR.EXE" "$drive/"
rm -f "$build/lpt1-SETUP.bin"
status=0
PC_LPT1="$build/lpt1-SETUP.bin" "$dosrun" --strict --drive-c "$drive" "$drive/SETUP.BAT" >"$build/console-SETUP.bin" ||
  status=$?
echo "SETUP.BAT: exit status $status (its last ERRORLEVEL), printer 0 received $(stat -c %s "$build/lpt1-SETUP.bin") bytes,"
echo "the same as printer_setup's: $(cmp -s "$build/lpt1-printer_setup.bin" "$build/lpt1-SETUP.bin" && echo yes || echo no);"
echo "the console received, kept in $build/console-SETUP.bin:"
"$ecma48" "$build/console-SETUP.bin"
cmp -s "$build/lpt1-printer_setup.bin" "$build/lpt1-SETUP.bin"
echo

# The console: first captured and listed, then shown in this terminal.
show_console() {
  local name=$1 capture=$2
  shift 2
  "$@" >"$capture"
  echo "$name wrote $(stat -c %s "$capture") bytes to the console, kept in $capture:"
  "$ecma48" "$capture"
  echo
}
show_console console_colour "$build/console-console_colour.bin" "$build/console_colour/console_colour"
show_console COLOUR.EXE "$build/console-COLOUR.bin" "$dosrun" --strict "$build/console_colour/COLOUR.EXE"

# COLOUR.EXE from the project's own floppy image, as drive A: of the PC
# (read-only, so that the image stays as it was built): DIR A: lists the
# disk, then A:COLOUR runs from it.
floppy="$build/package/DOSUTILS.IMG"
echo "The floppy image $floppy as drive A:"
"$dosrun" --strict --drive "A=$floppy:ro" COMMAND.COM /C "DIR A:" | tr -d '\r'
echo
show_console "A:COLOUR.EXE, from the floppy image," "$build/console-floppy-COLOUR.bin" "$dosrun" --strict \
  --drive "A=$floppy:ro" COMMAND.COM /C A:COLOUR
cmp -s "$build/console-COLOUR.bin" "$build/console-floppy-COLOUR.bin"

# The DOS screen: DEMO.COM shows the command, runs COLOUR.EXE and writes a
# line after it; the screen is then kept as a picture and as text. The
# output is run as at a DOS prompt, on the screen, not redirected.
screen() {
  local name=$1 ansi=$2
  PC_ANSI_SYS=$ansi "$dosrun" --strict --no-redirection --drive-c "$build/console_colour" --screen "$build/$name.png" \
    "$build/console_colour/DEMO.COM" >/dev/null
  PC_ANSI_SYS=$ansi "$dosrun" --strict --no-redirection --drive-c "$build/console_colour" --screen "$build/$name.txt" \
    "$build/console_colour/DEMO.COM" >/dev/null
}
screen screen-ansi 1
screen screen-no-ansi 0
echo "The DOS screen after COLOUR.EXE with ANSI.SYS ($build/screen-ansi.png: the line after it is green on black)"
echo "and without ($build/screen-no-ansi.png: the sequence shows as glyphs), the first lines of each:"
head -n 3 "$build/screen-ansi.txt"
head -n 3 "$build/screen-no-ansi.txt"
echo

# Piped, dosrun passes the console's bytes on as they are, so this terminal
# itself turns green.
echo "COLOUR.EXE under dosrun: the text after this line is green on black."
"$dosrun" --strict "$build/console_colour/COLOUR.EXE" | cat
printf '\033[0m'
echo "console_colour: the text after this line is green on black."
"$build/console_colour/console_colour"
echo "Green on black, as console_colour left the terminal."
