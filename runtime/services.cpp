#include "runtime/services.h"

#include "pc/bios/functions.h"
#include "pc/core/vector_table.h"
#include "pc/dos/functions.h"

namespace runtime {

namespace {

constexpr byte nul = 0x00;
constexpr byte string_end = '$';

pc::Registers request(const Env& env, byte function) {
  pc::Registers r = env.service_registers();
  r.set_ah(function);
  return r;
}

// A file service: its result word, or its error code negated.
word file_service(Env& env, pc::Registers& r) {
  service(env, pc::interrupt_vector::dos, r);
  return r.carry() ? static_cast<word>(-r.ax) : r.ax;
}

}  // namespace

word file_open(Env& env, near_ptr name, word mode) {
  pc::Registers r = request(env, pc::dos_function::open);
  r.set_al(pc::low_byte(mode));
  r.dx = name;
  return file_service(env, r);
}

word file_create(Env& env, near_ptr name) {
  pc::Registers r = request(env, pc::dos_function::create);
  r.cx = 0;
  r.dx = name;
  return file_service(env, r);
}

word file_read(Env& env, word handle, near_ptr buffer, word count) {
  pc::Registers r = request(env, pc::dos_function::read);
  r.bx = handle;
  r.cx = count;
  r.dx = buffer;
  return file_service(env, r);
}

word file_write(Env& env, word handle, near_ptr data, word count) {
  pc::Registers r = request(env, pc::dos_function::write);
  r.bx = handle;
  r.cx = count;
  r.dx = data;
  return file_service(env, r);
}

word file_seek(Env& env, word handle, word distance_low, word distance_high, word origin) {
  pc::Registers r = request(env, pc::dos_function::seek);
  r.set_al(pc::low_byte(origin));
  r.bx = handle;
  r.cx = distance_high;
  r.dx = distance_low;
  return file_service(env, r);
}

word file_close(Env& env, word handle) {
  pc::Registers r = request(env, pc::dos_function::close);
  r.bx = handle;
  return file_service(env, r);
}

word file_delete(Env& env, near_ptr name) {
  pc::Registers r = request(env, pc::dos_function::remove);
  r.dx = name;
  return file_service(env, r);
}

word con_getch(Env& env) {
  pc::Registers r = request(env, pc::dos_function::character_input);
  service(env, pc::interrupt_vector::dos, r);
  return r.al();
}

word con_putch(Env& env, word c) {
  pc::Registers r = request(env, pc::dos_function::character_output);
  r.dx = pc::low_byte(c);
  service(env, pc::interrupt_vector::dos, r);
  return c;
}

word con_gets(Env& env, near_ptr record) {
  pc::Registers r = request(env, pc::dos_function::buffered_input);
  r.dx = record;
  service(env, pc::interrupt_vector::dos, r);
  return r.ax;
}

word con_puts(Env& env, near_ptr text) {
  near_ptr end = text;
  while (env.peek(end) != nul) ++end;
  env.poke(end, string_end);
  pc::Registers r = request(env, pc::dos_function::display_string);
  r.dx = text;
  service(env, pc::interrupt_vector::dos, r);
  env.poke(end, nul);
  return r.ax;
}

word tty_putc(Env& env, word c) {
  pc::Registers r = request(env, pc::bios_function::teletype);
  r.set_al(pc::low_byte(c));
  r.bx = 0;  // display page 0, colour 0
  service(env, pc::interrupt_vector::bios_video, r);
  return r.ax;
}

word kbd_getkey(Env& env) {
  pc::Registers r = request(env, pc::bios_function::read_key);
  service(env, pc::interrupt_vector::bios_keyboard, r);
  return r.ax;
}

}  // namespace runtime
