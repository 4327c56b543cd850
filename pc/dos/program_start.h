// Where a program lives in memory, and what DOS hands it at its start.
#pragma once

#include "pc/core/types.h"

namespace pc {

// A native program's prefix (pc/native.h): below it lie the interrupt
// vectors, the BIOS's data and DOS's.
constexpr segment first_program_segment = 0x0100;

// Conventional memory as MS-DOS 3.30 leaves it for a program that its
// COMMAND.COM runs, on a PC of 640 KiB with no CONFIG.SYS (no drivers;
// FILES=8, BUFFERS=15, FCBS=4, LASTDRIVE=E):
// - up to 006Fh the vectors, the BIOS's data and DOS's communication area;
// - from 0070h DOS's code and data, IO.SYS's and MSDOS.SYS's resident parts
//   (about 44 KiB; the model keeps its own data at 0070h, pc/dos/services.h);
// - the chain's first block, DOS's own (owner 0008h): fifteen buffers of 528
//   bytes, the file tables, the FCBs and the current directories (about
//   9 KiB);
// - COMMAND.COM's resident part and its environment of 160 bytes;
// - the program's environment block, then its prefix and the rest.
// The sizes are those of MS-DOS 3.30's parts, rounded to paragraphs, so
// that a program meets about the segments it would meet there (its prefix
// near 0E00h, some 585 KiB free above it), whether dosrun starts it, the
// model's COMMAND.COM runs it, or COMMAND.COM is the first program.
constexpr segment dos_memory_block = 0x0B60;  // its control block
constexpr word dos_memory_block_paragraphs = 0x0231;
constexpr segment dos_block_owner = 0x0008;
constexpr segment resident_command_com = dos_memory_block + 1 + dos_memory_block_paragraphs + 1;  // its prefix
static_assert(resident_command_com == 0x0D93);

// What a program finds when it starts: its prefix, and its code with the
// code's length, counted from the start of the code segment.
struct ProgramStart {
  segment psp = 0;
  segment code = 0;
  word code_length = 0;
};

}  // namespace pc
