// The 8086 routines of COLOUR.EXE in the emulator, as a target of the
// run-time tables: each row's routine is called with the same 16-bit words
// as the C++ routine, and the calling convention is checked on every call.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>

#include "dosrun/cpu.h"
#include "dosrun/emulator.h"
#include "pc/dos/loader.h"
#include "pc/dos/psp.h"
#include "runtime/data_segment.h"
#include "support/host_tree.h"
#include "support/nasm_map.h"
#include "support/test_machine.h"
#include "targets/runtime_target.h"

namespace test {

namespace {

namespace area = runtime::area;

// Where no routine goes: a near return to it ends the call.
constexpr word return_address = 0xFFF0;
constexpr std::uint64_t call_budget = 20'000'000;

// Register sentinels: values no routine has a reason to leave behind.
constexpr word sentinel_bx = 0xB0B1, sentinel_si = 0x5152, sentinel_di = 0xD1D2, sentinel_bp = 0xB9BA;
constexpr word sentinel_ax = 0xA0A1, sentinel_cx = 0xC0C1, sentinel_dx = 0xD0D1;

Bytes read_file(const std::string& path) {
  Bytes file = file_bytes(path);
  if (file.empty()) ADD_FAILURE() << "cannot read " << path;
  return file;
}

const Bytes& colour_exe() {
  static const Bytes file = read_file(COLOUR_EXE_PATH);
  return file;
}
const std::map<std::string, word>& colour_map() {
  static const std::map<std::string, word> symbols = read_nasm_map(COLOUR_MAP_PATH);
  return symbols;
}

word symbol(const std::string& name) { return nasm_symbol(colour_map(), name); }

// The formatter's routines keep DX, the store limit; its output routines
// take the output position in DI and leave it past what they stored.
bool keeps_store_limit(Routine r) {
  switch (r) {
    case Routine::format_core: case Routine::emit_char: case Routine::utoa_dec: case Routine::utoa_hex:
    case Routine::hex_byte: case Routine::hex_digit: case Routine::copy_padded: case Routine::copy_str:
    case Routine::fill_chars:
      return true;
    default:
      return false;
  }
}
bool moves_output_position(Routine r) {
  return r == Routine::emit_char || r == Routine::copy_padded || r == Routine::copy_str || r == Routine::fill_chars;
}

std::string registers_text(const pc::Registers& r) {
  char buf[200];
  std::snprintf(buf, sizeof buf,
                "AX=%04X BX=%04X CX=%04X DX=%04X SI=%04X DI=%04X BP=%04X SP=%04X DS=%04X ES=%04X SS=%04X DF=%d",
                r.ax, r.bx, r.cx, r.dx, r.si, r.di, r.bp, r.sp, r.ds, r.es, r.ss,
                (r.flags & pc::flag::direction) ? 1 : 0);
  return buf;
}

class I8086RuntimeTarget final : public RuntimeTarget {
 public:
  I8086RuntimeTarget() { reset({}); }
  std::string name() const override { return "i8086"; }

  using RuntimeTarget::reset;
  // Start-up lays out the data segment (the executable holds no data image),
  // so a program "as loaded" is one that ran start-up up to main.
  void reset(const TargetSetup& setup) override {
    load(setup, {});
    run_to_main();
  }

  void write(near_ptr at, std::span<const byte> bytes) override {
    machine_->machine.memory().write_bytes(data_, at, bytes);
  }
  Bytes read(near_ptr at, std::size_t count) const override {
    return machine_->machine.memory().read_bytes(data_, at, count);
  }
  Bytes console_output() const override { return machine_->console->bytes(); }

  CallResult call(Routine routine, std::span<const word> args, near_ptr out) override {
    pc::Memory& mem = machine_->machine.memory();
    pc::Registers in;
    in.cs = code_;
    in.ds = in.es = in.ss = data_;
    in.ip = symbol(routine_name(routine));
    in.sp = runtime::stack_top;
    for (auto a = args.rbegin(); a != args.rend(); ++a) {
      in.sp = static_cast<word>(in.sp - 2);
      mem.write_word(data_, in.sp, *a);
    }
    word args_sp = in.sp;
    in.sp = static_cast<word>(in.sp - 2);
    mem.write_word(data_, in.sp, return_address);
    in.ax = sentinel_ax, in.bx = sentinel_bx, in.cx = sentinel_cx, in.si = sentinel_si, in.bp = sentinel_bp;
    in.dx = keeps_store_limit(routine) ? 0 : sentinel_dx;  // the store limit 0: nothing but the segment's end
    in.di = moves_output_position(routine) ? out : sentinel_di;
    in.flags = 0x0002;  // the direction flag clear, as every routine expects

    std::string what = routine_name(routine) + " (";
    for (std::size_t i = 0; i < args.size(); ++i) what += (i ? " " : "") + hex_word(args[i]);
    what += ")";
    owned_ = Owned::data_segment;
    dosrun::RunOutcome o = emulator_->run(in, pc::to_linear(code_, return_address));
    pc::Registers r = cpu_->registers();
    CallResult result{r.ax, r.di, o.kind == dosrun::RunOutcome::Kind::ended};
    if (o.kind != dosrun::RunOutcome::Kind::returned && !result.ended) {
      ADD_FAILURE() << what << ": " << o.message;
      return result;
    }
    if (result.ended) return result;

    pc::Registers expected = r;
    expected.bx = sentinel_bx, expected.si = sentinel_si, expected.bp = sentinel_bp;
    expected.sp = args_sp;
    expected.ds = expected.es = expected.ss = data_;
    expected.flags = static_cast<word>(r.flags & ~pc::flag::direction);
    if (!moves_output_position(routine)) expected.di = sentinel_di;
    if (keeps_store_limit(routine)) expected.dx = 0;
    EXPECT_EQ(registers_text(r), registers_text(expected))
        << what << " broke the calling convention: a kept register changed (registers before: "
        << registers_text(in) << ")";
    return result;
  }

