// Byte strings for test rows and readable renderings of them for failures.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "pc/core/types.h"

namespace test {

using pc::byte;
using pc::near_ptr;
using pc::word;
using Bytes = std::vector<byte>;

inline Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }
inline Bytes repeat(byte b, std::size_t n) { return Bytes(n, b); }
inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Printable characters as they are, everything else as <hh>.
std::string show(const Bytes& b);
std::string hex(const Bytes& b);
std::string hex_word(word w);

}  // namespace test
