#include "runtime/services.h"

namespace runtime {

namespace {

namespace function {
constexpr byte character_output = 0x02;
constexpr byte character_input = 0x08;
constexpr byte display_string = 0x09;
constexpr byte buffered_input = 0x0A;
constexpr byte create = 0x3C;
constexpr byte open = 0x3D;
constexpr byte close = 0x3E;
constexpr byte read = 0x3F;
constexpr byte write = 0x40;
constexpr byte remove = 0x41;
constexpr byte seek = 0x42;
}  // namespace function

namespace bios {
constexpr byte video_interrupt = 0x10;
constexpr byte teletype = 0x0E;
constexpr byte keyboard_interrupt = 0x16;
constexpr byte read_key = 0x00;
}  // namespace bios

constexpr byte nul = 0x00;
constexpr byte string_end = '$';

pc::Registers request(const Env& env, byte function) {
  pc::Registers r = env.service_registers();
  r.set_ah(function);
  return r;
}

// A file service: its result word, or its error code negated.
word file_service(Env& env, pc::Registers& r) {
  service(env, dos_interrupt, r);
  return r.carry() ? static_cast<word>(-r.ax) : r.ax;
}

}  // namespace

word file_open(Env& env, near_ptr name, word mode) {
  pc::Registers r = request(env, function::open);
  r.set_al(pc::low_byte(mode));
  r.dx = name;
  return file_service(env, r);
}

word file_create(Env& env, near_ptr name) {
  pc::Registers r = request(env, function::create);
  r.cx = 0;
  r.dx = name;
  return file_service(env, r);
}

word file_read(Env& env, word handle, near_ptr buffer, word count) {
  pc::Registers r = request(env, function::read);
  r.bx = handle;
  r.cx = count;
  r.dx = buffer;
  return file_service(env, r);
}

word file_write(Env& env, word handle, near_ptr data, word count) {
  pc::Registers r = request(env, function::write);
  r.bx = handle;
  r.cx = count;
  r.dx = data;
  return file_service(env, r);
}

word file_seek(Env& env, word handle, word distance_low, word distance_high, word origin) {
  pc::Registers r = request(env, function::seek);
  r.set_al(pc::low_byte(origin));
  r.bx = handle;
  r.cx = distance_high;
  r.dx = distance_low;
  return file_service(env, r);
}

word file_close(Env& env, word handle) {
  pc::Registers r = request(env, function::close);
  r.bx = handle;
  return file_service(env, r);
}

word file_delete(Env& env, near_ptr name) {
  pc::Registers r = request(env, function::remove);
  r.dx = name;
  return file_service(env, r);
}

word con_getch(Env& env) {
  pc::Registers r = request(env, function::character_input);
  service(env, dos_interrupt, r);
  return r.al();
}

word con_putch(Env& env, word c) {
  pc::Registers r = request(env, function::character_output);
  r.dx = pc::low_byte(c);
  service(env, dos_interrupt, r);
  return c;
}

word con_gets(Env& env, near_ptr record) {
  pc::Registers r = request(env, function::buffered_input);
  r.dx = record;
  service(env, dos_interrupt, r);
  return r.ax;
}

word con_puts(Env& env, near_ptr text) {
  near_ptr end = text;
  while (env.peek(end) != nul) ++end;
  env.poke(end, string_end);
  pc::Registers r = request(env, function::display_string);
  r.dx = text;
  service(env, dos_interrupt, r);
  env.poke(end, nul);
  return r.ax;
}

word tty_putc(Env& env, word c) {
  pc::Registers r = request(env, bios::teletype);
  r.set_al(pc::low_byte(c));
  r.bx = 0;  // display page 0, colour 0
  service(env, bios::video_interrupt, r);
  return r.ax;
}

word kbd_getkey(Env& env) {
  pc::Registers r = request(env, bios::read_key);
  service(env, bios::keyboard_interrupt, r);
  return r.ax;
}

}  // namespace runtime
