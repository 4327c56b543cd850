// Start-up: lays out the data segment and stack, splits the command tail
// into argc and argv, calls main once, and ends the program with its result.
#pragma once

#include "pc/dos/program_start.h"
#include "pc/machine.h"
#include "runtime/env.h"

namespace runtime {

// The program's main: argc (1 to 17) and a pointer to the argv table; the
// low 8 bits of its result become the return code.
using main_routine = word (*)(Env& env, word argc, near_ptr argv);

// The entry point. Never returns: it ends the program through DOS.
[[noreturn]] void startup(pc::Machine& machine, const pc::ProgramStart& start, main_routine main);

// The data segment a program starts with: the first paragraph at or after
// the end of its code.
pc::segment data_segment_of(const pc::ProgramStart& start);

// Splits the prefix's command tail into arg_text and argv and gives the
// number of words stored (0 to 16). Words are separated by spaces alone. A
// length byte above 126 counts as 126. A word that would not fit whole into
// arg_text with its NUL is not stored, nor is anything after it.
word split_tail(Env& env);

// Ends the word just copied, whose separator lies before copy_end, and
// records it as the next argv entry.
void close_arg(Env& env, near_ptr copy_end, word& count);

// Ends the program at once with the low 8 bits of status.
[[noreturn]] void prog_exit(Env& env, word status);

}  // namespace runtime
