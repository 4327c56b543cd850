// The formatted-output engine: one format interpreter behind con_printf,
// which shows its result on the console, and str_printf, which leaves it in
// the caller's buffer.
//
// Directives: "%" [-] [0] [width] conversion, the conversions d u s x c. The
// arguments after the format are 16-bit words on the program stack (an
// ArgFrame), one per conversion, taken in order and never counted.
#pragma once

#include <array>

#include "runtime/env.h"

namespace runtime {

// Interprets the whole format from output position `out`, taking arguments
// from `args` on, then stores the NUL terminator. Gives the position just
// past it. Stores nothing at or past env.out_limit: what does not fit is cut.
near_ptr format_core(Env& env, near_ptr out, near_ptr format, near_ptr args);

// Stores one character at the output position; LF becomes CR LF.
void emit_char(Env& env, byte c);

// The decimal digits of value at pos (no leading zeros), then a NUL. Works by
// subtracting the powers of ten in pow10_table, never by division.
void utoa_dec(Env& env, word value, near_ptr pos);
// Four upper-case hexadecimal digits of value at pos, then a NUL.
void utoa_hex(Env& env, word value, near_ptr pos);
// Two hexadecimal digits, high nibble first; gives the position after them.
near_ptr hex_byte(Env& env, byte value, near_ptr pos);
// One hexadecimal digit of the low four bits; gives the position after it.
near_ptr hex_digit(Env& env, byte nibble, near_ptr pos);

// Places text in a field of `width` at the output position: width 0 or a
// text as long as the field leaves it as it is; a shorter text gets fill
// characters in front (behind it when left_justify); a longer one is cut to
// its first `width` characters (its last when left_justify).
void copy_padded(Env& env, near_ptr text, word width, bool left_justify, byte fill);
// Stores the text without its terminator at the output position.
void copy_str(Env& env, near_ptr text);
// Stores count (at least 1) copies of fill at the output position.
void fill_chars(Env& env, byte fill, word count);

// Formats into con_buffer, at most 129 characters, and shows the text up to
// its first "$" through DOS display string.
void con_printf(Env& env, near_ptr format, near_ptr args);
// Formats into buffer, ends it with NUL and gives the characters before the
// NUL. The caller's buffer must hold the whole result.
word str_printf(Env& env, near_ptr buffer, near_ptr format, near_ptr args);

// The same entry points with their arguments pushed for the call.
template <class... Words>
void con_printf(Env& env, near_ptr format, Words... args) {
  const std::array<word, sizeof...(Words)> words{static_cast<word>(args)...};
  ArgFrame frame(env, words);
  con_printf(env, format, frame.first());
}

template <class... Words>
word str_printf(Env& env, near_ptr buffer, near_ptr format, Words... args) {
  const std::array<word, sizeof...(Words)> words{static_cast<word>(args)...};
  ArgFrame frame(env, words);
  return str_printf(env, buffer, format, frame.first());
}

}  // namespace runtime
