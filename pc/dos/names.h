// DOS file names as MS-DOS takes them, for the one drive C:.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "pc/core/dos_error.h"
#include "pc/core/types.h"
#include "pc/host/short_names.h"

namespace pc {

// The longest name a service takes, not counting its NUL.
constexpr std::size_t max_dos_name = 127;

// Parses a name: an optional "C:" (any case), components separated by "\"
// or "/"; a leading separator starts at the root, no leading separator at
// the current directory `current`. Letters are taken in upper case; a name longer than 8
// characters or an extension longer than 3 is cut, as MS-DOS cuts them.
// "." stays, ".." goes up one level. Refused, touching nothing:
//   a drive other than C:, ".." above the root, an empty component, more
//   than one "." in a component, a character DOS does not allow in names:
//   path not found, or file not found when the fault is in the last
//   component; an empty name: file not found.
DosResult<DosPath> parse_dos_name(std::span<const byte> name, const DosPath& current = {});

// A folder's name, parsed as parse_dos_name parses it, but one that comes
// to the root ("\", "C:\", ".." from a first-level folder) is the root; every
// fault is path not found.
DosResult<DosPath> parse_dos_folder(std::span<const byte> name, const DosPath& current = {});

// A path's full name as DOS shows it: "C:\" and its components between
// "\"; the root is "C:\".
std::string full_dos_name(const DosPath& path);

// "NAME.EXT", wildcards and all, in its 11-character form, as a directory
// entry and an FCB hold it: the parts padded with blanks, "*" filling the
// rest of its part with "?", letters in upper case; "." and ".." as a
// subfolder's entries for itself and its parent hold them.
std::string blank_padded_form(std::string_view name);

}  // namespace pc
