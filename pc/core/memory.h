// Real-mode memory: 1 MiB addressed as segment:offset.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pc/core/types.h"

namespace pc {

constexpr linear memory_size = 0x100000;
// What a 286 reaches past the megabyte in real mode, FFFF:0010h to
// FFFF:FFFFh and a paragraph more: the high memory area while the A20 line
// is enabled, else the first 64 KiB again, as the 8086's 20 address lines
// wrap.
constexpr linear high_memory_size = 0x10000;
constexpr linear paragraph = 16;
// Conventional memory ends at 640 KiB: segment A000h is the first one above it.
constexpr segment conventional_end = 0xA000;

constexpr linear to_linear(segment seg, word offset) {
  return (static_cast<linear>(seg) * paragraph + offset) % memory_size;
}

// Every access goes through segment:offset. An offset that runs past FFFFh
// wraps to the start of its segment, as an 8086 address computation does;
// an address past the top of the megabyte wraps to its bottom.
class Memory {
 public:
  Memory();
  ~Memory();
  Memory(const Memory&) = delete;
  Memory& operator=(const Memory&) = delete;

  // Inline: the services read their structures (the memory chain, the
  // prefix, the DOS tables) field by field.
  byte read_byte(segment seg, word offset) const { return bytes_[to_linear(seg, offset)]; }
  byte read_linear(linear address) const { return bytes_[address % memory_size]; }
  void write_byte(segment seg, word offset, byte value) { bytes_[to_linear(seg, offset)] = value; }
  // Little-endian, the high byte at offset + 1 (wrapping inside the segment).
  word read_word(segment seg, word offset) const {
    const linear at = to_linear(seg, offset);
    if (offset != 0xFFFF && at != memory_size - 1) [[likely]]
      return make_word(bytes_[at + 1], bytes_[at]);
    return make_word(read_byte(seg, static_cast<word>(offset + 1)), bytes_[at]);
  }
  void write_word(segment seg, word offset, word value) {
    const linear at = to_linear(seg, offset);
    bytes_[at] = low_byte(value);
    if (offset != 0xFFFF && at != memory_size - 1) [[likely]] {
      bytes_[at + 1] = high_byte(value);
      return;
    }
    write_byte(seg, static_cast<word>(offset + 1), high_byte(value));
  }

  std::vector<byte> read_bytes(segment seg, word offset, std::size_t count) const;
  // count bytes from seg:offset on at consecutive linear addresses, running
  // on past the segment's end as DOS's transfers do (and wrapping at the
  // megabyte's top).
  std::vector<byte> read_run(segment seg, word offset, std::size_t count) const;
  void write_run(segment seg, word offset, std::span<const byte> bytes);
  // The host bytes of such a run, for a transfer straight to or from them:
  // one span, or two where the run passes the megabyte's top (at most a
  // megabyte in all).
  struct Run {
    std::span<byte> first, second;
  };
  Run run(segment seg, word offset, std::size_t count);
  void write_bytes(segment seg, word offset, std::span<const byte> bytes);
  void fill(segment seg, word offset, std::size_t count, byte value);
  // count copies of a word from seg:offset on, wrapping inside the segment.
  void fill_words(segment seg, word offset, std::size_t count, word value);

  // The bytes from offset up to, not including, the first terminator byte.
  // The search covers one segment at most: when no terminator lies within it,
  // terminated is false and bytes holds the whole segment from offset on.
  struct Text {
    std::vector<byte> bytes;
    bool terminated;
  };
  Text read_until(segment seg, word offset, byte terminator) const;

  // The bytes from offset up to, not including, the first NUL, when one lies
  // within max_length bytes; nullopt otherwise.
  std::optional<std::vector<byte>> read_asciz(segment seg, word offset, std::size_t max_length) const;

  // The host bytes behind the model, page-aligned, for an emulator that
  // maps them directly: the megabyte, then high_memory_size bytes. Once
  // hold_high_memory_area() has been called (a PC AT's memory), those are
  // the high memory area or, while the A20 line is off, the megabyte's
  // first bytes again (the same host pages), so that an address up to
  // FFFF:FFFFh needs no mask; before, they hold nothing, and an emulator
  // wraps addresses at the megabyte itself. The model's own accessors
  // above keep to the megabyte, as DOS does.
  byte* host_bytes() { return bytes_; }
  static constexpr std::size_t host_size() { return memory_size + high_memory_size; }
  void hold_high_memory_area();
  bool holds_high_memory_area() const { return pages_ >= 0; }

  // The A20 line: off at power-on; it changes what lies past the megabyte
  // once the memory holds the high memory area.
  bool a20() const { return a20_; }
  void set_a20(bool on);

 private:
  static bool unbroken(segment seg, word offset, std::size_t count);
  static void populate(byte* from, std::size_t count);
  void map_above_megabyte();
  byte* bytes_;
  int pages_ = -1;  // the memory file behind the mappings
  bool a20_ = false;
};

}  // namespace pc
