#include "i8086/cpu.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>

#include "i8086/differences.h"

namespace i8086 {

static_assert(std::endian::native == std::endian::little, "byte registers are read from the word registers' bytes");

// The helpers of the hot path are inlined into execute(), where the
// compiler then keeps the registers in host registers.
#define I8086_HOT [[gnu::always_inline]] inline

namespace {

constexpr std::array<byte, 256> parity_table = [] {
  std::array<byte, 256> t{};
  for (unsigned i = 0; i < 256; ++i) t[i] = (std::popcount(i) % 2 == 0) ? flag::parity : 0;
  return t;
}();

// SF, ZF and PF of a result; PF always from its low byte.
constexpr word szp8(byte r) { return static_cast<word>(parity_table[r] | (r ? 0 : flag::zero) | (r & 0x80)); }
constexpr word szp16(word r) {
  return static_cast<word>(parity_table[r & 0xFF] | (r ? 0 : flag::zero) | ((r >> 8) & 0x80));
}

// The ALU operations in the order of the opcode and the ModR/M reg field.
enum Alu : unsigned { add_op, or_op, adc_op, sbb_op, and_op, sub_op, xor_op, cmp_op };
// INC and DEC, as kept for their flags beside the eight.
constexpr unsigned inc_op = 8, dec_op = 9;

// The shift and rotate operations in the order of the ModR/M reg field;
// setmo (reg 6) is the 8086's undocumented "set to minus one".
enum Shift : unsigned { rol_op, ror_op, rcl_op, rcr_op, shl_op, shr_op, setmo_op, sar_op };

// The clocks of an effective address, by ModR/M byte, as the 8086's manual
// gives them: a base or an index 5, a displacement alone 6, BP+DI and BX+SI
// 7, BP+SI and BX+DI 8, a displacement with a base or an index 9, with both
// 11 or 12; a register operand none.
constexpr std::array<byte, 256> ea_clock_table = [] {
  std::array<byte, 256> t{};
  constexpr byte pair[8] = {7, 8, 8, 7, 5, 5, 5, 5};
  for (unsigned m = 0; m < 256; ++m) {
    unsigned mod = m >> 6, rm = m & 7;
    if (mod == 3) continue;
    if (mod == 0) {
      t[m] = rm == 6 ? 6 : pair[rm];
    } else {
      t[m] = static_cast<byte>(rm < 4 ? pair[rm] + 4 : 9);
    }
  }
  return t;
}();

}  // namespace

Cpu::Cpu(byte* memory) : mem_(reinterpret_cast<Cell*>(memory)) {}

void Cpu::set_processor(Processor p) {
  processor_ = p;
  const bool later = p != Processor::i8086;
  later_ = later;
  count_mask_ = later ? 0x1F : 0xFF;
  // The 286 in real mode keeps bits 12-15 (IOPL and NT) clear.
  always_set_ = p == Processor::i80286 ? static_cast<word>(flag::always_set & 0x0FFF) : flag::always_set;
  set_flags(flags());
}

void Cpu::set_service_area(linear base, word size) {
  service_base_ = base;
  service_size_ = size;
  find_service_in_reach();
}

void Cpu::set_read_only(linear base, linear size) {
  read_only_base_ = base;
  read_only_size_ = size;
  find_plain_writes();
}

// The core laid out by concern, one file each, all in this one unit so
// that the threaded dispatch inlines the helpers of its hot path.
#include "i8086/cpu_memory.inc"
#include "i8086/cpu_operands.inc"
#include "i8086/cpu_arithmetic.inc"
#include "i8086/cpu_interrupts.inc"
#include "i8086/cpu_multiply.inc"
#include "i8086/cpu_strings.inc"
#include "i8086/cpu_execute.inc"
#include "i8086/cpu_later.inc"
#include "i8086/cpu_running.inc"

}  // namespace i8086
