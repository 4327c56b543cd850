#include "dosrun/emulator.h"

#include <utility>

#include "i8086/cpu.h"
#include "pc/bios/rom.h"
#include "pc/core/vector_table.h"
#include "pc/dos/functions.h"
#include "pc/host/terminal.h"

namespace dosrun {

namespace {

std::string hex2(unsigned v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02Xh", v);
  return buf;
}

// What a trace line calls a service: DOS's functions by AH, the rest by
// their interrupt.
std::string service_name(byte vector, const pc::Registers& in) {
  namespace v = pc::interrupt_vector;
  const byte ah = static_cast<byte>(in.ax >> 8);
  switch (vector) {
    case v::dos: {
      const char* name = pc::dos_function_name(ah);
      return hex2(ah) + " " + (name ? name : "(not offered)");
    }
    case v::bios_video: return hex2(ah) + " video";
    case v::bios_keyboard: return hex2(ah) + " keyboard";
    case v::bios_printer: return hex2(ah) + " printer";
    case v::bios_timer: return hex2(ah) + " time of day";
    case v::bios_system: return hex2(ah) + " system";
    case v::bios_equipment: return "equipment";
    case v::bios_memory_size: return "memory size";
    case v::program_terminate: return "terminate program";
    case v::ctrl_c: return "Ctrl-C";
    case v::multiplex: return hex2(ah) + " multiplex";
    case v::mouse: return "mouse";
    case v::command_interpreter: return "COMMAND.COM";
    case v::ctrl_c_return: return "return from Ctrl-C handler";
    default: return "";
  }
}

void trace_call(std::FILE* out, CodeAddress at, byte vector, const pc::Registers& in, const pc::Registers& r) {
  std::string name = service_name(vector, in);
  std::fprintf(out,
               "dosrun: trace: %04X:%04X INT %02Xh%s%s AX=%04X BX=%04X CX=%04X DX=%04X DS=%04X ES=%04X"
               " -> AX=%04X BX=%04X CX=%04X DX=%04X CF=%d\n",
               at.cs, at.ip, vector, name.empty() ? "" : " ", name.c_str(), in.ax, in.bx, in.cx, in.dx, in.ds, in.es,
               r.ax, r.bx, r.cx, r.dx, r.carry() ? 1 : 0);
}

// The model's default for the exceptions: the run ends, naming it. The
// 80186 and 80286 raise more of their own.
const char* exception_name(byte vector, unsigned processor) {
  if (processor != 8086 && vector == i8086::vector::bound_range) return "BOUND range exceeded (exception 5)";
  if (processor != 8086 && vector == i8086::vector::invalid_opcode) return "invalid opcode (exception 6)";
  if (processor == 286 && vector == i8086::vector::general_protection)
    return "a word at offset FFFFh (the 286's exception 13)";
  switch (vector) {
    case i8086::vector::divide_error: return "divide error";
    case i8086::vector::single_step: return "single-step trap (TF set)";
    case 2: return "non-maskable interrupt (INT 02h)";
    case i8086::vector::breakpoint: return "breakpoint (INT 03h)";
    case i8086::vector::overflow: return "overflow trap (INTO)";
    default: return nullptr;
  }
}

}  // namespace

std::string address_text(pc::segment seg, word offset) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04X:%04X", seg, offset);
  return buf;
}

Emulator::Emulator(pc::Machine& machine, Cpu& cpu, RunOptions options)
    : machine_(machine), cpu_(cpu), options_(std::move(options)) {}

void Emulator::stop_with(RunOutcome::Kind kind, std::string message) {
  if (!stopped_) stopped_ = RunOutcome{kind, std::move(message), 0, 0};
  cpu_.stop();
}

std::chrono::nanoseconds Emulator::clocks_to_time(std::uint64_t clocks) const {
  const std::uint64_t hz = machine_.cpu_hz();
  return std::chrono::nanoseconds(static_cast<std::int64_t>(clocks / hz * 1'000'000'000 + clocks % hz * 1'000'000'000 / hz));
}

