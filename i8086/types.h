// The 8086's units of data and its 20-bit addresses.
#pragma once

#include <cstdint>

namespace i8086 {

using byte = std::uint8_t;
using word = std::uint16_t;
using linear = std::uint32_t;

// 20 address lines: addresses wrap at the megabyte.
constexpr linear memory_size = 0x100000;

constexpr linear to_linear(word seg, word offset) {
  return (static_cast<linear>(seg) * 16 + offset) & (memory_size - 1);
}

}  // namespace i8086
