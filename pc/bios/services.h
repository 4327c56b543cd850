// The BIOS services as typed functions, free of register decoding.
#pragma once

#include "pc/machine.h"
#include "pc/core/types.h"

namespace pc {

// INT 10h service 0Eh: shows the character on the console when page is 0,
// the one page on the screen. The colour value matters only in graphics
// modes, which the model does not have.
void bios_teletype(Machine& m, byte page, byte character);

// INT 10h service 03h: the cursor's position and shape on a page. The
// console does not report its cursor: row and column 0, the colour card's
// underline shape (lines 6 to 7).
struct CursorState {
  byte row = 0, column = 0, first_line = 6, last_line = 7;
};
CursorState bios_cursor(Machine& m, byte page);
// INT 10h service 0Fh: the video mode: 03h, 80-column colour text, page 0.
struct VideoMode {
  byte mode = 0x03, columns = 80, page = 0;
};
VideoMode bios_video_mode(Machine& m);

// INT 11h: the equipment word: one printer port, 80-column colour video at
// start, no diskette drive, coprocessor or serial port.
word bios_equipment();
// INT 12h: conventional memory in KiB: 640.
word bios_memory_size_kib();
// INT 1Ah service 00h: the timer's ticks since midnight.
dword bios_ticks(Machine& m);

// INT 16h service 00h: waits for a key and gives its word, scan code high,
// character low. Once input has ended it gives Ctrl-Z (2C1Ah) at once.
word bios_read_key(Machine& m);

// INT 17h service 00h: prints one character on a printer and gives the
// port's status.
byte bios_print_character(Machine& m, word printer, byte character);

}  // namespace pc