std::uint64_t Emulator::time_to_clocks(std::chrono::nanoseconds time) const {
  const std::uint64_t hz = machine_.cpu_hz(), ns = static_cast<std::uint64_t>(std::max<std::int64_t>(time.count(), 0));
  return ns / 1'000'000'000 * hz + ns % 1'000'000'000 * hz / 1'000'000'000;
}

void Emulator::anchor_pace() {
  using namespace std::chrono;
  constexpr milliseconds gap_that_starts_afresh{100};
  const steady_clock::time_point now = steady_clock::now();
  const std::uint64_t clocks = cpu_.clocks();
  if (!pace_ || now - last_paced_ > gap_that_starts_afresh || clocks < pace_->clocks ||
      clocks_to_time(clocks - pace_->clocks) < now - pace_->host)
    pace_ = Pace{now, clocks};
  last_paced_ = now;
}

bool Emulator::wait_for_key_or_tick() {
  using namespace std::chrono;
  catch_up();
  std::optional<std::uint64_t> due = machine_.next_interrupt_event();
  if (!due) return true;  // no tick to come: the call waits as it will
  anchor_pace();
  const Pace from = *pace_;
  const steady_clock::time_point deadline = from.host + clocks_to_time(*due - from.clocks);
  machine_.refresh_display(true);
  pc::Keyboard& keyboard = machine_.keyboard();
  keyboard.set_wait_hook([this] { machine_.refresh_display(true); });
  bool key = keyboard.wait_for_key(std::max(deadline - steady_clock::now(), steady_clock::duration::zero()));
  keyboard.set_wait_hook({});
  // The CPU's clock as far as the host's ran while it waited, to the tick.
  const steady_clock::time_point now = steady_clock::now();
  std::uint64_t reached = *due;
  if (key && now < deadline)
    reached = std::min(*due, from.clocks + time_to_clocks(duration_cast<nanoseconds>(now - from.host)));
  if (reached > cpu_.clocks()) cpu_.add_clocks(reached - cpu_.clocks());
  last_paced_ = now;
  catch_up();
  sync_interrupts();
  return key;
}

void Emulator::keep_pace() {
  using namespace std::chrono;
  anchor_pace();
  const auto ahead = clocks_to_time(cpu_.clocks() - pace_->clocks) - (steady_clock::now() - pace_->host);
  // Waits are whole milliseconds: less ahead than one runs on.
  const auto wait = duration_cast<milliseconds>(ahead);
  if (wait <= milliseconds::zero()) return;
  machine_.refresh_display(false);
  machine_.keyboard().wait_for_key(wait);
  last_paced_ = steady_clock::now();
}

void Emulator::enter_handler(byte vector, pc::Registers registers, word return_entry) {
  registers.cs = pc::service_area_segment;
  registers.ip = return_entry;
  cpu_.set_registers(registers);
  cpu_.raise_interrupt(vector);
}

// Calls through these vectors may wait for a key typed at the host's pace.
bool Emulator::may_wait_for_a_key(byte vector) {
  return (vector == pc::interrupt_vector::bios_keyboard || vector == pc::interrupt_vector::dos ||
          vector == pc::interrupt_vector::command_interpreter) &&
         machine_.keyboard().live();
}

void Emulator::service(byte vector) {
  // A call that would wait for a key lets the timer tick while it waits.
  if (may_wait_for_a_key(vector)) {
    const CodeAddress from = cpu_.instruction_start();
    if (from.cs != pc::service_area_segment) waiting_call_.reset();
    pc::Registers at_entry = cpu_.registers();
    pc::KeyWait wait = machine_.key_wait(vector, at_entry);
    const bool key_or_no_tick = wait != pc::KeyWait::blocks || wait_for_key_or_tick();
    if (int signal = pc::stop_requested()) {
      stop_with(RunOutcome::Kind::stopped, "stopped by signal " + std::to_string(signal));
      return;
    }
    if (!key_or_no_tick) {
      // The tick came due first: taken from the ROM's key wait, which then
      // makes the call again, the program's frame still on the stack.
      if (!waiting_call_) waiting_call_ = from;
      at_entry.cs = pc::service_area_segment;
      at_entry.ip = vector == pc::interrupt_vector::dos                   ? pc::rom::key_wait_dos
                    : vector == pc::interrupt_vector::bios_keyboard       ? pc::rom::key_wait_bios
                                                                          : pc::rom::key_wait_interpreter;
      cpu_.set_registers(at_entry);
      return;
    }
    if (wait == pc::KeyWait::finds_none) keep_pace();
  }
  // The service sees the registers as the program left them at its INT:
  // the frame is popped first, as the IRET at the end of a handler would.
  cpu_.return_from_interrupt();
  serve(vector);
}

