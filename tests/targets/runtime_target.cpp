#include "targets/runtime_target.h"

namespace test {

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
  }
  return "?";
}

}  // namespace test

namespace test {

std::unique_ptr<RuntimeTarget> make_cpp_runtime_target();

std::vector<NamedTarget> runtime_targets() { return {{"cpp", make_cpp_runtime_target}}; }

}  // namespace test
