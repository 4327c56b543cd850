// The BIOS services as typed functions, free of register decoding.
#pragma once

#include "pc/machine.h"
#include "pc/types.h"

namespace pc {

// INT 17h service 00h: prints one character on a printer and gives the
// port's status.
byte bios_print_character(Machine& m, word printer, byte character);

}  // namespace pc
