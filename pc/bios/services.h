// The BIOS services as typed functions, free of register decoding.
#pragma once

#include "pc/bios/hardware.h"
#include "pc/core/registers.h"
#include "pc/core/types.h"
#include "pc/core/vector_table.h"

namespace pc {

// INT 10h service 0Eh: shows the character on the console when page is 0,
// the one page on the screen. The colour value matters only in graphics
// modes, which the model does not have.
void bios_teletype(Hardware& m, byte page, byte character);

// INT 10h service 03h: the cursor's position and shape on a page. The
// console does not report its cursor: row and column 0, the colour card's
// underline shape (lines 6 to 7).
struct CursorState {
  byte row = 0, column = 0, first_line = 6, last_line = 7;
};
CursorState bios_cursor(Hardware& m, byte page);
// INT 10h service 0Fh: the video mode: 03h, 80-column colour text, page 0.
struct VideoMode {
  byte mode = 0x03, columns = 80, page = 0;
};
VideoMode bios_video_mode(Hardware& m);

// INT 11h: the equipment word: one printer port, 80-column colour video at
// start, no diskette drive, coprocessor or serial port.
word bios_equipment();
// INT 12h: conventional memory in KiB: 640.
word bios_memory_size_kib();
// INT 1Ah service 00h: the timer's ticks since midnight.
dword bios_ticks(Hardware& m);

// INT 16h service 00h: waits for a key and gives its word, scan code high,
// character low. Once input has ended it gives Ctrl-Z (2C1Ah) at once.
word bios_read_key(Hardware& m);

// INT 17h service 00h: prints one character on a printer and gives the
// port's status.
byte bios_print_character(Hardware& m, word printer, byte character);

// The dispatchers: each decodes the registers and calls the typed services.
// INT 10h, the video service, by service number in AH.
Service bios_video_dispatch(Hardware& hardware, Registers& regs);
// INT 16h, the keyboard service, by service number in AH.
Service bios_keyboard_dispatch(Hardware& hardware, Registers& regs);
// INT 17h, the printer service, by service number in AH.
Service bios_printer_dispatch(Hardware& hardware, Registers& regs);
// INT 11h, 12h and 1Ah: the equipment list, the memory size, the timer.
Service bios_equipment_dispatch(Hardware& hardware, Registers& regs);
Service bios_memory_size_dispatch(Hardware& hardware, Registers& regs);
Service bios_timer_dispatch(Hardware& hardware, Registers& regs);

}  // namespace pc
