// The interpreter's small text helpers: splitting a line as COMMAND.COM
// splits it, and upper case by DOS's rule for names (short_names.h).
#pragma once

#include <string>
#include <vector>

#include "pc/core/types.h"
#include "pc/host/short_names.h"

namespace pc {

inline std::vector<byte> bytes_of(const std::string& s) { return std::vector<byte>(s.begin(), s.end()); }

// The parts between each `separator`, empty ones included.
inline std::vector<std::string> split(const std::string& s, char separator) {
  std::vector<std::string> parts(1);
  for (char c : s) {
    if (c == separator) {
      parts.emplace_back();
    } else {
      parts.back().push_back(c);
    }
  }
  return parts;
}

// A separator between a command's words: space, tab, comma, semicolon, equals.
inline bool is_separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '='; }

// The words of a command's arguments.
inline std::vector<std::string> words(const std::string& s) {
  std::vector<std::string> out;
  std::string current;
  for (char c : s) {
    if (is_separator(c)) {
      if (!current.empty()) out.push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) out.push_back(current);
  return out;
}

}  // namespace pc
