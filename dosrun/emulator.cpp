#include "dosrun/emulator.h"

#include <array>

#include "dosrun/strict_8086.h"

namespace dosrun {

namespace {

constexpr byte divide_error = 0x00;
constexpr word int_instruction_size = 2;

std::string hex2(unsigned v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02Xh", v);
  return buf;
}

void trace_call(std::FILE* out, byte vector, const pc::Registers& in, const pc::Registers& r) {
  std::fprintf(out,
               "dosrun: trace: %04X:%04X INT %02Xh AX=%04X BX=%04X CX=%04X DX=%04X DS=%04X ES=%04X"
               " -> AX=%04X BX=%04X CX=%04X DX=%04X CF=%d\n",
               in.cs, static_cast<word>(in.ip - int_instruction_size), vector, in.ax, in.bx, in.cx, in.dx, in.ds, in.es,
               r.ax, r.bx, r.cx, r.dx, r.carry() ? 1 : 0);
}

// Where the instruction that raised `vector` began, IP being past it: INT n
// takes two bytes, INT 3 (CCh) and INTO (CEh) one.
word instruction_before(const pc::Memory& memory, pc::segment cs, word ip, byte vector) {
  word two_back = static_cast<word>(ip - int_instruction_size);
  bool int_n = memory.read_byte(cs, two_back) == 0xCD && memory.read_byte(cs, static_cast<word>(ip - 1)) == vector;
  return int_n ? two_back : static_cast<word>(ip - 1);
}

bool is_repeated_string(const pc::Memory& memory, linear address) {
  constexpr linear longest_instruction = 15;
  for (linear a = address; a != address + longest_instruction; ++a) {
    byte b = memory.read_linear(a);
    if (b == 0xF2 || b == 0xF3) return true;
    // The segment prefixes may come before REP; any other byte is the opcode.
    if (b != 0x26 && b != 0x2E && b != 0x36 && b != 0x3E) return false;
  }
  return false;
}

}  // namespace

std::string address_text(pc::segment seg, word offset) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04X:%04X", seg, offset);
  return buf;
}

Emulator::Emulator(pc::Machine& machine, Cpu& cpu, RunOptions options)
    : machine_(machine), cpu_(cpu), options_(options) {}

void Emulator::stop_with(RunOutcome::Kind kind, std::string message) {
  if (!stopped_) stopped_ = RunOutcome{kind, std::move(message), 0};
  cpu_.stop();
}

void Emulator::interrupt(byte vector) {
  pc::Registers r = cpu_.registers();
  // A divide error leaves IP at the DIV; an INT instruction leaves it past itself.
  if (vector == divide_error) {
    stop_with(RunOutcome::Kind::cpu_fault, "divide error at " + address_text(r.cs, r.ip));
    return;
  }
  pc::Registers in = r;
  if (machine_.interrupt(vector, r) == pc::Service::not_offered) {
    std::string at = address_text(r.cs, instruction_before(machine_.memory(), r.cs, r.ip, vector));
    stop_with(RunOutcome::Kind::not_offered,
              "INT " + hex2(vector) + " function " + hex2(r.ah()) + " (AH) at " + at + " is not offered by the model");
    return;
  }
  if (options_.trace) trace_call(options_.trace, vector, in, r);
  cpu_.set_registers(r);
  if (machine_.ended()) stop_with(RunOutcome::Kind::ended, {});
}

// Inside a block of translated code the CPU's IP is not kept up to date, so
// an instruction's offset comes from its linear address and CS.
std::string Emulator::where(linear address) const {
  pc::segment cs = cpu_.registers().cs;
  return address_text(cs, static_cast<word>(address - static_cast<linear>(cs) * pc::paragraph));
}

void Emulator::instruction(linear address, word size) {
  if (options_.budget && count_ >= options_.budget) {
    stop_with(RunOutcome::Kind::budget_exhausted, "the instruction budget of " + std::to_string(options_.budget) +
                                                      " ran out at " + where(address));
    return;
  }
  if (options_.strict) {
    std::array<byte, 16> code{};
    std::size_t n = std::min<std::size_t>(size, code.size());
    for (std::size_t i = 0; i < n; ++i) code[i] = machine_.memory().read_linear(static_cast<linear>(address + i));
    if (auto what = not_8086(std::span<const byte>(code.data(), n))) {
      stop_with(RunOutcome::Kind::not_8086, "instruction " + *what + " at " + where(address) +
                                                " is not an 8086 instruction");
      return;
    }
  }
  // The engine reports each round of a REP string instruction as an
  // instruction at the same address; the 8086 executes it as one.
  bool repeated = address == last_address_ && is_repeated_string(machine_.memory(), address);
  last_address_ = address;
  if (!repeated) ++count_;
}

void Emulator::memory_write(linear address, word size) {
  if (options_.on_write) options_.on_write(address, size);
}

RunOutcome Emulator::run(const pc::Registers& start, std::optional<linear> until) {
  stopped_.reset();
  count_ = 0;
  last_address_ = no_address;
  cpu_.watch(true, static_cast<bool>(options_.on_write));
  cpu_.set_registers(start);
  CpuStop stop = cpu_.run(*this, until);
  RunOutcome outcome;
  if (stopped_) {
    outcome = *stopped_;
  } else {
    pc::Registers r = cpu_.registers();
    std::string at = address_text(r.cs, r.ip);
    switch (stop.kind) {
      case CpuStop::Kind::stopped:
        outcome = {RunOutcome::Kind::returned, {}, 0};
        break;
      case CpuStop::Kind::invalid_instruction:
        outcome = {RunOutcome::Kind::cpu_fault, "invalid instruction at " + at, 0};
        break;
      case CpuStop::Kind::halted:
        outcome = {RunOutcome::Kind::halted, "the program halted at " + at + " without ending through DOS", 0};
        break;
      case CpuStop::Kind::fault:
        outcome = {RunOutcome::Kind::cpu_fault, "the CPU failed at " + at + ": " + stop.detail, 0};
        break;
    }
  }
  outcome.instructions = count_;
  return outcome;
}

}  // namespace dosrun
