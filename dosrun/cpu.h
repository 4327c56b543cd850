// The 8086 engine behind dosrun, behind an interface of our own so that the
// CPU library stays replaceable.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "pc/memory.h"
#include "pc/registers.h"

namespace dosrun {

using pc::byte;
using pc::linear;
using pc::word;

// What the CPU reports to whoever drives it, from inside a run. Any of them
// may call Cpu::stop().
class CpuClient {
 public:
  virtual ~CpuClient() = default;
  // A software interrupt or a CPU exception, with the registers as the
  // instruction left them (IP past an INT instruction). The client may
  // change the registers; execution goes on after the instruction.
  virtual void interrupt(byte vector) = 0;
  // Each instruction, before it runs, when instructions are watched.
  virtual void instruction(linear address, word size) = 0;
  // Each write to memory, when writes are watched.
  virtual void memory_write(linear address, word size) = 0;
};

struct CpuStop {
  enum class Kind {
    stopped,              // stop() was called, or the until address was reached
    invalid_instruction,  // the CPU has no such instruction
    halted,               // HLT, or an end the engine gave without a reason
    fault,                // any other failure inside the engine
  } kind = Kind::stopped;
  std::string detail;
};

class Cpu {
 public:
  virtual ~Cpu() = default;
  virtual pc::Registers registers() const = 0;
  virtual void set_registers(const pc::Registers& r) = 0;
  virtual void watch(bool instructions, bool writes) = 0;
  // Runs from CS:IP until stop(), until the instruction at the linear
  // address `until` is reached, or a failure.
  virtual CpuStop run(CpuClient& client, std::optional<linear> until = std::nullopt) = 0;
  virtual void stop() = 0;
};

// An 8086 in real mode over the machine's memory, mapped directly: the
// emulated CPU and the model read and write the very same bytes.
std::unique_ptr<Cpu> make_unicorn_cpu(pc::Memory& memory);

}  // namespace dosrun
