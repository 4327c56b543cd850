// The symbols of a NASM map file ("[map symbols ...]"): each constant with
// its value, each label with its offset in its section.
#pragma once

#include <map>
#include <string>

#include "support/bytes.h"

namespace test {

// Fails the test when the file cannot be read.
std::map<std::string, word> read_nasm_map(const std::string& path);

// The symbol's value; fails the test when the map has none of that name.
word nasm_symbol(const std::map<std::string, word>& map, const std::string& name);

}  // namespace test
