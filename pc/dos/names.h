// DOS file names as MS-DOS takes them, for the one drive C:.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "pc/core/dos_error.h"
#include "pc/core/types.h"

namespace pc {

// The attribute bits of a directory entry.
namespace file_attribute {
constexpr word read_only = 0x01;
constexpr word volume_label = 0x08;
constexpr word directory = 0x10;
}  // namespace file_attribute

// A name resolved to the components below the root of drive C:, each an
// upper-case 8.3 name ("NAME.EXT", "NAME"); none is "." or "..".
struct DosPath {
  std::vector<std::string> components;
};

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

// The DOS form of a host directory entry's name, when it has one: a name
// that is already a valid 8.3 name in some case, taken in upper case.
// Empty when the entry cannot be named from DOS.
std::string dos_form_of_host_name(const std::string& host_name);

}  // namespace pc
