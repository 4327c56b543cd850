// The 8086 engine behind dosrun, behind an interface of our own: the
// emulator drives it, and the model's services sit behind its interrupt
// vectors.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "pc/core/memory.h"
#include "pc/core/registers.h"

namespace dosrun {

using pc::byte;
using pc::linear;
using pc::word;

// What the CPU reports to whoever drives it, from inside a run. Either may
// call Cpu::stop().
class CpuClient {
 public:
  virtual ~CpuClient() = default;
  // Execution reached the model's entry for interrupt `vector`, with the
  // frame the interrupt pushed (FLAGS, CS, IP) on the stack.
  virtual void service(byte vector) = 0;
  // Whether it serves `vector` at once from the INT that leads to its entry
  // (service_at_once, with the registers as the IRET at the end of a
  // handler would leave them), rather than through service().
  virtual bool serves_at_once(byte vector) = 0;
  virtual void service_at_once(byte vector) = 0;
  // Each write the program makes to memory, when writes are watched.
  virtual void memory_write(linear address, word size) = 0;
  // IN and OUT.
  virtual byte port_in(word port) = 0;
  virtual void port_out(word port, byte value) = 0;
  // Between instructions, about every CpuLimits::poll_every rounds.
  virtual void poll() = 0;
  // The clock reached the alarm set with Cpu::set_alarm.
  virtual void clock_reached() = 0;
  // The CPU takes the interrupt requested: its vector.
  virtual byte acknowledge_interrupt() = 0;
};

struct CpuStop {
  enum class Kind {
    stopped,          // stop() was called, or the until address was reached
    budget,           // the round budget ran out
    later_processor,  // strict mode met an instruction a later processor runs differently
    halted,           // HLT
  } kind = Kind::stopped;
  std::string detail;  // for later_processor: the instruction and how it differs
};

struct CodeAddress {
  pc::segment cs = 0;
  word ip = 0;
};

struct CpuLimits {
  std::uint64_t rounds = 0;  // 0 for no limit
  std::optional<linear> until;
  bool strict = false;
  bool watch_writes = false;
  std::uint64_t poll_every = 0;  // 0 for no polls
  bool exact = false;            // run code from the prefetch queue, clock by clock on the bus
};

class Cpu {
 public:
  virtual ~Cpu() = default;
  virtual pc::Registers registers() const = 0;
  virtual void set_registers(const pc::Registers& r) = 0;
  // Runs from CS:IP until stop(), a limit, strict mode or HLT; the counts
  // start again from 0.
  virtual CpuStop run(CpuClient& client, const CpuLimits& limits) = 0;
  virtual void stop() = 0;
  // Pops the frame an interrupt pushed, as IRET does.
  virtual void return_from_interrupt() = 0;
  // Takes interrupt `vector` now, through the vector table, as INT does.
  virtual void raise_interrupt(byte vector) = 0;
  // Where the instruction last begun began: the one that raised an interrupt.
  virtual CodeAddress instruction_start() const = 0;
  // Instructions run, a repeated string instruction once; and rounds, a
  // repeated one once per repetition.
  virtual std::uint64_t instructions() const = 0;
  virtual std::uint64_t rounds() const = 0;
  // The services' work for the program, as rounds: against the budget, and
  // in rounds(), never in instructions().
  virtual void charge_rounds(std::uint64_t n) = 0;
  // Idle clocks, as while the machine waits: time moves on, nothing runs.
  virtual void add_clocks(std::uint64_t n) = 0;
  // The clocks run since the CPU was made (never reset), the time the
  // machine's timer counts.
  virtual std::uint64_t clocks() const = 0;
  // clock_reached() once clocks() reaches `at`; nullopt for never.
  virtual void set_alarm(std::optional<std::uint64_t> at) = 0;
  // The INTR line, which the interrupt controller drives.
  virtual void set_interrupt_request(bool raised) = 0;
};

// Our own 8086 over the machine's memory: the CPU and the model read and
// write the very same bytes; the model's ROM is read-only to it.
// `processor`: 8086, 186 or 286 (the core's 80186 and 80286 in real mode).
std::unique_ptr<Cpu> make_i8086_cpu(pc::Memory& memory, unsigned processor = 8086);

}  // namespace dosrun
