// One whole dosrun run: a DOS executable file loaded into a machine and run
// to its end on the emulated 8086.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "dosrun/emulator.h"
#include "pc/machine.h"

namespace dosrun {

// Exit statuses of dosrun's own failures, as POSIX command runners use them.
namespace exit_status {
constexpr int failed = 125;          // the run failed: budget, strict mode, a service not offered, a CPU fault
constexpr int not_executable = 126;  // the file is there but cannot be run
constexpr int not_found = 127;       // no such file
}  // namespace exit_status

struct Launch {
  int status = 0;          // the program's exit status, or one of exit_status
  std::string error;       // one line for "dosrun: ...", empty when the program ended through DOS
                           // (a program that stays resident is said so, with its own status)
  std::uint64_t instructions = 0;  // a repeated string instruction once
  std::uint64_t rounds = 0;        // each repetition of it once
};

// Reads `path`, loads it with the command tail that a DOS command interpreter
// builds from `args`, and runs it over `m` until it ends.
Launch launch(pc::Machine& m, const std::string& path, std::span<const std::string> args, const RunOptions& options);

}  // namespace dosrun
