// Runs DOS programs on the emulated 8086 over the machine model: an
// interrupt whose vector leads to the model's entry goes to the same
// Machine::interrupt that native code calls.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "dosrun/cpu.h"
#include "pc/machine.h"

namespace dosrun {

struct RunOptions {
  std::uint64_t budget = 0;    // rounds: each instruction, and each repetition of a repeated one; 0 for no limit
  bool strict = false;         // stop at the first instruction a later processor runs differently
  std::FILE* trace = nullptr;  // where to trace every service call, if anywhere
  // Called for every memory write the program makes, when set.
  std::function<void(linear address, word size)> on_write = {};
  bool exact = false;  // the CPU's exact mode: code from the prefetch queue, the bus clock by clock
  unsigned processor = 8086;  // or 186, 286: the processor the run's CPU is
};

struct RunOutcome {
  enum class Kind {
    ended,             // the program ended through DOS
    returned,          // the run reached its until address
    budget_exhausted,
    not_8086,          // strict mode met an instruction a later processor runs differently
    not_offered,       // an interrupt or function the model does not offer
    cpu_fault,         // an exception the program has no handler for
    halted,
    stopped,           // a signal asked the run to stop (pc::stop_requested)
  } kind = Kind::ended;
  std::string message;  // what went wrong, for one line of dosrun's
  std::uint64_t instructions = 0;
  std::uint64_t rounds = 0;
  std::uint64_t clocks = 0;  // the CPU's, in this run
};

class Emulator final : private CpuClient {
 public:
  Emulator(pc::Machine& machine, Cpu& cpu, RunOptions options);

  // Runs from the registers given until the program ends, or reaches the
  // linear address `until`, or something stops it.
  RunOutcome run(const pc::Registers& start, std::optional<linear> until = std::nullopt);

 private:
  void service(byte vector) override;
  bool serves_at_once(byte vector) override;
  void service_at_once(byte vector) override;
  // The service itself, the registers as the program left them at its INT.
  void serve(byte vector);
  bool may_wait_for_a_key(byte vector);
  void memory_write(linear address, word size) override;
  byte port_in(word port) override;
  void port_out(word port, byte value) override;
  void poll() override;
  void clock_reached() override;
  byte acknowledge_interrupt() override;
  // The machine's time brought to the CPU's clock, and the CPU given the
  // timer's next event and the controller's request.
  void catch_up();
  void sync_interrupts();
  void stop_with(RunOutcome::Kind kind, std::string message);
  // The rare ends of a service, out of its way: a stop whose message names
  // the calling instruction's address, and the handlers DOS calls.
  [[gnu::cold, gnu::noinline]] void stop_at(RunOutcome::Kind kind, std::string before, CodeAddress at,
                                            const char* after = "");
  [[gnu::cold, gnu::noinline]] void enter_break_handler(const pc::Registers& in, CodeAddress raised_by);
  [[gnu::cold, gnu::noinline]] void enter_critical_error_handler(const pc::CriticalError& error,
                                                                 const pc::Registers& in, CodeAddress raised_by);

  // The program's handler behind `vector` entered with `registers`, as if
  // raised from the ROM's code at F000:return_entry, which its IRET then
  // reaches: how DOS calls INT 23h and INT 24h.
  void enter_handler(byte vector, pc::Registers registers, word return_entry);

  // Time while a program waits for a typed key: a call that would wait
  // waits at most until the timer's next tick is due by the host's clock,
  // the CPU's clock moved on as the host's ran; false when the tick came
  // first, to be taken before the call is made again. A poll that finds no
  // key waits (for a key) while the CPU's clock is ahead of the host's.
  // Both count from an anchor, the host's time and the CPU's clock, set
  // afresh whenever the CPU's clock has fallen behind or no such call came
  // for a while, so that neither runs ahead of the other for long.
  bool wait_for_key_or_tick();
  void keep_pace();
  void anchor_pace();
  std::chrono::nanoseconds clocks_to_time(std::uint64_t clocks) const;
  std::uint64_t time_to_clocks(std::chrono::nanoseconds time) const;
  struct Pace {
    std::chrono::steady_clock::time_point host;
    std::uint64_t clocks;
  };
  std::optional<Pace> pace_;
  std::chrono::steady_clock::time_point last_paced_{};
  // The call a key wait made again from the ROM: where the program made it.
  std::optional<CodeAddress> waiting_call_;

  pc::Machine& machine_;
  Cpu& cpu_;
  RunOptions options_;
  std::optional<RunOutcome> stopped_;
};

// "SSSS:OOOO"
std::string address_text(pc::segment seg, word offset);

}  // namespace dosrun
