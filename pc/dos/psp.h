// The program segment prefix: the 256 bytes DOS puts in front of every program.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "pc/core/memory.h"
#include "pc/core/types.h"

namespace pc {

// A command tail holds at most 126 characters; the carriage return after
// them is the 127th byte of the area at 81h.
constexpr std::size_t max_tail_length = 126;
constexpr byte carriage_return = 0x0D;

#pragma pack(push, 1)
struct ProgramSegmentPrefix {
  byte int20[2];          // 00h: INT 20h, so that a jump to offset 0 ends the program
  segment memory_top;     // 02h: the first segment past the program's memory block
  byte reserved_04[6];
  byte exit_vectors[12];  // 0Ah: INT 22h, 23h and 24h (offset, segment), put back at its end
  segment parent;         // 16h: the parent's prefix
  byte reserved_18[20];
  segment environment;    // 2Ch: the environment block's segment
  byte reserved_2e[0x22];
  byte dos_call[3];       // 50h: INT 21h, RETF
  byte reserved_53[9];
  byte fcb_first[16];     // 5Ch: the tail's first word, parsed
  byte fcb_second[20];    // 6Ch: its second
  byte tail_length;       // 80h: characters in the tail
  byte tail[127];         // 81h: the tail, ended by a carriage return
};
#pragma pack(pop)

static_assert(offsetof(ProgramSegmentPrefix, memory_top) == 0x02);
static_assert(offsetof(ProgramSegmentPrefix, exit_vectors) == 0x0A);
static_assert(offsetof(ProgramSegmentPrefix, parent) == 0x16);
static_assert(offsetof(ProgramSegmentPrefix, environment) == 0x2C);
static_assert(offsetof(ProgramSegmentPrefix, fcb_first) == 0x5C);
static_assert(offsetof(ProgramSegmentPrefix, fcb_second) == 0x6C);
static_assert(offsetof(ProgramSegmentPrefix, dos_call) == 0x50);
static_assert(offsetof(ProgramSegmentPrefix, tail_length) == 0x80);
static_assert(offsetof(ProgramSegmentPrefix, tail) == 0x81);
static_assert(sizeof(ProgramSegmentPrefix) == 0x100);

constexpr word psp_exit_vectors = offsetof(ProgramSegmentPrefix, exit_vectors);
constexpr word psp_parent = offsetof(ProgramSegmentPrefix, parent);
constexpr word psp_environment = offsetof(ProgramSegmentPrefix, environment);
constexpr word psp_fcb_first = offsetof(ProgramSegmentPrefix, fcb_first);
constexpr word psp_fcb_second = offsetof(ProgramSegmentPrefix, fcb_second);
constexpr word psp_tail_length = offsetof(ProgramSegmentPrefix, tail_length);
constexpr word psp_tail = offsetof(ProgramSegmentPrefix, tail);
constexpr word psp_paragraphs = sizeof(ProgramSegmentPrefix) / paragraph;

// The tail a DOS command interpreter hands a program started with these
// words: each preceded by one space, cut at 126 characters; no words give
// the empty tail.
std::vector<byte> command_tail(std::span<const std::string> words);

// Writes a prefix at psp: INT 20h, the memory top, the environment's
// segment (0 for none), the tail (cut at 126 characters) and its carriage
// return.
void write_prefix(Memory& memory, segment psp, segment memory_top, std::span<const byte> tail,
                  segment environment = 0);

}  // namespace pc
