// What a run-time routine works on: the machine, and the state an 8086 keeps
// in its segment registers and stack pointer for the program.
#pragma once

#include <span>

#include "pc/core/registers.h"
#include "pc/core/types.h"
#include "pc/machine.h"
#include "runtime/data_segment.h"

namespace runtime {

struct Env {
  pc::Machine& machine;
  // The one data segment (DS = ES = SS): every near pointer is an offset in it.
  pc::segment data = 0;
  pc::segment psp = 0;
  // The program stack, on which argument lists lie.
  near_ptr sp = stack_top;
  // The formatter's output position, and the first position at which it
  // stores nothing more.
  near_ptr out = 0;
  near_ptr out_limit = 0;

  byte peek(near_ptr p) const { return machine.memory().read_byte(data, p); }
  void poke(near_ptr p, byte v) { machine.memory().write_byte(data, p, v); }
  word peek_word(near_ptr p) const { return machine.memory().read_word(data, p); }
  void poke_word(near_ptr p, word v) { machine.memory().write_word(data, p, v); }

  // Registers for a service call: every segment register on the data segment.
  pc::Registers service_registers() const;
};

// Makes a software interrupt from run-time code; a service that ends the
// program does not come back.
void service(Env& env, byte vector, pc::Registers& regs);

// An argument list on the program stack: the words pushed right to left,
// so the first lies lowest; removed again when the frame goes, as the caller
// of an 8086 routine removes what it pushed.
class ArgFrame {
 public:
  ArgFrame(Env& env, std::span<const word> words);
  ~ArgFrame() { env_.sp = saved_sp_; }
  ArgFrame(const ArgFrame&) = delete;
  ArgFrame& operator=(const ArgFrame&) = delete;

  near_ptr first() const { return env_.sp; }

 private:
  Env& env_;
  near_ptr saved_sp_;
};

}  // namespace runtime