  StartupOutcome start(std::span<const byte> tail_area) override {
    load({}, tail_area);
    StartupOutcome o;
    o.psp_before = machine_->machine.memory().read_bytes(psp_, 0, sizeof(pc::ProgramSegmentPrefix));
    run_to_main();
    pc::Registers r = cpu_->registers();
    pc::Memory& mem = machine_->machine.memory();
    o.argc = mem.read_word(r.ss, static_cast<word>(r.sp + 2));
    o.argv = mem.read_word(r.ss, static_cast<word>(r.sp + 4));
    o.data = read(0, area::program_data + 3);
    o.psp = mem.read_bytes(psp_, 0, sizeof(pc::ProgramSegmentPrefix));
    return o;
  }

 private:
  enum class Owned { start_up, data_segment };

  void load(const TargetSetup& setup, std::span<const byte> tail_area) {
    emulator_.reset();
    cpu_.reset();
    fresh_machine(machine_, setup);
    pc::LoadResult loaded = pc::load_program(machine_->machine, colour_exe(), "COLOUR.EXE", {});
    if (auto* f = std::get_if<pc::LoadFailure>(&loaded)) {
      ADD_FAILURE() << "COLOUR.EXE: " << f->message;
      return;
    }
    const auto& p = std::get<pc::LoadedProgram>(loaded);
    start_ = p.registers;
    code_ = p.start.code;
    data_ = static_cast<pc::segment>(code_ + symbol("code_paragraphs"));  // the data segment follows the code
    psp_ = p.start.psp;
    if (!tail_area.empty()) machine_->machine.memory().write_bytes(psp_, pc::psp_tail_length, tail_area);
    cpu_ = dosrun::make_i8086_cpu(machine_->machine.memory());
    emulator_.emplace(machine_->machine, *cpu_,
                      dosrun::RunOptions{call_budget, true, nullptr,
                                         [this](pc::linear at, word size) { check_write(at, size); }});
  }

  // Start-up, up to the first instruction of main.
  void run_to_main() {
    owned_ = Owned::start_up;
    dosrun::RunOutcome o = emulator_->run(start_, pc::to_linear(code_, symbol("main")));
    if (o.kind != dosrun::RunOutcome::Kind::returned) ADD_FAILURE() << "start-up: " << o.message;
    pc::Registers r = cpu_->registers();
    if (r.ds != data_ || r.es != data_ || r.ss != data_)
      ADD_FAILURE() << "start-up left DS, ES, SS at " << registers_text(r) << ", not at the data segment "
                    << hex_word(data_);
  }

  // The program owns its data segment (start-up: its areas and its stack,
  // below the stack top) and the tail area of its prefix; nothing else.
  void check_write(pc::linear at, word size) {
    pc::linear data = pc::to_linear(data_, 0);
    pc::linear end_of_data = data + (owned_ == Owned::start_up ? runtime::stack_top : 0x10000);
    pc::linear tail = pc::to_linear(psp_, pc::psp_tail_length);
    for (pc::linear a = at; a < at + size; ++a) {
      bool in_data = a >= data && a < end_of_data;
      bool in_tail = a >= tail && a < tail + 0x80;
      if (!in_data && !in_tail) {
        ADD_FAILURE() << "a write at " << dosrun::address_text(static_cast<pc::segment>(a >> 4), a & 0xF)
                      << " lies outside what the program owns";
        return;
      }
    }
  }

  std::optional<CaptureMachine> machine_;
  std::unique_ptr<dosrun::Cpu> cpu_;
  std::optional<dosrun::Emulator> emulator_;
  pc::Registers start_;
  pc::segment code_ = 0, psp_ = 0, data_ = 0;
  Owned owned_ = Owned::start_up;
};

}  // namespace

std::unique_ptr<RuntimeTarget> make_i8086_runtime_target() { return std::make_unique<I8086RuntimeTarget>(); }

}  // namespace test
