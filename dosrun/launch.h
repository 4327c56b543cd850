// One whole dosrun run: a DOS executable file loaded into a machine and run
// to its end on the emulated 8086.
#pragma once

#include <cstdint>
#include <optional>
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
  std::uint64_t clocks = 0;        // the 8086's clocks
};

// Reads `path`, loads it with the command tail that a DOS command interpreter
// builds from `args`, and runs it over `m` until it ends. A path whose file
// name is COMMAND.COM (any case) is the model's command interpreter,
// C:\COMMAND.COM, wherever it points.
Launch launch(pc::Machine& m, const std::string& path, std::span<const std::string> args, const RunOptions& options);

// Whether a host path names a batch file (.BAT, any case).
bool is_batch_file(const std::string& path);
// The DOS name (C:\...) of a host file beneath the drive's root folder;
// nullopt when it lies outside it, is missing, or has a part with no 8.3
// name (which DOS cannot see).
std::optional<std::string> dos_name_on_drive(const std::string& host_path, const std::string& drive_root);
// A command as DOS finds it on drive C: (its folders and name in any case,
// "\\" or "/" between them, .COM then .EXE then .BAT when it has no
// extension): the host path of the file, nullopt when there is none.
std::optional<std::string> find_on_drive(const std::string& command, const std::string& drive_root);

}  // namespace dosrun
