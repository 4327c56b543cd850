// DOS file names as MS-DOS takes them, on drives A: to Z:.
#pragma once

#include <array>
#include <span>
#include <string>
#include <optional>
#include <string_view>

#include "pc/core/dos_error.h"
#include "pc/core/types.h"
#include "pc/host/short_names.h"

namespace pc {

// The longest name a service takes, not counting its NUL.
constexpr std::size_t max_dos_name = 127;

// Where a name that gives no root starts: the current drive, and the
// current folder of each drive there is (none for a drive that is not).
struct CurrentFolders {
  byte drive = drive_index::c;
  std::array<const DosPath*, drive_count> of{};
};
// Only `current`'s drive, at `current`.
CurrentFolders only_drive(const DosPath& current);

// Parses a name: an optional drive ("A:" to "Z:", any case), components
// separated by "\" or "/"; a leading separator starts at the drive's root,
// no leading separator at its current folder. Letters are taken in upper
// case; a name longer than 8 characters or an extension longer than 3 is
// cut, as MS-DOS cuts them. "." stays, ".." goes up one level. Refused,
// touching nothing:
//   a drive there is not, ".." above the root, an empty component, more
//   than one "." in a component, a character DOS does not allow in names:
//   path not found, or file not found when the fault is in the last
//   component; an empty name: file not found.
DosResult<DosPath> parse_dos_name(std::span<const byte> name, const CurrentFolders& current);
inline DosResult<DosPath> parse_dos_name(std::span<const byte> name, const DosPath& current = {}) {
  return parse_dos_name(name, only_drive(current));
}

// A folder's name, parsed as parse_dos_name parses it, but one that comes
// to the root ("\", "C:\", "A:", ".." from a first-level folder) is the
// root; every fault is path not found.
DosResult<DosPath> parse_dos_folder(std::span<const byte> name, const CurrentFolders& current);
inline DosResult<DosPath> parse_dos_folder(std::span<const byte> name, const DosPath& current = {}) {
  return parse_dos_folder(name, only_drive(current));
}

// The drive a name starts with ("A:" is 0), if it starts with one.
std::optional<byte> named_drive(std::span<const byte> name);

// A path's full name as DOS shows it: its drive, "\" and its components
// between "\"; the root of C: is "C:\".
std::string full_dos_name(const DosPath& path);

// "NAME.EXT", wildcards and all, in its 11-character form, as a directory
// entry and an FCB hold it: the parts padded with blanks, "*" filling the
// rest of its part with "?", letters in upper case; "." and ".." as a
// subfolder's entries for itself and its parent hold them.
std::string blank_padded_form(std::string_view name);

}  // namespace pc
