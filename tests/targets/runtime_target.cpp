/*
 * Holds what both targets share: the routine names, the list of targets and the building of a
 * machine from a setup. The tables take a factory from the list, and each target it makes calls
 * fresh_machine whenever it resets or loads its program.
 */
#include "targets/runtime_target.h"

#include "support/test_machine.h"

namespace test {

// The 8086 target looks these names up as symbols in the map of COLOUR.EXE, so each must match its
// assembly label exactly, not just read well in messages.
std::string routine_name(Routine r) {
  switch (r) {
    case Routine::format_core: return "format_core";
    case Routine::emit_char: return "emit_char";
    case Routine::utoa_dec: return "utoa_dec";
    case Routine::utoa_hex: return "utoa_hex";
    case Routine::hex_byte: return "hex_byte";
    case Routine::hex_digit: return "hex_digit";
    case Routine::copy_padded: return "copy_padded";
    case Routine::copy_str: return "copy_str";
    case Routine::fill_chars: return "fill_chars";
    case Routine::con_printf: return "con_printf";
    case Routine::str_printf: return "str_printf";
    case Routine::file_open: return "file_open";
    case Routine::file_create: return "file_create";
    case Routine::file_read: return "file_read";
    case Routine::file_write: return "file_write";
    case Routine::file_seek: return "file_seek";
    case Routine::file_close: return "file_close";
    case Routine::file_delete: return "file_delete";
    case Routine::con_getch: return "con_getch";
    case Routine::con_putch: return "con_putch";
    case Routine::con_gets: return "con_gets";
    case Routine::con_puts: return "con_puts";
    case Routine::tty_putc: return "tty_putc";
    case Routine::kbd_getkey: return "kbd_getkey";
  }
  // Reached only by a value outside the enumeration.
  return "?";
}

}  // namespace test

namespace test {

std::vector<NamedTarget> runtime_targets() {
  return {{"cpp", make_cpp_runtime_target}, {"i8086", make_i8086_runtime_target}};
}

}  // namespace test

namespace test {

// Destroys the old machine, so the caller must renew everything tied to it.
void fresh_machine(std::optional<CaptureMachine>& machine, const TargetSetup& setup) {
  machine.reset();
  if (setup.drive_root.empty()) {
    machine.emplace();
  } else {
    machine.emplace(setup.drive_root);
  }
  machine->keyboard->type(setup.keys);
}

}  // namespace test
