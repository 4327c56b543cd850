// The DOS services as typed functions, free of register decoding.
#pragma once

#include "pc/machine.h"
#include "pc/types.h"

namespace pc {

// 09h: writes the bytes before the first "$" at text to standard output.
void dos_display_string(Machine& m, segment seg, near_ptr text);

// 4Ch: ends the program with its return code.
void dos_terminate(Machine& m, byte return_code);

}  // namespace pc
