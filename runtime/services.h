// The service wrappers: one DOS or BIOS service call each, 16-bit words in
// and out. The seven file routines give the DOS error code negated on
// failure (-2 for file not found); the others have no failure result.
// Pointers are offsets in the data segment.
#pragma once

#include "runtime/env.h"

namespace runtime {

// 3Dh; the access mode's low 8 bits reach DOS. Gives the handle.
word file_open(Env& env, near_ptr name, word mode);
// 3Ch with attributes 0. Gives the handle.
word file_create(Env& env, near_ptr name);
// 3Fh. Gives the bytes read.
word file_read(Env& env, word handle, near_ptr buffer, word count);
// 40h. Gives the bytes written.
word file_write(Env& env, word handle, near_ptr data, word count);
// 42h with the distance as two halves, low first; the origin's low 8 bits
// reach DOS. Gives the low 16 bits of the new position.
word file_seek(Env& env, word handle, word distance_low, word distance_high, word origin);
// 3Eh. On success gives what DOS leaves in AX.
word file_close(Env& env, word handle);
// 41h. On success gives what DOS leaves in AX.
word file_delete(Env& env, near_ptr name);

// 08h: the character, high byte 0.
word con_getch(Env& env);
// 02h with the low 8 bits; gives the argument, all 16 bits.
word con_putch(Env& env, word c);
// 0Ah into the caller's buffered-input record.
word con_gets(Env& env, near_ptr record);
// 09h over the text: its NUL becomes "$" for the call and is put back.
word con_puts(Env& env, near_ptr text);
// BIOS 10h/0Eh with the low 8 bits, display page 0 and colour 0.
word tty_putc(Env& env, word c);
// BIOS 16h/00h: the key word, scan code high, character low.
word kbd_getkey(Env& env);

}  // namespace runtime
