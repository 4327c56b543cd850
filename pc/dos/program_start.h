// Where a program lives in memory, and what DOS hands it at its start.
#pragma once

#include "pc/core/types.h"

namespace pc {

// Below this segment lie the interrupt vectors, the BIOS data and DOS itself.
constexpr segment first_program_segment = 0x0100;

// What a program finds when it starts: its prefix, and its code with the
// code's length, counted from the start of the code segment.
struct ProgramStart {
  segment psp = 0;
  segment code = 0;
  word code_length = 0;
};

}  // namespace pc
