// The BIOS services as typed functions, free of register decoding.
#pragma once

#include "pc/machine.h"
#include "pc/types.h"

namespace pc {

// INT 10h service 0Eh: shows the character on the console when page is 0,
// the one page on the screen. The colour value matters only in graphics
// modes, which the model does not have.
void bios_teletype(Machine& m, byte page, byte character);

// INT 16h service 00h: waits for a key and gives its word, scan code high,
// character low. Once input has ended it gives Ctrl-Z (2C1Ah) at once.
word bios_read_key(Machine& m);

// INT 17h service 00h: prints one character on a printer and gives the
// port's status.
byte bios_print_character(Machine& m, word printer, byte character);

}  // namespace pc
