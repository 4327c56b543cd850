// The program loader: an MZ executable or a COM program from its file's
// bytes into memory, with its prefix, as DOS loads them.
#pragma once

#include <span>
#include <string>
#include <optional>
#include <variant>

#include "pc/core/registers.h"
#include "pc/dos/dos.h"
#include "pc/dos/program_start.h"

namespace pc {

enum class ExecutableFormat { mz, com };

struct LoadedProgram {
  ExecutableFormat format;
  ProgramStart start;
  // CS:IP and SS:SP as the program starts; DS = ES = the prefix; IF set,
  // as DOS starts a program with interrupts enabled.
  Registers registers;
  segment memory_top = 0;  // the first segment past the program's block
};

struct LoadFailure {
  enum class Kind { not_executable, truncated, bad_header, too_large } kind;
  std::string message;
};

using LoadResult = std::variant<LoadedProgram, LoadFailure>;

// The largest COM program: a segment less the prefix. As under DOS, the zero
// word at the top of the segment then lies over the program's last two bytes.
constexpr std::size_t max_com_size = 0x10000 - 0x100;

// Loads `file` as DOS does. A file that begins with "MZ" (or "ZM") is an MZ
// executable: header checked, relocations applied, its minimum allocation
// required and its maximum granted as far as conventional memory allows,
// SS:SP and CS:IP from the header. Any other file is a COM program when its
// name ends in ".COM" or ".EXE" (any case), as DOS takes a .EXE without the
// signature: at most 65,280 bytes, every segment at
// the prefix, IP 100h, SP FFFEh over a zero word, so that a near return ends
// it through INT 20h at the prefix. The prefix holds INT 20h, the memory
// top and the command tail.
LoadResult load_program(Dos& m, std::span<const byte> file, const std::string& file_name,
                        std::span<const byte> tail);

// A child program (INT 21h 4Bh) into memory already given to it: its prefix
// at psp, the memory up to limit, its environment's segment. Writes only the
// prefix and the image; memory_top says where the program's block must end.
// INT 21h 4Bh 03h: a file's image at segment `at`, as an overlay: an MZ
// executable's load module with its relocations plus `factor`, any other
// file as it is. No prefix, no memory is given; the image must end below
// the megabyte. The failure's message when it cannot be loaded.
std::optional<LoadFailure> load_overlay(Dos& m, std::span<const byte> file, segment at, word factor);

LoadResult load_child(Dos& m, std::span<const byte> file, const std::string& dos_name, std::span<const byte> tail,
                      segment psp, segment limit, segment environment);

}  // namespace pc
