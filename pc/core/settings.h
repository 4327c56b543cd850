// Settings of the machine model (not of any program on it), read from the
// host's environment.
//
//   PC_LPT1     the file or device behind printer 0 (LPT1); /dev/lp0 if unset.
//               A file is appended to and made when missing; a path under
//               /dev/ is a device and is never made.
//   PC_PRINTER_TIMEOUT  seconds printer 0 may take to accept a byte before
//               the BIOS service answers time-out; 20 if unset.
//   PC_DRIVE_C  the host folder that is the root of drive C:; the current
//               folder if unset. No DOS name reaches a file outside it.
//   PC_DRIVE_A ... PC_DRIVE_Z  the same for any other drive, which is there
//               only when set (A: and B: are then empty diskette drives):
//               a folder, or a disk image holding FAT12 or FAT16. ":ro"
//               after it makes the drive read-only: every change is refused,
//               as on a write-protected disk.
//   PC_DRIVE_C_CAPACITY (and _A_ to _Z_)  the bytes a drive's files may
//               hold in all.
//   PC_ANSI_SYS 1 (the default) when ANSI.SYS is loaded, so that CON reads
//               its escape sequences; 0 when it is not, and CON shows ESC
//               as a glyph.
//
// For emulated 8086 code (dosrun):
//   PC_INSTRUCTION_BUDGET  instructions a program may execute before it is
//               stopped; 0 (no limit) if unset.
//   PC_STRICT_8086  1 to stop at the first instruction the 8086 lacks, 0 not to
//               (the default).
//   PC_TRACE    1 to trace every service call to standard error, 0 not to
//               (the default).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "pc/core/types.h"


namespace pc {

// The capacity drive C: has unless a setting gives another: 2 GiB, a FAT16
// drive's largest.
constexpr std::uint64_t default_drive_capacity = std::uint64_t{2} << 30;

// A drive on a host folder or a disk image (root); none when root is empty.
struct DriveSetting {
  std::string root;
  bool read_only = false;
  std::uint64_t capacity = default_drive_capacity;
};

struct Settings {
  std::string lpt1 = "/dev/lp0";
  std::uint64_t printer_timeout_seconds = 20;
  // By drive index (A: is 0): C: is the current folder unless set, the
  // others are not there.
  std::array<DriveSetting, drive_count> drives = [] {
    std::array<DriveSetting, drive_count> d{};
    d[drive_index::c].root = ".";
    return d;
  }();
  std::uint64_t instruction_budget = 0;
  bool strict_8086 = false;
  // The processor: 8086 (the IBM PC's), 186 or 286 (the PC AT's).
  unsigned cpu = 8086;
  bool trace = false;
  bool ansi_sys = true;

  // The first setting in the environment whose value is not valid, named
  // with its value; empty when every one is.
  std::string invalid;

  // The defaults, overridden by whatever the environment sets.
  static Settings from_environment();
};

// "8086", "186" or "286" (also "80186", "80286").
bool parse_cpu(const std::string& text, unsigned& cpu);
// Decimal digits only, within 64 bits.
bool parse_count(const std::string& text, std::uint64_t& value);
// "X=PATH" or "X=PATH:ro", X a drive letter in either case: the drive's
// index and setting (its capacity left as it was).
bool parse_drive(const std::string& text, byte& index, DriveSetting& drive);
// "PATH" or "PATH:ro".
void parse_drive_root(const std::string& text, DriveSetting& drive);
// "1" or "0".
bool parse_switch(const std::string& text, bool& value);

}  // namespace pc
