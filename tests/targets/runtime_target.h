// One program, two ways to run it: a target answers the rows of the run-time
// tables either with the C++ routines over the PC model or with the 8086
// routines in the emulator. Rows speak only through this interface.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "support/bytes.h"

namespace test {

enum class Routine {
  format_core,
  emit_char,
  utoa_dec,
  utoa_hex,
  hex_byte,
  hex_digit,
  copy_padded,
  copy_str,
  fill_chars,
  con_printf,
  str_printf,
  file_open,
  file_create,
  file_read,
  file_write,
  file_seek,
  file_close,
  file_delete,
  con_getch,
  con_putch,
  con_gets,
  con_puts,
  tty_putc,
  kbd_getkey,
};
std::string routine_name(Routine r);

struct CallResult {
  word ax = 0;       // the routine's result word
  near_ptr out = 0;  // the formatter's output position after the call
  bool ended = false;  // the program ended inside the call (Ctrl-C)
};

// The machine a target's program runs on: drive C: in this folder (a
// temporary one of the target's own when empty), these keys typed.
struct TargetSetup {
  std::filesystem::path drive_root;
  std::vector<word> keys;
};

// Replaces `machine` by a fresh one as the setup asks.
void fresh_machine(std::optional<class CaptureMachine>& machine, const TargetSetup& setup);

struct StartupOutcome {
  word argc = 0;
  near_ptr argv = 0;
  Bytes data;  // the program's data areas as main finds them
  Bytes psp;   // the whole prefix as main finds it
  Bytes psp_before;  // the whole prefix as the program started with it
};

class RuntimeTarget {
 public:
  virtual ~RuntimeTarget() = default;
  virtual std::string name() const = 0;

  // A program as loaded, before start-up: its data image in place, the
  // stack pointer at its top, the console empty.
  virtual void reset(const TargetSetup& setup) = 0;
  void reset() { reset({}); }
  virtual void write(near_ptr at, std::span<const byte> bytes) = 0;
  virtual Bytes read(near_ptr at, std::size_t count) const = 0;
  // Calls a routine with its word arguments pushed right to left. `out` is
  // the formatter's output position for the routines that store there.
  virtual CallResult call(Routine routine, std::span<const word> args, near_ptr out = 0) = 0;
  virtual Bytes console_output() const = 0;

  // Loads the program with this prefix tail area (the bytes from 80h on)
  // and runs start-up up to the entry of main.
  virtual StartupOutcome start(std::span<const byte> tail_area) = 0;
};

using TargetFactory = std::function<std::unique_ptr<RuntimeTarget>()>;
struct NamedTarget {
  std::string name;
  TargetFactory make;
};

// Every target the run-time tables run against.
std::vector<NamedTarget> runtime_targets();
// The C++ routines over the model, and the 8086 routines of COLOUR.EXE in
// the emulator.
std::unique_ptr<RuntimeTarget> make_cpp_runtime_target();
std::unique_ptr<RuntimeTarget> make_i8086_runtime_target();

}  // namespace test
