// The DOS services as typed functions, free of register decoding. Each
// gives its value or its DOS error; the dispatcher puts either in the
// registers.
#pragma once

#include <span>
#include <vector>

#include "pc/dos_error.h"
#include "pc/machine.h"
#include "pc/types.h"

namespace pc {

// --- Console (dos_console.cpp) ---------------------------------------------
//
// Input comes from the keyboard. Ctrl-C read by 08h, 0Ah or a read of the
// console ends the program as DOS does by default: "^C" CR LF is shown and
// the program ends (Termination::ctrl_c). Once input has ended (redirected
// input read to its end), 08h gives Ctrl-Z (1Ah), DOS's end-of-file mark, at
// once; 0Ah and a line read end the line there, as Enter would; a read of
// the console gives 0 bytes. No service waits for input that cannot come.
//
// Redirected input (standard input not a terminal) is a file, as under a DOS
// command interpreter's "<": 3Fh gives its bytes unchanged, 08h gives the
// next byte, 0Ah takes the bytes up to a CR; nothing is shown or edited, and
// Ctrl-C (03h) is a byte like any other.

// 02h: shows one character; gives it back.
byte dos_character_output(Machine& m, byte c);
// 08h: the next character, not shown. An extended key (character 0) gives
// 0, and its scan code on the next call.
byte dos_character_input(Machine& m);
// 09h: writes the bytes before the first "$" at text to standard output.
void dos_display_string(Machine& m, segment seg, near_ptr text);
// 0Ah: reads a line into the record at seg:record. Its first byte is the
// capacity counting the final CR; the count of characters, the CR not
// counted, goes into its second byte, the characters and a CR from its
// third. Typed characters are shown; Backspace takes one back; Esc starts
// the line afresh; a character for which there is no room rings the bell.
void dos_buffered_input(Machine& m, segment seg, near_ptr record);

// A line read and edited as 0Ah reads it, at most capacity - 1 characters;
// ended_by_input_end tells that input ended before Enter.
struct ConsoleLine {
  std::vector<byte> characters;
  bool ended_by_input_end = false;
};
ConsoleLine read_console_line(Machine& m, std::size_t capacity);

// --- File handles (dos_files.cpp) -----------------------------------------
//
// Names are read as NUL-terminated texts of at most 127 characters and
// resolved on drive C: (dos_names.h, drive.h).

// 3Ch: creates or empties a file and opens it for reading and writing.
// Attribute 01h makes it read-only; the volume label and directory bits are
// refused.
DosResult<word> dos_create(Machine& m, segment seg, near_ptr name, word attributes);
// 3Dh: opens a file. Access (bits 0-2): 0 read, 1 write, 2 both; bit 3 must
// be clear; the sharing and inheritance bits are taken and not used.
DosResult<word> dos_open(Machine& m, segment seg, near_ptr name, byte mode);
// 3Eh: closes a handle.
DosResult<word> dos_close(Machine& m, word handle);
// 3Fh: reads up to count bytes at the file pointer into seg:buffer, on at
// consecutive addresses past the segment's end as DOS does; gives how many. The console gives one edited line, ended by CR LF, across as
// many reads as it takes.
DosResult<word> dos_read(Machine& m, word handle, segment seg, near_ptr buffer, word count);
// 40h: writes count bytes from seg:data (running on past the segment's
// end) at the file pointer; gives how many. A count of 0 sets the file's length to the file pointer, as DOS
// does. A file grows to 2 GiB at most; what would lie past it is not
// written and not counted.
DosResult<word> dos_write(Machine& m, word handle, segment seg, near_ptr data, word count);
// The bytes that the character services (02h, 09h, the echo of typed
// characters) write, through handle 1 as DOS writes them: the console, or a
// file or device that a program put in its place; nowhere when it is closed.
void write_standard_output(Machine& m, std::span<const byte> bytes);
// 41h: deletes a file; a device name is refused (access denied).
DosResult<word> dos_delete(Machine& m, segment seg, near_ptr name);
// 42h: moves the file pointer by a signed distance from the start (origin
// 0), the pointer (1) or the end (2); gives the new pointer, 32 bits.
DosResult<dword> dos_seek(Machine& m, word handle, dword distance, byte origin);

// --- Process (dos_process.cpp) ---------------------------------------------

// 4Ch: ends the program with its return code.
void dos_terminate(Machine& m, byte return_code);

}  // namespace pc
