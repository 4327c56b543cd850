#include "runtime/env.h"

#include "pc/native.h"

namespace runtime {

pc::Registers Env::service_registers() const {
  pc::Registers r;
  r.ds = r.es = r.ss = data;
  r.sp = sp;
  return r;
}

void service(Env& env, byte vector, pc::Registers& regs) { pc::native_interrupt(env.machine, vector, regs); }

ArgFrame::ArgFrame(Env& env, std::span<const word> words) : env_(env), saved_sp_(env.sp) {
  for (auto w = words.rbegin(); w != words.rend(); ++w) {
    env_.sp = static_cast<near_ptr>(env_.sp - 2);
    env_.poke_word(env_.sp, *w);
  }
}

}  // namespace runtime
