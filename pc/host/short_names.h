// 8.3 names, as a FAT folder holds them: a drive shows the host's entries
// by them, and the names programs give DOS resolve to them.
#pragma once

#include <map>
#include <span>
#include <string>
#include <vector>

#include "pc/core/types.h"

namespace pc {

// A name resolved to the components below the root of a drive, each an
// upper-case 8.3 name ("NAME.EXT", "NAME"); none is "." or "..".
struct DosPath {
  std::vector<std::string> components;
  byte drive = drive_index::c;
};

// A name's byte in upper case as DOS takes it: a-z alone change (no letter
// of code page 437 above 7Fh does).
constexpr byte name_upper(byte c) { return (c >= 'a' && c <= 'z') ? static_cast<byte>(c - 'a' + 'A') : c; }
// A text in upper case by the same rule (as the C library's toupper has it
// in the C locale, without its table).
inline std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(name_upper(static_cast<byte>(c)));
  return s;
}

// One component in its 8.3 form, upper case: at most 8 characters, then
// "." and at most 3 when it has an extension. Longer parts are cut when
// cut_long_parts is set, refused otherwise. Empty when it cannot be one: no
// name before the ".", a second ".", or a character DOS does not allow in
// names (controls, space, DEL and " * + , : ; < = > ? [ ] |).
std::string short_name_form(std::span<const byte> component, bool cut_long_parts);

// The DOS form of a host directory entry's name, when it has one: a name
// that is already a valid 8.3 name in some case, taken in upper case.
// Empty when the entry cannot be named from DOS.
std::string dos_form_of_host_name(const std::string& host_name);

// The DOS names of a folder's host entries, each to the host name it
// stands for, as a FAT folder's short names are made (Windows' rule):
// - a name that is already 8.3 keeps it in upper case, the first of case
//   twins by byte order;
// - any other gets the first six characters of its name that DOS takes
//   (blanks and dots dropped; a character DOS refuses, and a UTF-8 one
//   code page 437 lacks, as "_"; the others in code page 437), "~N" with
//   the first N that no name of the folder has, and the first three
//   characters of its extension (what follows its last dot).
// The same folder contents give the same names in every run. "." and ".."
// have none.
std::map<std::string, std::string> short_names_of(std::vector<std::string> host_names);

}  // namespace pc
