// Native execution: program code written in C++ runs on the host CPU in place
// of the 8086, over the same machine and services as emulated code.
#pragma once

#include <functional>
#include <optional>
#include <span>

#include "pc/dos/program_start.h"
#include "pc/machine.h"

namespace pc {

// Lays out a process for a native program: its prefix at the first program
// segment, with all conventional memory above it as its block, and its data
// image right after the prefix. Native code occupies no guest memory, so the
// code segment starts behind the prefix with length 0.
ProgramStart load_native(Machine& m, std::span<const byte> tail, std::span<const byte> data_image);

// The native counterpart of an INT instruction. When the service ends the
// program, it does not come back: the run unwinds to run_native.
void native_interrupt(Machine& m, byte vector, Registers& regs);

// Runs a program to its end and gives its return code; nullopt when the
// program came back without asking DOS to end it.
std::optional<byte> run_native(Machine& m, const std::function<void()>& program);

}  // namespace pc
