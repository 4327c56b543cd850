// The C++ routines over the PC model, as a target of the run-time tables.
#include <optional>

#include "console_colour/colour_main.h"
#include "pc/dos/psp.h"
#include "pc/native.h"
#include "runtime/format.h"
#include "runtime/services.h"
#include "runtime/startup.h"
#include "support/test_machine.h"
#include "targets/runtime_target.h"

namespace test {

namespace {

constexpr auto program_image = console_colour::initial_data();

// The machine, the environment and the start record belong together: reset replaces all three, and
// read, write and call work on whatever the last reset left. State carries over from one call to
// the next until then.
class CppRuntimeTarget final : public RuntimeTarget {
 public:
  // An empty setup gives a machine with no keys typed, so the target can take calls as soon as it
  // is built.
  CppRuntimeTarget() { reset({}); }
  std::string name() const override { return "cpp"; }

  using RuntimeTarget::reset;
  // The order matters: the program is loaded into the new machine, and the environment takes its
  // data segment and prefix from that load. An environment kept from before would still belong to
  // the machine just replaced.
  void reset(const TargetSetup& setup) override {
    fresh_machine(machine_, setup);
    start_ = pc::load_native(machine_->machine, {}, program_image);
    env_.emplace(runtime::Env{machine_->machine});
    env_->data = runtime::data_segment_of(start_);
    env_->psp = start_.psp;
  }

  void write(near_ptr at, std::span<const byte> bytes) override {
    machine_->machine.memory().write_bytes(env_->data, at, bytes);
  }
  Bytes read(near_ptr at, std::size_t count) const override {
    return machine_->machine.memory().read_bytes(env_->data, at, count);
  }
  Bytes console_output() const override { return machine_->console->bytes(); }

  // The routine runs inside run_native, which gives nullopt when the work simply returns and an
  // exit code when the program ended on the way. In the second case the assignment to ax is never
  // reached, so the result word stays 0 and ended is true.
  CallResult call(Routine routine, std::span<const word> a, near_ptr out) override {
    runtime::Env& env = *env_;
    env.out = out;
    env.out_limit = 0;  // nothing stops the inner routines but the segment's end
    word ax = 0;
    bool returned = pc::run_native(env.machine, [&] { ax = dispatch(routine, a); }) == std::nullopt;
    return {ax, env.out, !returned};
  }

 private:
  word dispatch(Routine routine, std::span<const word> a) {
    runtime::Env& env = *env_;
    word ax = 0;
    // Gives the words after the fixed arguments. Five words with from = 2 leave the last three;
    // the min keeps a short row at an empty span, where subspan past the end would be undefined.
    auto rest = [&](std::size_t from) { return std::span<const word>(a).subspan(std::min(from, a.size())); };
    switch (routine) {
      case Routine::format_core: {
        // The frame has to live until the routine returns, since the routine gets only the
        // position of its first word. The braces also let later case labels be jumped to past this
        // initialisation.
        runtime::ArgFrame frame(env, rest(2));
        ax = runtime::format_core(env, a[0], a[1], frame.first());
        break;
      }
      case Routine::con_printf: {
        runtime::ArgFrame frame(env, rest(1));
        runtime::con_printf(env, a[0], frame.first());
        break;
      }
      case Routine::str_printf: {
        runtime::ArgFrame frame(env, rest(2));
        ax = runtime::str_printf(env, a[0], a[1], frame.first());
        break;
      }
      case Routine::emit_char:
        // Arguments arrive as words, so byte parameters take the low half: 1241h passes 41h.
        // Routines without a result leave ax at 0.
        runtime::emit_char(env, pc::low_byte(a[0]));
        break;
      case Routine::utoa_dec:
        runtime::utoa_dec(env, a[0], a[1]);
        break;
      case Routine::utoa_hex:
        runtime::utoa_hex(env, a[0], a[1]);
        break;
      case Routine::hex_byte:
        ax = runtime::hex_byte(env, pc::low_byte(a[0]), a[1]);
        break;
      case Routine::hex_digit:
        ax = runtime::hex_digit(env, pc::low_byte(a[0]), a[1]);
        break;
      case Routine::copy_padded:
        runtime::copy_padded(env, a[0], a[1], a[2] != 0, pc::low_byte(a[3]));
        break;
      case Routine::copy_str:
        runtime::copy_str(env, a[0]);
        break;
      case Routine::fill_chars:
        runtime::fill_chars(env, pc::low_byte(a[0]), a[1]);
        break;
      case Routine::file_open: ax = runtime::file_open(env, a[0], a[1]); break;
      case Routine::file_create: ax = runtime::file_create(env, a[0]); break;
      case Routine::file_read: ax = runtime::file_read(env, a[0], a[1], a[2]); break;
      case Routine::file_write: ax = runtime::file_write(env, a[0], a[1], a[2]); break;
      case Routine::file_seek: ax = runtime::file_seek(env, a[0], a[1], a[2], a[3]); break;
      case Routine::file_close: ax = runtime::file_close(env, a[0]); break;
      case Routine::file_delete: ax = runtime::file_delete(env, a[0]); break;
      case Routine::con_getch: ax = runtime::con_getch(env); break;
      case Routine::con_putch: ax = runtime::con_putch(env, a[0]); break;
      case Routine::con_gets: ax = runtime::con_gets(env, a[0]); break;
      case Routine::con_puts: ax = runtime::con_puts(env, a[0]); break;
      case Routine::tty_putc: ax = runtime::tty_putc(env, a[0]); break;
      case Routine::kbd_getkey: ax = runtime::kbd_getkey(env); break;
    }
    return ax;
  }

 public:

  // The tail goes in after reset, which would wipe it, and before the snapshot, so psp_before
  // already holds it and differs from psp only by what start-up changed.
  StartupOutcome start(std::span<const byte> tail_area) override {
    reset({});
    pc::Memory& mem = machine_->machine.memory();
    mem.write_bytes(start_.psp, pc::psp_tail_length, tail_area);
    Bytes psp_before = mem.read_bytes(start_.psp, 0, sizeof(pc::ProgramSegmentPrefix));
    // main reports what it was given through the return code: argc, with
    // the top bit set when argv is not the argv table.
    runtime::main_routine report = [](runtime::Env&, word argc, near_ptr argv) -> word {
      return static_cast<word>(argc | (argv == runtime::area::argv ? 0 : 0x80));
    };
    auto code = pc::run_native(machine_->machine, [&] { runtime::startup(machine_->machine, start_, report); });
    StartupOutcome o;
    // A code of 83h reads as argc 3 with a foreign argv, reported as FFFFh; a code of 03h reads as
    // argc 3 with the argv table. Bit 7 is taken, so argc can be told only up to 127.
    o.argc = static_cast<word>(code.value_or(0) & 0x7F);
    o.argv = (code.value_or(0) & 0x80) ? 0xFFFF : runtime::area::argv;
    o.data = read(0, console_colour::data_size);
    o.psp = mem.read_bytes(start_.psp, 0, sizeof(pc::ProgramSegmentPrefix));
    o.psp_before = std::move(psp_before);
    return o;
  }

 private:
  std::optional<CaptureMachine> machine_;
  // Declared after machine_, so it is destroyed before the machine it was made from.
  std::optional<runtime::Env> env_;
  pc::ProgramStart start_;
};

}  // namespace

std::unique_ptr<RuntimeTarget> make_cpp_runtime_target() { return std::make_unique<CppRuntimeTarget>(); }

}  // namespace test
