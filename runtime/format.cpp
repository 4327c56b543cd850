#include "runtime/format.h"

#include "pc/core/vector_table.h"
#include "pc/dos/functions.h"

namespace runtime {

namespace {

constexpr byte nul = 0x00;
constexpr byte line_feed = 0x0A;
constexpr byte carriage_return = 0x0D;
constexpr byte blank = ' ';
constexpr byte string_end = '$';

// Every stored output character passes here, so that the limit holds for all.
void store(Env& env, byte c) {
  if (env.out == env.out_limit) return;
  env.poke(env.out, c);
  env.out = static_cast<near_ptr>(env.out + 1);
}

// Characters before the NUL; a text runs at most to the end of the segment.
word text_length(const Env& env, near_ptr text) {
  word n = 0;
  while (n != 0xFFFF && env.peek(static_cast<near_ptr>(text + n)) != nul) ++n;
  return n;
}

bool is_digit(byte c) { return c >= '0' && c <= '9'; }

}  // namespace

void emit_char(Env& env, byte c) {
  if (c == line_feed) store(env, carriage_return);
  store(env, c);
}

void utoa_dec(Env& env, word value, near_ptr pos) {
  bool started = false;
  for (int i = 0; i < 4; ++i) {
    word power = env.peek_word(static_cast<near_ptr>(area::pow10_table + 2 * i));
    byte digit = 0;
    while (value >= power) {
      value = static_cast<word>(value - power);
      ++digit;
    }
    if (digit != 0 || started) {
      env.poke(pos++, static_cast<byte>('0' + digit));
      started = true;
    }
  }
  env.poke(pos++, static_cast<byte>('0' + value));
  env.poke(pos, nul);
}

near_ptr hex_digit(Env& env, byte nibble, near_ptr pos) {
  nibble &= 0x0F;
  env.poke(pos, static_cast<byte>(nibble < 10 ? '0' + nibble : 'A' + nibble - 10));
  return static_cast<near_ptr>(pos + 1);
}

near_ptr hex_byte(Env& env, byte value, near_ptr pos) {
  pos = hex_digit(env, static_cast<byte>(value >> 4), pos);
  return hex_digit(env, value, pos);
}

void utoa_hex(Env& env, word value, near_ptr pos) {
  pos = hex_byte(env, pc::high_byte(value), pos);
  pos = hex_byte(env, pc::low_byte(value), pos);
  env.poke(pos, nul);
}

void copy_str(Env& env, near_ptr text) {
  for (word n = text_length(env, text), i = 0; i < n; ++i) store(env, env.peek(static_cast<near_ptr>(text + i)));
}

void fill_chars(Env& env, byte fill, word count) {
  for (word i = 0; i < count && env.out != env.out_limit; ++i) store(env, fill);
}

void copy_padded(Env& env, near_ptr text, word width, bool left_justify, byte fill) {
  word length = text_length(env, text);
  if (width == 0 || length == width) {
    copy_str(env, text);
  } else if (length < width) {
    if (!left_justify) fill_chars(env, fill, static_cast<word>(width - length));
    copy_str(env, text);
    if (left_justify) fill_chars(env, fill, static_cast<word>(width - length));
  } else {
    near_ptr from = left_justify ? static_cast<near_ptr>(text + length - width) : text;
    for (word i = 0; i < width; ++i) store(env, env.peek(static_cast<near_ptr>(from + i)));
  }
}

near_ptr format_core(Env& env, near_ptr out, near_ptr format, near_ptr args) {
  env.out = out;
  auto next_format = [&] { return env.peek(format++); };
  auto next_arg = [&] {
    word w = env.peek_word(args);
    args = static_cast<near_ptr>(args + 2);
    return w;
  };

  for (byte c = next_format(); c != nul; c = next_format()) {
    if (c != '%') {
      emit_char(env, c);
      continue;
    }
    word width = 0;
    bool left_justify = false;
    byte fill = blank;
    c = next_format();
    if (c == '-') {
      left_justify = true;
      c = next_format();
    }
    if (c == '0') {
      fill = '0';
      c = next_format();
    }
    while (is_digit(c)) {
      width = static_cast<word>(width * 10 + (c - '0'));
      c = next_format();
    }
    if (c == nul) break;  // an unfinished directive produces nothing

    switch (c) {
      case 'd': {
        word value = next_arg();
        if (value & 0x8000) {
          env.poke(area::num_scratch, '-');
          utoa_dec(env, static_cast<word>(-value), area::num_scratch + 1);
        } else {
          utoa_dec(env, value, area::num_scratch);
        }
        copy_padded(env, area::num_scratch, width, left_justify, fill);
        break;
      }
      case 'u':
        utoa_dec(env, next_arg(), area::num_scratch);
        copy_padded(env, area::num_scratch, width, left_justify, fill);
        break;
      case 'x':
        utoa_hex(env, next_arg(), area::num_scratch);
        copy_padded(env, area::num_scratch, width, left_justify, fill);
        break;
      case 'c':
        env.poke(area::num_scratch, pc::low_byte(next_arg()));
        env.poke(area::num_scratch + 1, nul);
        copy_padded(env, area::num_scratch, width, left_justify, fill);
        break;
      case 's':
        copy_padded(env, next_arg(), width, left_justify, fill);
        break;
      default:
        emit_char(env, c);
        break;
    }
  }
  env.poke(env.out, nul);
  return static_cast<near_ptr>(env.out + 1);
}

void con_printf(Env& env, near_ptr format, near_ptr args) {
  env.out_limit = area::con_buffer + con_buffer_capacity;
  near_ptr end = format_core(env, area::con_buffer, format, args);
  env.poke(static_cast<near_ptr>(end - 1), string_end);
  pc::Registers r = env.service_registers();
  r.set_ah(pc::dos_function::display_string);
  r.dx = area::con_buffer;
  service(env, pc::interrupt_vector::dos, r);
}

word str_printf(Env& env, near_ptr buffer, near_ptr format, near_ptr args) {
  // No size is given: the output may fill the whole segment but for the
  // one byte that keeps it from running over its own start.
  env.out_limit = static_cast<near_ptr>(buffer - 1);
  near_ptr end = format_core(env, buffer, format, args);
  return static_cast<word>(end - buffer - 1);
}

}  // namespace runtime