// Every call but one that may wait for a key, which takes service()'s way
// so that the timer ticks while it waits.
bool Emulator::serves_at_once(byte vector) { return !may_wait_for_a_key(vector); }

void Emulator::service_at_once(byte vector) { serve(vector); }

void Emulator::serve(byte vector) {
  CodeAddress raised_by = cpu_.instruction_start();
  if (raised_by.cs == pc::service_area_segment && waiting_call_) raised_by = *waiting_call_;
  waiting_call_.reset();
  if (const char* name = exception_name(vector, options_.processor)) {
    stop_at(RunOutcome::Kind::cpu_fault, std::string(name) + " at ", raised_by);
    return;
  }
  // The service works on a copy; the CPU's own registers stay as the
  // program left them until set_registers, and are read again where the
  // registers at entry are wanted (rarely).
  pc::Registers r = cpu_.registers();
  // The service may spend what is left of the budget, and no more.
  std::uint64_t used = cpu_.rounds();
  machine_.work().allow(options_.budget == 0 ? pc::Work::unlimited : used < options_.budget ? options_.budget - used : 0);
  pc::Service served = machine_.interrupt(vector, r);
  cpu_.charge_rounds(machine_.work().spent());
  if (served == pc::Service::not_offered) {
    stop_at(RunOutcome::Kind::not_offered, "INT " + hex2(vector) + " function " + hex2(r.ah()) + " (AH) at ", raised_by,
            " is not offered by the model");
    return;
  }
  // INT 25h and 26h return with RETF: the caller's flags stay on the stack,
  // for it to pop.
  if (vector == pc::interrupt_vector::absolute_read || vector == pc::interrupt_vector::absolute_write) {
    r.sp = static_cast<pc::word>(r.sp - 2);
    machine_.memory().write_word(r.ss, r.sp, cpu_.registers().flags);
  }
  // The timer's entries come 18.2 times a second, and are no program's calls.
  if (options_.trace && vector != pc::interrupt_vector::timer_tick && vector != pc::interrupt_vector::user_timer_tick) {
    machine_.flush_output();  // the program's bytes before the line about them
    trace_call(options_.trace, raised_by, vector, cpu_.registers(), r);
  }
  // Looked at only when there is one: most calls meet neither.
  if (machine_.break_requested) {
    enter_break_handler(cpu_.registers(), raised_by);
    return;
  }
  if (machine_.critical_error) {
    pc::CriticalError error = *std::exchange(machine_.critical_error, std::nullopt);
    if (vector == pc::interrupt_vector::dos && !machine_.ended()) {
      enter_critical_error_handler(error, cpu_.registers(), raised_by);
      return;
    }
  }
  cpu_.set_registers(r);
  if (machine_.ended()) {
    stop_with(RunOutcome::Kind::ended, {});
  } else if (int signal = pc::stop_requested()) {
    stop_with(RunOutcome::Kind::stopped, "stopped by signal " + std::to_string(signal));
  } else if (options_.budget != 0 && cpu_.rounds() >= options_.budget) {
    stop_at(RunOutcome::Kind::budget_exhausted,
            "the budget of " + std::to_string(options_.budget) + " rounds ran out in INT " + hex2(vector) + " at ",
            raised_by);
  }
}

void Emulator::stop_at(RunOutcome::Kind kind, std::string before, CodeAddress at, const char* after) {
  stop_with(kind, std::move(before) + address_text(at.cs, at.ip) + after);
}

