#include "runtime/startup.h"

#include <cstdlib>

#include "pc/core/vector_table.h"
#include "pc/dos/functions.h"
#include "pc/dos/psp.h"

namespace runtime {

namespace {
constexpr byte nul = 0x00;
constexpr byte space = ' ';
}  // namespace

pc::segment data_segment_of(const pc::ProgramStart& start) {
  return static_cast<pc::segment>(start.code + (start.code_length + pc::paragraph - 1) / pc::paragraph);
}

void close_arg(Env& env, near_ptr copy_end, word& count) {
  env.poke(static_cast<near_ptr>(copy_end - 1), nul);
  env.poke_word(static_cast<near_ptr>(area::argv + 2 * (count + 1)), env.peek_word(area::arg_start));
  ++count;
}

word split_tail(Env& env) {
  pc::Memory& mem = env.machine.memory();
  byte length = mem.read_byte(env.psp, pc::psp_tail_length);
  if (length > pc::max_tail_length) length = pc::max_tail_length;
  mem.write_byte(env.psp, static_cast<word>(pc::psp_tail + length), nul);

  near_ptr from = pc::psp_tail;
  near_ptr to = area::arg_text;
  word count = 0;
  env.poke_word(area::arg_start, to);
  for (;;) {
    while (mem.read_byte(env.psp, from) == space) ++from;
    if (mem.read_byte(env.psp, from) == nul) break;
    byte c;
    do {
      c = mem.read_byte(env.psp, from++);
      if (to == area::arg_text_end) {
        // The word does not fit: take back what was copied of it.
        for (near_ptr p = env.peek_word(area::arg_start); p != area::arg_text_end; ++p) env.poke(p, nul);
        return count;
      }
      env.poke(to++, c);
    } while (c != space && c != nul);
    close_arg(env, to, count);
    if (c == nul || count == max_words) break;
    env.poke_word(area::arg_start, to);
  }
  return count;
}

void prog_exit(Env& env, word status) {
  pc::Registers r = env.service_registers();
  r.set_ah(pc::dos_function::terminate);
  r.set_al(pc::low_byte(status));
  service(env, pc::interrupt_vector::dos, r);
  std::abort();  // DOS does not come back from terminate
}

void startup(pc::Machine& machine, const pc::ProgramStart& start, main_routine main) {
  Env env{machine};
  env.data = data_segment_of(start);
  env.psp = start.psp;
  env.sp = stack_top;
  word count = split_tail(env);
  word result = main(env, static_cast<word>(count + 1), area::argv);
  prog_exit(env, result);
}

}  // namespace runtime
