// The value types of the 16-bit machine.
#pragma once

#include <cstdint>

namespace pc {

using byte = std::uint8_t;
using word = std::uint16_t;
using dword = std::uint32_t;
// A 16-bit offset inside a segment, as an 8086 near pointer is.
using near_ptr = word;
// A segment number: the paragraph (16 bytes) at which a 64 KiB segment starts.
using segment = word;
// A 20-bit physical address.
using linear = std::uint32_t;

// A far pointer: segment and offset, as a vector or a transfer address holds it.
struct FarPointer {
  segment seg;
  word offset;
  bool operator==(const FarPointer&) const = default;
};

// The drives DOS can name, A: to Z:, by their index (A: is 0), which 19h
// gives and 0Eh takes.
constexpr byte drive_count = 26;
namespace drive_index {
constexpr byte a = 0, b = 1, c = 2;
}  // namespace drive_index
constexpr char drive_letter(byte index) { return static_cast<char>('A' + index); }

constexpr byte low_byte(word w) { return static_cast<byte>(w & 0xFF); }
constexpr byte high_byte(word w) { return static_cast<byte>(w >> 8); }
constexpr word make_word(byte high, byte low) { return static_cast<word>(high << 8 | low); }
constexpr word low_word(dword d) { return static_cast<word>(d & 0xFFFF); }
constexpr word high_word(dword d) { return static_cast<word>(d >> 16); }
constexpr dword make_dword(word high, word low) { return static_cast<dword>(high) << 16 | low; }

}  // namespace pc
