// C:\COMMAND.COM, the program behind the COMSPEC name: the model's own
// command interpreter. Its file, as DOS finds it, is a small resident part
// of 8086 code that hands the work to the model (pc/command/) and makes the
// INT 21h calls the model asks for: EXEC of the programs it runs and its
// own end. So it takes memory, a prefix and an environment in the chain,
// and is a parent to what it starts, as MS-DOS's is.
#pragma once

#include <vector>

#include "pc/core/types.h"
#include "pc/host/drive.h"
#include "pc/host/short_names.h"

namespace pc {

// Whether a resolved name is C:\COMMAND.COM.
bool is_command_com(const DosPath& path);
constexpr const char* command_com_name = "C:\\COMMAND.COM";

// The offsets of the interpreter's block, from its prefix.
namespace command_com {
constexpr word entry = 0x100;            // the loop: PUSHF, CALL FAR to the model, JC back, INT 21h, JMP back
constexpr word after_step = 0x106;       // where the model's step returns
constexpr word break_handler = 0x10C;    // IRET: its own Ctrl-C handler while it reads a line
constexpr word started = 0x10E;          // 0 in the file; the model sets it at its first step
constexpr word parameter_block = 0x110;  // EXEC's, for the program it runs
constexpr word program_name = 0x120;     // ASCIZ, 128 bytes
constexpr word second_name = 0x1A0;      // ASCIZ, 128 bytes
constexpr word buffer = 0x220;           // 512 bytes: copies, lines, the transfer area of its searches
constexpr word buffer_size = 0x200;
constexpr word stack_top = 0x600;
constexpr word paragraphs = stack_top / 16;  // what it keeps of its block
constexpr word return_from_exec = entry + 10;  // past its INT 21h: where the programs it runs end
constexpr word environment_bytes = 160;        // its environment's room, MS-DOS 3.30's default without /E
static_assert(parameter_block >= started + 2 && program_name >= parameter_block + 14);
static_assert(second_name >= program_name + 128 && buffer >= second_name + 128);
static_assert(stack_top >= buffer + buffer_size + 256);
}  // namespace command_com

// The file's bytes: the resident loop above, at 100h as a COM program's.
std::vector<byte> command_com_image();

// How the file shows on drive C: when the host folder has none of that
// name: in the root's listings, read-only and to be backed up, dated at
// DOS's epoch (1 January 1980), and open for reading; any change to it
// (write, create, delete, rename, new attributes) is refused as for a
// read-only file.
constexpr byte command_com_attributes = 0x21;
constexpr word command_com_time = 0x0000, command_com_date = 0x0021;  // DOS forms
// Puts the file's entry in a listing of the root, in its place by name,
// unless the host's folder has one of that name.
void list_command_com(std::vector<Drive::Entry>& root);

}  // namespace pc