// Ctrl-C with a handler of the program's own: INT 23h with the registers
// of the INT 21h that found it, returning to the ROM's code that runs that
// INT 21h again, or ends the program.
void Emulator::enter_break_handler(const pc::Registers& in, CodeAddress raised_by) {
  machine_.break_requested = false;
  pc::Registers call = in;
  call.cs = raised_by.cs;
  call.ip = raised_by.ip;
  machine_.break_resume = call;
  enter_handler(pc::interrupt_vector::ctrl_c, in, pc::rom::ctrl_c_return);
}

// A device's error: INT 24h as DOS calls it (AH its kind, DI its code,
// BP:SI the device's header), returning to the ROM's code that acts on the
// answer for the INT 21h that met it.
void Emulator::enter_critical_error_handler(const pc::CriticalError& error, const pc::Registers& in,
                                            CodeAddress raised_by) {
  pc::Registers call = in;
  call.cs = raised_by.cs;
  call.ip = raised_by.ip;
  machine_.critical_resume = call;
  machine_.critical_answering = error;
  pc::Registers handler = in;
  handler.ax = pc::make_word(error.flags, error.drive);
  handler.di = error.code;
  handler.bp = error.device.seg;
  handler.si = error.device.offset;
  enter_handler(pc::interrupt_vector::critical_error, handler, pc::rom::critical_return);
}

// The display follows the screen, about a thousand times a second of
// emulated work; a signal's request to stop is seen as often.
void Emulator::poll() {
  machine_.refresh_display(false);
  machine_.file_buffers().flush_when_due();
  machine_.flush_output_when_due();
  if (int signal = pc::stop_requested()) stop_with(RunOutcome::Kind::stopped, "stopped by signal " + std::to_string(signal));
}

void Emulator::catch_up() { machine_.advance_to(cpu_.clocks()); }

void Emulator::sync_interrupts() {
  cpu_.set_alarm(machine_.next_interrupt_event());
  cpu_.set_interrupt_request(machine_.interrupt_requested());
}

// The timer and the controller see a port's access at the moment it is made.
byte Emulator::port_in(word port) {
  catch_up();
  byte value = machine_.port_in(port);
  sync_interrupts();
  return value;
}

void Emulator::port_out(word port, byte value) {
  catch_up();
  machine_.port_out(port, value);
  sync_interrupts();
}

void Emulator::clock_reached() {
  catch_up();
  sync_interrupts();
}

byte Emulator::acknowledge_interrupt() {
  catch_up();
  byte vector = machine_.acknowledge_interrupt();
  sync_interrupts();
  return vector;
}

void Emulator::memory_write(linear address, word size) {
  if (options_.on_write) options_.on_write(address, size);
}

RunOutcome Emulator::run(const pc::Registers& start, std::optional<linear> until) {
  stopped_.reset();
  const std::uint64_t clocks_before = cpu_.clocks();
  cpu_.set_registers(start);
  catch_up();
  sync_interrupts();
  constexpr std::uint64_t rounds_between_polls = 1 << 18;
  CpuStop stop = cpu_.run(
      *this, {options_.budget, until, options_.strict, static_cast<bool>(options_.on_write), rounds_between_polls,
              options_.exact});
  RunOutcome outcome;
  pc::Registers r = cpu_.registers();
  std::string at = address_text(r.cs, r.ip);
  if (stopped_) {
    outcome = *stopped_;
  } else {
    switch (stop.kind) {
      case CpuStop::Kind::stopped:
        outcome = {RunOutcome::Kind::returned, {}, 0, 0};
        break;
      case CpuStop::Kind::budget:
        outcome = {RunOutcome::Kind::budget_exhausted,
                   "the budget of " + std::to_string(options_.budget) + " rounds ran out at " + at, 0, 0};
        break;
      case CpuStop::Kind::later_processor:
        outcome = {RunOutcome::Kind::not_8086,
                   "instruction " + stop.detail + " at " + at + " runs differently on later processors", 0, 0};
        break;
      case CpuStop::Kind::halted:
        outcome = {RunOutcome::Kind::halted, "the program halted at " + at + " without ending through DOS", 0, 0};
        break;
    }
  }
  outcome.instructions = cpu_.instructions();
  outcome.rounds = cpu_.rounds();
  outcome.clocks = cpu_.clocks() - clocks_before;
  return outcome;
}

}  // namespace dosrun
