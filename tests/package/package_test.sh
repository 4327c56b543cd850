#!/usr/bin/env bash
# The release as a user gets it: the Debian package made from BUILD_DIR
# passes lintian with no error and no warning; unpacked into a temporary
# root, it runs its own dosrun on its own COLOUR.EXE and PRSETUP.COM; its
# manual pages, copyright file and changelog are there; the floppy image
# gives back both programs byte for byte.
#
#   tests/package/package_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "package test: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >/dev/null
deb=$(ls "$work"/out/*.deb)
command -v lintian >/dev/null || fail "lintian is missing (scripts/setup.sh installs it)"
lintian --tag-display-limit 0 --fail-on error,warning "$deb" > "$work/lintian.txt" 2>&1 ||
  fail "lintian finds errors or warnings: $(grep -E '^[EW]: ' "$work/lintian.txt" | tr '\n' ' ')"
dpkg-deb -x "$deb" "$work/root"
dos=$work/root/usr/share/dos-utilities/dos
for f in usr/bin/dosrun usr/bin/ecma48 usr/bin/console_colour usr/bin/printer_setup \
         usr/share/man/man1/dosrun.1.gz usr/share/man/man1/ecma48.1.gz usr/share/man/man1/console_colour.1.gz \
         usr/share/man/man1/printer_setup.1.gz usr/share/doc/dos-utilities/copyright \
         usr/share/doc/dos-utilities/changelog.gz; do
  [ -e "$work/root/$f" ] || fail "the package lacks /$f"
done

colour=$("$work/root/usr/bin/dosrun" "$dos/COLOUR.EXE" | od -An -tx1 | tr -d ' \n')
[ "$colour" = 1b5b33323b34306d ] || fail "COLOUR.EXE under the packaged dosrun wrote $colour"
"$work/root/usr/bin/dosrun" --lpt1 "$work/lpt1.bin" "$dos/PRSETUP.COM"
PC_LPT1=$work/native.bin "$work/root/usr/bin/printer_setup"
[ "$(stat -c %s "$work/lpt1.bin")" = 310 ] || fail "PRSETUP.COM sent $(stat -c %s "$work/lpt1.bin") bytes"
cmp -s "$work/lpt1.bin" "$work/native.bin" || fail "PRSETUP.COM and printer_setup sent different bytes"
"$work/root/usr/bin/dosrun" --version | grep -q '^dosrun [0-9]' || fail "dosrun --version"

[ "$(stat -c %s "$dos/DOSUTILS.IMG")" = 1474560 ] || fail "the floppy image is not 1.44 MB"
for f in COLOUR.EXE PRSETUP.COM; do
  MTOOLS_SKIP_CHECK=1 mcopy -n -i "$dos/DOSUTILS.IMG" "::$f" "$work/$f"
  cmp -s "$work/$f" "$dos/$f" || fail "$f in the floppy image differs from the build's"
done
echo "package test: 1 passed, 0 failed"
