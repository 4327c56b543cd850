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

Registers Cpu::registers() const {
  Registers r;
  r.ax = r_[ax_index];
  r.bx = r_[bx_index];
  r.cx = r_[cx_index];
  r.dx = r_[dx_index];
  r.si = r_[si_index];
  r.di = r_[di_index];
  r.bp = r_[bp_index];
  r.sp = r_[sp_index];
  r.cs = s_[cs_index];
  r.ds = s_[ds_index];
  r.es = s_[es_index];
  r.ss = s_[ss_index];
  r.ip = static_cast<word>(ip_);
  r.flags = flags();
  return r;
}

void Cpu::set_registers(const Registers& r) {
  r_[ax_index] = r.ax;
  r_[bx_index] = r.bx;
  r_[cx_index] = r.cx;
  r_[dx_index] = r.dx;
  r_[si_index] = r.si;
  r_[di_index] = r.di;
  r_[bp_index] = r.bp;
  r_[sp_index] = r.sp;
  set_segment(cs_index, r.cs);
  s_[ds_index] = r.ds;
  s_[es_index] = r.es;
  s_[ss_index] = r.ss;
  ip_ = r.ip;
  set_flags(r.flags);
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

// ---- memory --------------------------------------------------------------

// A word at an odd address takes two bus cycles: four clocks more.
template <CoreForm X>
I8086_HOT word Cpu::read16(word seg, word off) {
  linear a = to_linear(seg, off);
  if (off & 1) clocks_ += 4;
  if constexpr (X) bus_access(BusStatus::memory_read, seg, off, true, 0);
  if (off != 0xFFFF && a != memory_size - 1) [[likely]] {
    word w;
    std::memcpy(&w, mem_ + a, sizeof w);  // the host is little-endian, as the 8086
    return w;
  }
  // The high byte comes from offset 0 of the segment, or from the bottom of
  // memory; the 286 faults on the first.
  overrun_if_286(off);
  linear high = to_linear(seg, static_cast<word>(off + 1));
  return static_cast<word>(static_cast<byte>(mem_[a]) | static_cast<byte>(mem_[high]) << 8);
}

I8086_HOT void Cpu::write_linear(linear a, byte v) {
  if (a < plain_writes_below_) [[likely]] {
    mem_[a] = Cell{v};
    return;
  }
  write_linear_checked(a, v);
}

void Cpu::write_linear_checked(linear a, byte v) {
  if (a - read_only_base_ < read_only_size_) return;
  mem_[a] = Cell{v};
  if (watch_writes_) host_->written(a, 1);
}

template <CoreForm X>
I8086_HOT void Cpu::write8(word seg, word off, byte v) {
  if constexpr (X) bus_access(BusStatus::memory_write, seg, off, false, v);
  write_linear(to_linear(seg, off), v);
}

template <CoreForm X>
I8086_HOT void Cpu::write16(word seg, word off, word v) {
  linear a = to_linear(seg, off);
  if (off & 1) clocks_ += 4;
  if constexpr (X) bus_access(BusStatus::memory_write, seg, off, true, v);
  if (off != 0xFFFF && a + 1 < plain_writes_below_) [[likely]] {
    std::memcpy(mem_ + a, &v, sizeof v);
    return;
  }
  write16_checked(seg, off, a, v);
}

// A word that wraps, or touches the read-only area, or is watched: the
// host sees it as one write where its bytes lie in order, else as two.
void Cpu::write16_checked(word seg, word off, linear a, word v) {
  overrun_if_286(off);
  bool in_order = off != 0xFFFF && a != memory_size - 1 && a + 1 - read_only_base_ >= read_only_size_ + 1;
  if (in_order) {
    std::memcpy(mem_ + a, &v, sizeof v);
    if (watch_writes_) host_->written(a, 2);
    return;
  }
  write_linear(a, static_cast<byte>(v));
  write_linear(to_linear(seg, static_cast<word>(off + 1)), static_cast<byte>(v >> 8));
}

template <CoreForm X>
I8086_HOT void Cpu::push(word v) {
  // SP is set once the word is written, so that a 286's fault on it leaves SP as it was.
  word sp = static_cast<word>(r_[sp_index] - 2);
  write16<X>(s_[ss_index], sp, v);
  r_[sp_index] = sp;
}

template <CoreForm X>
I8086_HOT word Cpu::pop() {
  word v = read16<X>(s_[ss_index], r_[sp_index]);
  r_[sp_index] = static_cast<word>(r_[sp_index] + 2);
  return v;
}

// I/O: a word is the device's two byte ports, low one first.
template <CoreForm X>
byte Cpu::in8(word port) {
  if constexpr (X) bus_access(BusStatus::io_read, 0, port, false, 0);
  return host_->in(port);
}

template <CoreForm X>
word Cpu::in16(word port) {
  if constexpr (X) bus_access(BusStatus::io_read, 0, port, true, 0);
  byte lo = host_->in(port);
  return static_cast<word>(lo | host_->in(static_cast<word>(port + 1)) << 8);
}

template <CoreForm X>
void Cpu::out8(word port, byte v) {
  if constexpr (X) bus_access(BusStatus::io_write, 0, port, false, v);
  host_->out(port, v);
}

template <CoreForm X>
void Cpu::out16(word port, word v) {
  if constexpr (X) bus_access(BusStatus::io_write, 0, port, true, v);
  host_->out(port, static_cast<byte>(v));
  host_->out(static_cast<word>(port + 1), static_cast<byte>(v >> 8));
}

// ---- registers and operands ----------------------------------------------

// AL, CL, DL, BL are the low bytes of AX..BX; AH, CH, DH, BH their high bytes.
I8086_HOT byte Cpu::reg8(unsigned i) const { return reinterpret_cast<const byte*>(r_)[(i & 3) * 2 + (i >> 2)]; }
I8086_HOT void Cpu::set_reg8(unsigned i, byte v) { reinterpret_cast<byte*>(r_)[(i & 3) * 2 + (i >> 2)] = v; }

template <CoreForm X>
I8086_HOT void Cpu::decode_modrm(instruction_pointer& ip) {
  if constexpr (X) exact_modrm();
  decode_address<X>(ip, fetch8<X>(ip));
}

// The operand's address that the ModR/M byte just read names, if memory.
template <CoreForm X>
I8086_HOT void Cpu::decode_address(instruction_pointer& ip, byte modrm) {
  modrm_ = modrm;
  const unsigned mod = modrm >> 6, rm = modrm & 7;
  if (mod == 3) return;
  if constexpr (X) exact_before_displacement();
  word off = 0;
  int seg = ds_index;
  switch (rm) {
    case 0: off = static_cast<word>(r_[bx_index] + r_[si_index]); break;
    case 1: off = static_cast<word>(r_[bx_index] + r_[di_index]); break;
    case 2: off = static_cast<word>(r_[bp_index] + r_[si_index]); seg = ss_index; break;
    case 3: off = static_cast<word>(r_[bp_index] + r_[di_index]); seg = ss_index; break;
    case 4: off = r_[si_index]; break;
    case 5: off = r_[di_index]; break;
    case 6:
      if (mod == 0) {
        off = fetch16<X>(ip);
      } else {
        off = r_[bp_index];
        seg = ss_index;
      }
      break;
    case 7: off = r_[bx_index]; break;
  }
  if (mod == 1) off = static_cast<word>(off + static_cast<std::int8_t>(fetch8<X>(ip)));
  if (mod == 2) off = static_cast<word>(off + fetch16<X>(ip));
  ea_off_ = off;
  ea_seg_ = segment_or(seg);
  clocks_ += ea_clock_table[modrm];
  if constexpr (X) exact_after_address();
}

I8086_HOT void Cpu::charge(unsigned register_form, unsigned memory_form) {
  clocks_ += mod() == 3 ? register_form : memory_form;
}

template <CoreForm X>
I8086_HOT byte Cpu::rm8() const { return mod() == 3 ? reg8(rm()) : read8<X>(ea_seg_, ea_off_); }
template <CoreForm X>
I8086_HOT word Cpu::rm16() { return mod() == 3 ? r_[rm()] : read16<X>(ea_seg_, ea_off_); }
template <CoreForm X>
I8086_HOT void Cpu::set_rm8(byte v) {
  if (mod() == 3) {
    set_reg8(rm(), v);
  } else {
    write8<X>(ea_seg_, ea_off_, v);
  }
}
template <CoreForm X>
I8086_HOT void Cpu::set_rm16(word v) {
  if (mod() == 3) {
    r_[rm()] = v;
  } else {
    write16<X>(ea_seg_, ea_off_, v);
  }
}

// ---- arithmetic ----------------------------------------------------------

// The eight operations on Bits-wide operands, each built for its own
// operation so that the opcodes that name one run straight through it.
template <unsigned Op, unsigned Bits>
I8086_HOT unsigned Cpu::alu_of(unsigned a, unsigned b) {
  unsigned r;
  if constexpr (Op == add_op || Op == adc_op) {
    r = a + b + (Op == adc_op ? carry() : 0u);
  } else if constexpr (Op == sub_op || Op == sbb_op || Op == cmp_op) {
    r = a - b - (Op == sbb_op ? carry() : 0u);
  } else {
    r = Op == or_op ? a | b : Op == and_op ? a & b : a ^ b;
  }
  lazy_ = static_cast<byte>(lazy_set | Op | (Bits == 16 ? lazy_wide : 0));
  constexpr unsigned up = Bits == 16 ? 0 : 8;
  lazy_ab_ = (a | b << 16) << up;
  lazy_r_ = r << up;
  return r & ((1u << Bits) - 1);
}

// OF, straight from a subtraction or compare kept in lazy_ (the signed
// comparisons' jumps follow CMP), else as arith() works it out.
I8086_HOT bool Cpu::overflow() const {
  if (!lazy_) return arith_ & flag::overflow;
  const unsigned op = lazy_ & lazy_operation;
  if (op != cmp_op && op != sub_op && op != sbb_op) return arith() & flag::overflow;
  const unsigned a = lazy_ab_ & 0xFFFF, b = lazy_ab_ >> 16;
  return ((a ^ b) & (a ^ lazy_result())) >> 15 & 1;
}

// The flags of the operation kept in lazy_: SF, ZF and PF of its result;
// for the arithmetic ones CF beyond it, AF, and OF as the operands' and the
// result's signs give it.
word Cpu::arith() const {
  if (!lazy_) return arith_;
  const bool wide = lazy_ & lazy_wide;
  const unsigned op = lazy_ & lazy_operation, top = wide ? 0x8000 : 0x80;
  const unsigned down = wide ? 0 : 8;  // a byte's operation is kept a byte up
  const unsigned a = (lazy_ab_ & 0xFFFF) >> down, b = lazy_ab_ >> 16 >> down, r = lazy_r_ >> down;
  word f = wide ? szp16(static_cast<word>(r)) : szp8(static_cast<byte>(r));
  if (op == or_op || op == and_op || op == xor_op) return f;
  if (op == inc_op || op == dec_op) {
    const unsigned result = r & (wide ? 0xFFFF : 0xFF);
    const bool overflow = op == inc_op ? result == top : result == top - 1;
    return static_cast<word>(f | ((r >> (wide ? 16 : 8)) & 1) | ((a ^ 1 ^ result) & flag::adjust) |
                             (overflow ? flag::overflow : 0));
  }
  const unsigned overflow = (op == add_op || op == adc_op) ? (a ^ r) & (b ^ r) & top : (a ^ b) & (a ^ r) & top;
  return static_cast<word>(f | ((r >> (wide ? 16 : 8)) & 1) | ((a ^ b ^ r) & flag::adjust) |
                           (overflow ? flag::overflow : 0));
}

// ADD, OR, ADC, SBB, AND, SUB, XOR, CMP in their six forms: to r/m8, to
// r/m16, to reg8, to reg16, to AL from an immediate, to AX.
template <CoreForm X, unsigned Op, unsigned Form>
I8086_HOT void Cpu::alu_form(instruction_pointer& ip) {
  constexpr bool stores = Op != cmp_op;
  if constexpr (Form <= 3) {
    if (const byte m = register_pair<X>(ip)) {
      const unsigned reg = (m >> 3) & 7, rm = m & 7;
      clocks_ += 3;
      if constexpr (Form == 0) {
        byte r = alu8_of<Op>(reg8(rm), reg8(reg));
        if constexpr (stores) set_reg8(rm, r);
      } else if constexpr (Form == 1) {
        word r = alu16_of<Op>(r_[rm], r_[reg]);
        if constexpr (stores) r_[rm] = r;
      } else if constexpr (Form == 2) {
        byte r = alu8_of<Op>(reg8(reg), reg8(rm));
        if constexpr (stores) set_reg8(reg, r);
      } else {
        word r = alu16_of<Op>(r_[reg], r_[rm]);
        if constexpr (stores) r_[reg] = r;
      }
      return;
    }
  }
  if constexpr (Form == 0) {
    charge(3, stores ? 16 : 9);
    byte r = alu8_of<Op>(rm8<X>(), reg8(reg()));
    if constexpr (stores) set_rm8<X>(r);
  } else if constexpr (Form == 1) {
    charge(3, stores ? 16 : 9);
    word r = alu16_of<Op>(rm16<X>(), r_[reg()]);
    if constexpr (stores) set_rm16<X>(r);
  } else if constexpr (Form == 2) {
    charge(3, 9);
    byte r = alu8_of<Op>(reg8(reg()), rm8<X>());
    if constexpr (stores) set_reg8(reg(), r);
  } else if constexpr (Form == 3) {
    charge(3, 9);
    word r = alu16_of<Op>(r_[reg()], rm16<X>());
    if constexpr (stores) r_[reg()] = r;
  } else if constexpr (Form == 4) {
    clocks_ += 4;
    byte r = alu8_of<Op>(reg8(0), fetch8<X>(ip));
    if constexpr (stores) set_reg8(0, r);
  } else {
    clocks_ += 4;
    word r = alu16_of<Op>(r_[ax_index], fetch16<X>(ip));
    if constexpr (stores) r_[ax_index] = r;
  }
}

// 80h-83h: the operation the ModR/M reg field names, on r/m8 with an
// immediate byte (80h, and its alias 82h), r/m16 with a word (81h) or with
// a byte sign-extended (83h); each operation and form built apart.
template <CoreForm X, byte Opcode, unsigned Op>
I8086_HOT void Cpu::immediate_form(instruction_pointer& ip) {
  constexpr bool stores = Op != cmp_op;
  // A word immediate costs a clock more on memory, as the chip takes.
  charge(4, !stores ? 11 : (Opcode == 0x81 ? 18 : 17));
  if constexpr (Opcode == 0x80) {
    byte a = rm8<X>();
    byte r = alu8_of<Op>(a, fetch8<X>(ip));
    if constexpr (stores) set_rm8<X>(r);
  } else {
    word a = rm16<X>();
    word b = Opcode == 0x81 ? fetch16<X>(ip) : static_cast<word>(static_cast<std::int8_t>(fetch8<X>(ip)));
    word r = alu16_of<Op>(a, b);
    if constexpr (stores) set_rm16<X>(r);
  }
}

template <CoreForm X, byte Opcode>
I8086_HOT void Cpu::immediate_group(instruction_pointer& ip) {
  switch (reg()) {
    case add_op: immediate_form<X, Opcode, add_op>(ip); break;
    case or_op: immediate_form<X, Opcode, or_op>(ip); break;
    case adc_op: immediate_form<X, Opcode, adc_op>(ip); break;
    case sbb_op: immediate_form<X, Opcode, sbb_op>(ip); break;
    case and_op: immediate_form<X, Opcode, and_op>(ip); break;
    case sub_op: immediate_form<X, Opcode, sub_op>(ip); break;
    case xor_op: immediate_form<X, Opcode, xor_op>(ip); break;
    default: immediate_form<X, Opcode, cmp_op>(ip); break;
  }
}

// INC and DEC leave CF as it was: kept beyond the result, where the other
// operations keep their carry.
I8086_HOT byte Cpu::inc_dec8(byte a, bool dec) {
  byte r = static_cast<byte>(dec ? a - 1 : a + 1);
  lazy_r_ = (r | static_cast<unsigned>(carry()) << 8) << 8;
  lazy_ = static_cast<byte>(lazy_set | (dec ? dec_op : inc_op));
  lazy_ab_ = static_cast<unsigned>(a) << 8;
  return r;
}

I8086_HOT word Cpu::inc_dec16(word a, bool dec) {
  word r = static_cast<word>(dec ? a - 1 : a + 1);
  lazy_r_ = r | static_cast<unsigned>(carry()) << 16;
  lazy_ = static_cast<byte>(lazy_set | lazy_wide | (dec ? dec_op : inc_op));
  lazy_ab_ = a;
  return r;
}

// The 8086 shifts by the whole count, CL's eight bits included, one bit a
// round as its microcode does; a count of 0 changes nothing.
word Cpu::shift(unsigned op, word value, unsigned count, bool wide) {
  if (count == 0) return value;
  // SETMO (/6) is the 8086's; later processors shift left there, as /4.
  if (op == setmo_op && processor_ != Processor::i8086) op = 4;
  const unsigned top = wide ? 0x8000 : 0x80;
  const unsigned all = wide ? 0xFFFF : 0xFF;
  unsigned v = value;
  unsigned cf = carry();
  unsigned of = 0;
  if (op == setmo_op) {
    v = all;
    cf = 0;
  }
  for (unsigned i = 0; i < count && op != setmo_op; ++i) {
    switch (op) {
      case rol_op:
        cf = (v & top) ? 1 : 0;
        v = ((v << 1) | cf) & all;
        of = ((v & top) ? 1 : 0) ^ cf;
        break;
      case ror_op:
        cf = v & 1;
        v = (v >> 1) | (cf ? top : 0);
        of = ((v ^ (v << 1)) & top) ? 1 : 0;
        break;
      case rcl_op: {
        unsigned out = (v & top) ? 1 : 0;
        v = ((v << 1) | cf) & all;
        cf = out;
        of = ((v & top) ? 1 : 0) ^ cf;
        break;
      }
      case rcr_op: {
        unsigned out = v & 1;
        v = (v >> 1) | (cf ? top : 0);
        cf = out;
        of = ((v ^ (v << 1)) & top) ? 1 : 0;
        break;
      }
      case shl_op:
        cf = (v & top) ? 1 : 0;
        v = (v << 1) & all;
        of = ((v & top) ? 1 : 0) ^ cf;
        break;
      case shr_op:
        cf = v & 1;
        of = (v & top) ? 1 : 0;
        v >>= 1;
        break;
      default:  // sar
        cf = v & 1;
        v = (v >> 1) | (v & top);
        of = 0;
        break;
    }
  }
  word f = static_cast<word>(cf | (of ? flag::overflow : 0));
  // SHL adds the operand to itself, so AF is the carry out of bit 3.
  if (op == shl_op) f |= static_cast<word>(v & flag::adjust);
  if (op >= shl_op) {
    word szp = wide ? szp16(static_cast<word>(v)) : szp8(static_cast<byte>(v));
    set_flags_masked(flag::arithmetic, static_cast<word>(f | szp));
  } else {
    set_flags_masked(flag::carry | flag::overflow, f);
  }
  return static_cast<word>(v);
}

// The condition of a conditional jump (the low nibble of its opcode),
// built for each one.
template <unsigned Code>
I8086_HOT bool Cpu::condition_of() const {
  constexpr unsigned test = Code >> 1;
  bool r;
  if constexpr (test == 0) r = overflow();
  else if constexpr (test == 1) r = carry();
  else if constexpr (test == 2) r = zero();
  else if constexpr (test == 3) r = carry() || zero();
  else if constexpr (test == 4) r = sign();
  else if constexpr (test == 5) r = arith() & flag::parity;
  else if constexpr (test == 6) r = sign() != overflow();
  else r = zero() || sign() != overflow();
  return (Code & 1) ? !r : r;
}

template <CoreForm X, unsigned Code>
I8086_HOT void Cpu::jump_if(instruction_pointer& ip) {
  auto d = static_cast<std::int8_t>(fetch8<X>(ip));
  const bool taken = condition_of<Code>();
  clocks_ += taken ? 16 : 4;
  if (taken) near_jump<X>(ip, static_cast<word>(ip + d));
}

// ---- interrupts ----------------------------------------------------------

template <CoreForm X>
// In the chip's order: the vector is read before anything is pushed (a
// stack inside the vector table cannot change it), and the jump comes
// before the last push.
void Cpu::take_interrupt(byte number) {
  instruction_pointer& ip = ip_;
  if constexpr (X) exact_state_->interrupting = true;
  linear entry = static_cast<linear>(number) * 4;
  word off = read16<X>(0, static_cast<word>(entry));
  word seg = read16<X>(0, static_cast<word>(entry + 2));
  push<X>(flags());
  flags_ = static_cast<word>(flags_ & ~(flag::interrupt | flag::trap));
  push<X>(s_[cs_index]);
  word back = ip;
  far_jump<X>(ip, seg, off);
  push<X>(back);
  interrupt_taken_ = true;
  if constexpr (X) {
    exact_state_->interrupting = false;
    exact_state_->interrupted = true;
  }
}

// The divide error after the loop (IDIV's quotient out of range): 40
// clocks more, as the chip takes.
template <CoreForm X>
void Cpu::divide_error() {
  clocks_ += 40;
  if constexpr (X) exact_interrupt_before_end(41);
  if (processor_ != Processor::i8086) ip_ = insn_ip_;  // the 80186 on: the address of the division itself
  take_interrupt<X>(vector::divide_error);
}

template <CoreForm X>
// IP, CS, the jump, then FLAGS: the chip's order, which flushes the queue
// before the last read.
void Cpu::interrupt_return() {
  instruction_pointer& ip = ip_;
  word off = pop<X>();
  word seg = pop<X>();
  far_jump<X>(ip, seg, off);
  set_flags(pop<X>());
}

// Out of line, so that the forms the host calls are built here whatever the
// instructions inline.
void Cpu::return_from_interrupt() { exact_ ? interrupt_return<true>() : interrupt_return<false>(); }
void Cpu::interrupt(byte number) { exact_ ? take_interrupt<true>(number) : take_interrupt<false>(number); }

// ---- multiply and divide -------------------------------------------------

namespace {

// SF, ZF, PF and AF as the multiply microcode leaves them (the 8086's
// manual calls them undefined; the hardware suite fixes them). MUL: the
// high half passed through the ALU, AF clear. IMUL: its last step adds the
// low half's sign bit to the high half, the test of whether the high half
// is the low half's sign extension (which makes it 0), and leaves that
// addition's SF, ZF, PF and AF.
word multiply_flags8(word product, bool is_signed) {
  byte high = static_cast<byte>(product >> 8);
  if (!is_signed) return szp8(high);
  byte sign = static_cast<byte>((product >> 7) & 1);
  byte sum = static_cast<byte>(high + sign);
  return static_cast<word>(szp8(sum) | ((high ^ sign ^ sum) & flag::adjust));
}

word multiply_flags16(std::uint32_t product, bool is_signed) {
  word high = static_cast<word>(product >> 16);
  if (!is_signed) return szp16(high);
  word sign = static_cast<word>((product >> 15) & 1);
  word sum = static_cast<word>(high + sign);
  return static_cast<word>(szp16(sum) | ((high ^ sign ^ sum) & flag::adjust));
}

// The flags of a - b at a width of Bits.
template <unsigned Bits>
word subtraction_flags(std::uint32_t a, std::uint32_t b) {
  constexpr std::uint32_t mask = (1u << Bits) - 1;
  std::uint32_t r = (a - b) & mask;
  word szp = Bits == 8 ? szp8(static_cast<byte>(r)) : szp16(static_cast<word>(r));
  return static_cast<word>(szp | (a < b ? flag::carry : 0) | ((a ^ b ^ r) & flag::adjust) |
                           ((((a ^ b) & (a ^ r)) >> (Bits - 1) & 1) ? flag::overflow : 0));
}

// The divide microcode's loop, on a dividend hi:lo and a divisor of Bits
// each (unsigned; IDIV runs it on their absolute values), for the flags it
// leaves, which the 8086's manual calls undefined and the hardware suite
// fixes. It first subtracts the divisor from the high half: no borrow is
// the divide error, with that subtraction's flags. Then, a quotient bit a
// round, it shifts hi:lo left and subtracts the divisor from hi; only a
// subtraction whose round shifted no bit out of hi sets the flags (when a
// bit comes out, the subtraction must succeed, and the microcode makes it
// without them). The quotient is built complemented and shifted once more
// at the end: CF is its top bit, complemented back.
// IMUL's clocks beyond its base: the unsigned multiply's on the magnitudes
// (a clock for each bit of the accumulator's, one less when the product
// does not fit the signed low half), and the sign handling's.
unsigned signed_multiply_clocks(unsigned a, unsigned m, bool negative_a, bool negative_m, unsigned bits) {
  unsigned clocks = static_cast<unsigned>(std::popcount(a));
  if ((static_cast<std::uint64_t>(a) * m) >> (bits - 1)) --clocks;
  if (negative_a && negative_m) return clocks + 1;
  if (negative_a) return clocks + 14;
  // The most negative operand, its own negation, takes a clock less.
  if (negative_m) return clocks + (m == 1u << (bits - 1) ? 10 : 11);
  return clocks;
}

struct DivideSteps {
  word flags;
  bool overflow;
  std::uint32_t quotient, remainder;
  unsigned compared_ones = 0;  // quotient bits set by a comparison, not by a bit shifted out: a clock each
  bool last_set = false;       // the last round's quotient bit is set: two clocks more
  unsigned loop_clocks() const { return compared_ones + (last_set ? 2 : 0); }
};

template <unsigned Bits>
DivideSteps divide_steps(std::uint32_t hi, std::uint32_t lo, std::uint32_t divisor) {
  constexpr std::uint32_t mask = (1u << Bits) - 1;
  constexpr unsigned top = Bits - 1;
  word flags = subtraction_flags<Bits>(hi, divisor);
  if (hi >= divisor) return {flags, true, 0, 0};
  unsigned compared_ones = 0;
  for (unsigned i = 0; i < Bits; ++i) {
    bool out = (hi >> top) & 1;
    hi = ((hi << 1) | (lo >> top)) & mask;
    lo = (lo << 1) & mask;
    if (!out) flags = subtraction_flags<Bits>(hi, divisor);
    if (out || hi >= divisor) {
      hi = (hi - divisor) & mask;
      lo |= 1;
      compared_ones += !out;
    }
  }
  flags = static_cast<word>((flags & ~flag::carry) | (((lo >> top) & 1) ? 0 : flag::carry));
  return {flags, false, lo, hi, compared_ones, (lo & 1) != 0};
}

}  // namespace

// The clocks of a divide as the hardware suite's captures show them: the
// fewest the manual gives (DIV 80 and IDIV 101 a byte, 144 and 165 a word;
// five more for a memory operand, where the manual says six), a clock for
// each quotient bit that the loop's comparison sets and two when the last
// bit is set; IDIV four more for a negative dividend and one less for a
// negative divisor. A divide error after the loop is 40 more.
void Cpu::charge_divide(bool wide, bool is_signed, unsigned loop_clocks, bool negative_dividend,
                        bool negative_divisor) {
  charge(wide ? (is_signed ? 165 : 144) : (is_signed ? 101 : 80),
         wide ? (is_signed ? 170 : 149) : (is_signed ? 106 : 85));
  clocks_ += loop_clocks;
  if (is_signed) clocks_ = clocks_ + (negative_dividend ? 4 : 0) - (negative_divisor ? 1 : 0);
}

// The divide error the first check finds (the high half too large) comes
// before the loop: 60 clocks in all for DIV, as the chip takes; IDIV's sign
// handling first takes 70, four more for a negative dividend and one less
// for a negative divisor.
template <CoreForm X>
void Cpu::early_divide_error(bool is_signed, bool negative_dividend, bool negative_divisor) {
  unsigned clocks = is_signed ? 70 + (negative_dividend ? 4 : 0) - (negative_divisor ? 1 : 0) : 60;
  charge(clocks, clocks + 6);
  if constexpr (X) {
    if (mod() == 3) {
      exact_interrupt_after_opcode(clocks - 41);
    } else {
      exact_interrupt_after_read(clocks - 38);
    }
  }
  if (processor_ != Processor::i8086) ip_ = insn_ip_;
  take_interrupt<X>(vector::divide_error);
}

template <CoreForm X>
void Cpu::divide8(bool is_signed) {
  word dividend = r_[ax_index];
  byte divisor = rm8<X>();
  if (!is_signed) {
    DivideSteps s = divide_steps<8>(dividend >> 8, dividend & 0xFF, divisor);
    set_flags_masked(flag::arithmetic, s.flags);
    if (s.overflow) return early_divide_error<X>(false, false, false);
    charge_divide(false, false, s.loop_clocks(), false, false);
    r_[ax_index] = static_cast<word>(s.remainder << 8 | s.quotient);
    return;
  }
  int n = static_cast<std::int16_t>(dividend);
  int d = static_cast<std::int8_t>(divisor);
  unsigned magnitude = static_cast<unsigned>(n < 0 ? -n : n);
  DivideSteps s = divide_steps<8>(magnitude >> 8, magnitude & 0xFF, static_cast<unsigned>(d < 0 ? -d : d));
  set_flags_masked(flag::arithmetic, s.flags);
  if (s.overflow) return early_divide_error<X>(true, n < 0, d < 0);
  charge_divide(false, true, s.loop_clocks(), n < 0, d < 0);
  int q = n / d;
  int rem = n % d;
  // A REP prefix inverts the sign of the quotient, as the microcode's sign
  // bookkeeping does; the 8086 refuses -128 as well as the true overflows.
  if (prefixes_.rep) q = -q;
  if (q > 127 || q < -127) return divide_error<X>();
  // The signs put right, IDIV leaves CF and OF clear.
  set_flags_masked(flag::carry | flag::overflow, 0);
  r_[ax_index] = static_cast<word>((rem & 0xFF) << 8 | (q & 0xFF));
}

template <CoreForm X>
void Cpu::divide16(bool is_signed) {
  std::uint32_t dividend = static_cast<std::uint32_t>(r_[dx_index]) << 16 | r_[ax_index];
  word divisor = rm16<X>();
  if (!is_signed) {
    DivideSteps s = divide_steps<16>(dividend >> 16, dividend & 0xFFFF, divisor);
    set_flags_masked(flag::arithmetic, s.flags);
    if (s.overflow) return early_divide_error<X>(false, false, false);
    charge_divide(true, false, s.loop_clocks(), false, false);
    r_[ax_index] = static_cast<word>(s.quotient);
    r_[dx_index] = static_cast<word>(s.remainder);
    return;
  }
  std::int64_t n = static_cast<std::int32_t>(dividend);
  std::int64_t d = static_cast<std::int16_t>(divisor);
  std::uint64_t magnitude = static_cast<std::uint64_t>(n < 0 ? -n : n);
  DivideSteps s = divide_steps<16>(static_cast<std::uint32_t>(magnitude >> 16),
                                   static_cast<std::uint32_t>(magnitude & 0xFFFF),
                                   static_cast<std::uint32_t>(d < 0 ? -d : d));
  set_flags_masked(flag::arithmetic, s.flags);
  if (s.overflow) return early_divide_error<X>(true, n < 0, d < 0);
  charge_divide(true, true, s.loop_clocks(), n < 0, d < 0);
  std::int64_t q = n / d;
  std::int64_t rem = n % d;
  if (prefixes_.rep) q = -q;
  if (q > 32767 || q < -32767) return divide_error<X>();
  set_flags_masked(flag::carry | flag::overflow, 0);
  r_[ax_index] = static_cast<word>(q);
  r_[dx_index] = static_cast<word>(rem);
}

// F6h/F7h: TEST (reg 0 and its alias 1), NOT, NEG, MUL, IMUL, DIV, IDIV.
template <CoreForm X>
void Cpu::group3(bool wide) {
  instruction_pointer& ip = ip_;
  switch (reg()) {
    case 0:
    case 1:
      charge(5, 11);
      if (wide) {
        word v = rm16<X>();
        alu16_of<and_op>(v, fetch16<X>(ip));
      } else {
        byte v = rm8<X>();
        alu8_of<and_op>(v, fetch8<X>(ip));
      }
      return;
    case 2:
      charge(3, 15);
      if (wide) {
        set_rm16<X>(static_cast<word>(~rm16<X>()));
      } else {
        set_rm8<X>(static_cast<byte>(~rm8<X>()));
      }
      return;
    case 3:
      charge(3, 15);
      if (wide) {
        set_rm16<X>(alu16_of<sub_op>(0, rm16<X>()));
      } else {
        set_rm8<X>(alu8_of<sub_op>(0, rm8<X>()));
      }
      return;
    case 4:
    case 5: {
      bool is_signed = reg() == 5;
      // MUL takes a clock for each bit set in the accumulator, one less
      // when the product's high half is not 0, over 70 (a byte) or 118 (a
      // word), as the chip does; IMUL the same on the magnitudes over 80 or
      // 128, one more when both are negative, 14 more when the accumulator
      // alone is and 11 when the operand alone is. Five more for a memory
      // operand, where the manual says six.
      if (is_signed) {
        charge(wide ? 128 : 80, wide ? 133 : 85);
      } else {
        unsigned bits = static_cast<unsigned>(std::popcount(static_cast<unsigned>(wide ? r_[ax_index] : reg8(0))));
        clocks_ += bits;
        charge(wide ? 118 : 70, wide ? 123 : 75);
      }
      if (!wide) {
        byte src = rm8<X>();
        word product;
        bool extended;
        if (is_signed) {
          int a = static_cast<std::int8_t>(reg8(0)), m = static_cast<std::int8_t>(src);
          clocks_ += signed_multiply_clocks(static_cast<unsigned>(a < 0 ? -a : a),
                                            static_cast<unsigned>(m < 0 ? -m : m), a < 0, m < 0, 8);
          int p = a * m;
          if (prefixes_.rep) p = -p;
          product = static_cast<word>(p);
          extended = p != static_cast<std::int8_t>(p);
        } else {
          product = static_cast<word>(reg8(0) * src);
          extended = (product >> 8) != 0;
          clocks_ -= extended ? 1 : 0;
        }
        r_[ax_index] = product;
        set_flags_masked(flag::arithmetic,
                         static_cast<word>(multiply_flags8(product, is_signed) |
                                           (extended ? flag::carry | flag::overflow : 0)));
      } else {
        word src = rm16<X>();
        std::uint32_t product;
        bool extended;
        if (is_signed) {
          std::int32_t a = static_cast<std::int16_t>(r_[ax_index]), m = static_cast<std::int16_t>(src);
          clocks_ += signed_multiply_clocks(static_cast<unsigned>(a < 0 ? -a : a),
                                            static_cast<unsigned>(m < 0 ? -m : m), a < 0, m < 0, 16);
          std::int32_t p = a * m;
          if (prefixes_.rep) p = -p;
          product = static_cast<std::uint32_t>(p);
          extended = p != static_cast<std::int16_t>(p);
        } else {
          product = static_cast<std::uint32_t>(r_[ax_index]) * src;
          extended = (product >> 16) != 0;
          clocks_ -= extended ? 1 : 0;
        }
        r_[ax_index] = static_cast<word>(product);
        r_[dx_index] = static_cast<word>(product >> 16);
        set_flags_masked(flag::arithmetic,
                         static_cast<word>(multiply_flags16(product, is_signed) |
                                           (extended ? flag::carry | flag::overflow : 0)));
      }
      return;
    }
    default:
      if (wide) {
        divide16<X>(reg() == 7);
      } else {
        divide8<X>(reg() == 7);
      }
      return;
  }
}

// FEh/FFh: INC, DEC, CALL, CALL far, JMP, JMP far, PUSH (reg 7 an alias of
// PUSH). FEh's forms beyond INC and DEC, undefined, run as FFh's.
template <CoreForm X>
void Cpu::group5(bool wide) {
  instruction_pointer& ip = ip_;
  switch (reg()) {
    case 0:
    case 1:
      charge(3, 15);
      if (wide) {
        set_rm16<X>(inc_dec16(rm16<X>(), reg() == 1));
      } else {
        set_rm8<X>(inc_dec8(rm8<X>(), reg() == 1));
      }
      return;
    case 2: {
      charge(16, 21);
      word target = rm16<X>();
      word back = ip;
      near_jump<X>(ip, target);
      push<X>(back);
      return;
    }
    case 3:
    case 5: {
      // The register forms, undefined, take the offset from the register
      // and the segment from the word after the last address computed;
      // from the 80186 on they are exception 6.
      if (mod() == 3 && processor_ != Processor::i8086) return invalid_opcode<X>();
      word off = rm16<X>();
      word seg = mod() == 3 ? read16<X>(data_segment(), static_cast<word>(ea_off_ + 2))
                           : read16<X>(ea_seg_, static_cast<word>(ea_off_ + 2));
      clocks_ += reg() == 3 ? 37 : 24;
      if (reg() == 3) {
        word back = ip;
        push<X>(s_[cs_index]);
        far_jump<X>(ip, seg, off);
        push<X>(back);
      } else {
        far_jump<X>(ip, seg, off);
      }
      return;
    }
    case 4:
      charge(11, 16);
      near_jump<X>(ip, rm16<X>());
      return;
    default: {
      charge(11, 16);
      // SP goes down before the operand is read: PUSH SP pushes the new SP.
      r_[sp_index] = static_cast<word>(r_[sp_index] - 2);
      write16<X>(s_[ss_index], r_[sp_index], rm16<X>());
      return;
    }
  }
}

// ---- string instructions -------------------------------------------------

// REP MOVS and REP STOS upwards: the rounds that no check can cut (all but
// the last of CX, none reaching the round limit or the next clock event),
// run as one move when neither area wraps in its segment or the megabyte
// and the target is clear of the read-only area; the rest a round at a
// time. Bytes are moved in order, word by word, so an overlap repeats as on
// the chip.
template <bool Wide, bool Moves>
I8086_HOT void Cpu::move_rounds(word source, word target, word& si, word& di, word& cx, std::uint64_t& rounds,
                                unsigned round_clocks) {
  constexpr std::uint32_t size = Wide ? 2 : 1;
  // A word at an odd address takes four clocks more, for the read and the write.
  const unsigned clocks_a_round = round_clocks + (Wide ? 4 * ((di & 1) + (Moves ? (si & 1) : 0)) : 0);
  std::uint64_t k = cx - 1u;
  k = std::min(k, rounds < round_limit_ ? round_limit_ - rounds : 0);
  k = std::min(k, event_at_ > clocks_ ? (event_at_ - clocks_ - 1) / clocks_a_round : 0);
  if (k == 0) return;
  const std::uint32_t bytes = static_cast<std::uint32_t>(k) * size;
  const linear to = to_linear(target, di), from = to_linear(source, si);
  // Watched writes, which the host sees one by one, and the read-only area
  // take a round at a time.
  if (di + bytes > 0x10000 || to + bytes > plain_writes_below_) return;
  if (Moves && (si + bytes > 0x10000 || from + bytes > memory_size)) return;
  Cell* d = mem_ + to;
  if constexpr (Moves) {
    const Cell* s = mem_ + from;
    for (std::uint32_t i = 0; i < bytes; i += size) {
      if constexpr (Wide) {
        const Cell low = s[i], high = s[i + 1];
        d[i] = low;
        d[i + 1] = high;
      } else {
        d[i] = s[i];
      }
    }
    si = static_cast<word>(si + bytes);
  } else {
    const Cell low{reg8(0)}, high{reg8(4)};
    for (std::uint32_t i = 0; i < bytes; i += size) {
      d[i] = low;
      if constexpr (Wide) d[i + 1] = high;
    }
  }
  di = static_cast<word>(di + bytes);
  cx = static_cast<word>(cx - k);
  clocks_ += k * clocks_a_round;
  rounds += k;
}

// One round of a string instruction: its access or accesses, from DS:SI
// (or its override) and to ES:DI, and the step of SI and DI.
template <CoreForm X, byte Opcode>
I8086_HOT void Cpu::string_round(word source, word target, word& si, word& di, word step) {
  constexpr unsigned kind = (Opcode >> 1) & 7;  // 2 MOVS, 3 CMPS, 5 STOS, 6 LODS, 7 SCAS
  constexpr bool wide = Opcode & 1;
  if constexpr (kind == 2) {
    if constexpr (wide) write16<X>(target, di, read16<X>(source, si));
    else write8<X>(target, di, read8<X>(source, si));
  } else if constexpr (kind == 3) {
    // DS:SI, then ES:DI, in the chip's order.
    if constexpr (wide) {
      word a = read16<X>(source, si);
      alu16_of<cmp_op>(a, read16<X>(target, di));
    } else {
      byte a = read8<X>(source, si);
      alu8_of<cmp_op>(a, read8<X>(target, di));
    }
  } else if constexpr (kind == 5) {
    if constexpr (wide) write16<X>(target, di, r_[ax_index]);
    else write8<X>(target, di, reg8(0));
  } else if constexpr (kind == 6) {
    if constexpr (wide) r_[ax_index] = read16<X>(source, si);
    else set_reg8(0, read8<X>(source, si));
  } else {
    if constexpr (wide) alu16_of<cmp_op>(r_[ax_index], read16<X>(target, di));
    else alu8_of<cmp_op>(reg8(0), read8<X>(target, di));
  }
  if constexpr (kind == 2 || kind == 3 || kind == 6) si = static_cast<word>(si + step);
  if constexpr (kind != 6) di = static_cast<word>(di + step);
}

// MOVS, CMPS, STOS, LODS and SCAS, each built for its own opcode. Once, or
// repeated: with the registers and the round count held in locals, round
// after round until CX runs out or a compare's condition fails. After each
// round but the last, the round limit or an interrupt may cut it: it then
// starts again from its first prefix with the rounds left in CX (an
// interrupt taken now returns to its last prefix alone).
template <CoreForm X, byte Opcode>
I8086_HOT void Cpu::string_instruction(instruction_pointer& ip) {
  constexpr unsigned kind = (Opcode >> 1) & 7;  // 2 MOVS, 3 CMPS, 5 STOS, 6 LODS, 7 SCAS
  constexpr bool wide = Opcode & 1;
  // MOVS 18 (9 and 17 a round repeated), CMPS 22 (9, 22), STOS 11 (9, 10),
  // LODS 12 (9, 13), SCAS 15 (9, 15); the REP prefix's 2 of the 9 are its own.
  constexpr unsigned once_clocks = kind == 2 ? 18 : kind == 3 ? 22 : kind == 5 ? 11 : kind == 6 ? 12 : 15;
  constexpr unsigned round_clocks = kind == 2 ? 17 : kind == 3 ? 22 : kind == 5 ? 10 : kind == 6 ? 13 : 15;
  const word step = static_cast<word>((flags_ & flag::direction) ? (wide ? -2 : -1) : (wide ? 2 : 1));
  const word source = data_segment(), target = s_[es_index];
  word si = register_alone(si_index), di = register_alone(di_index);
  if (!prefixes_.rep) {
    clocks_ += once_clocks;
    if constexpr (X) exact_round();
    string_round<X, Opcode>(source, target, si, di, step);
    r_[si_index] = si;
    r_[di_index] = di;
    return;
  }
  clocks_ += 7;
  word cx = r_[cx_index];
  if (cx == 0) return;
  std::uint64_t rounds = rounds_;
  if constexpr (!X && (kind == 2 || kind == 5)) {
    if (static_cast<std::int16_t>(step) > 0) move_rounds<wide, kind == 2>(source, target, si, di, cx, rounds, round_clocks);
  }
  const bool while_equal = prefixes_.rep == 0xF3;
  for (;;) {
    if constexpr (X) exact_round();
    string_round<X, Opcode>(source, target, si, di, step);
    clocks_ += round_clocks;
    if (--cx == 0) break;
    if constexpr (kind == 3 || kind == 7)
      if (zero() != while_equal) break;
    if (rounds >= round_limit_ || clocks_ >= event_at_) [[unlikely]] {
      const bool budget = rounds >= round_limit_;
      if (budget || clocks_ >= alarm_ || interrupt_takeable()) {
        end_rounds(si, di, cx, rounds);
        // The last prefix is the byte before the opcode, which IP is past;
        // CS is still the instruction's own.
        last_prefix_ip_ = static_cast<word>(ip - 2);
        ip = static_cast<word>(insn_ip_);
        if (budget) {
          cut_ = pending_ = true;
        } else {
          string_cut_ = true;
          ++repetitions_;  // the round it starts again with is this instruction's
        }
        deadline_ = 0;
        return;
      }
    }
    ++rounds;
  }
  end_rounds(si, di, cx, rounds);
}

// Stores the registers a repeated string instruction ran its rounds in. By
// value: a lambda over references to them had each such instruction set
// up its closure (2% of the mixed loop's host instructions).
I8086_HOT void Cpu::end_rounds(word si, word di, word cx, std::uint64_t rounds) {
  r_[si_index] = si;
  r_[di_index] = di;
  r_[cx_index] = cx;
  repetitions_ += rounds - rounds_;
  rounds_ = rounds;
}

// ---- the instruction -----------------------------------------------------

// After an instruction: back to the caller, or, threaded, on to the next
// one. GCC gives each instruction's code its own copy of the dispatch (the
// library is built with a limit on that copying high enough for it), but
// only into a block that leads to it alone: setting `at` here is that
// block, and without it each instruction's test of the deadline led
// straight to one dispatch that all shared.
#define I8086_NEXT                                                      \
  do {                                                                  \
    if constexpr (Threaded) {                                           \
      if (clocks_ < deadline_) [[likely]] {                             \
        at = static_cast<word>(ip);                                     \
        if (!(Until && code_base + at == until)) [[likely]]             \
          goto next_instruction;                                        \
      }                                                                 \
    }                                                                   \
    if constexpr (!X) ip_in_out = ip_local;                             \
    return;                                                             \
  } while (false)

// Dispatched through a table of the addresses of each opcode's code (a
// GNU extension, which GCC and Clang both have).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
template <bool Exact, bool Threaded, bool Until, bool Later>
void Cpu::execute(instruction_pointer& ip_in_out, linear at, linear until) {
  (void)until;
  constexpr CoreForm X{Exact, Threaded};  // the form the helpers are built in
  instruction_pointer ip_local = ip_in_out;
  instruction_pointer& ip = X ? ip_in_out : ip_local;
  // Copies for the opcode's fetch, which the compiler keeps in registers
  // across the calls that an instruction may make: mem_ never changes,
  // and a load of CS sets the deadline to 0, so that no instruction after
  // one runs before the return.
  Cell* const memory = mem_;
  const linear code_base = code_base_;
  // On the fast path CS is F000h at most, so that an opcode is read at IP
  // from CS:0000's host address, with no mask: `at` is then IP, not the
  // linear address.
  Cell* const code_bytes = code_bytes_;
  if constexpr (Threaded) at = static_cast<word>(ip);
  static void* const code_of[256] = {
      &&op_00, &&op_01, &&op_02, &&op_03, &&op_04, &&op_05, &&op_06, &&op_07,
      &&op_08, &&op_09, &&op_0A, &&op_0B, &&op_0C, &&op_0D, &&op_0E, (Later ? &&op_extended : &&op_0F),
      &&op_10, &&op_11, &&op_12, &&op_13, &&op_14, &&op_15, &&op_16, &&op_17,
      &&op_18, &&op_19, &&op_1A, &&op_1B, &&op_1C, &&op_1D, &&op_1E, &&op_1F,
      &&op_20, &&op_21, &&op_22, &&op_23, &&op_24, &&op_25, &&op_26, &&op_27,
      &&op_28, &&op_29, &&op_2A, &&op_2B, &&op_2C, &&op_2D, &&op_2E, &&op_2F,
      &&op_30, &&op_31, &&op_32, &&op_33, &&op_34, &&op_35, &&op_36, &&op_37,
      &&op_38, &&op_39, &&op_3A, &&op_3B, &&op_3C, &&op_3D, &&op_3E, &&op_3F,
      &&op_40, &&op_41, &&op_42, &&op_43, &&op_44, &&op_45, &&op_46, &&op_47,
      &&op_48, &&op_49, &&op_4A, &&op_4B, &&op_4C, &&op_4D, &&op_4E, &&op_4F,
      &&op_50, &&op_51, &&op_52, &&op_53, (Later ? &&op_push_sp_later : &&op_54), &&op_55, &&op_56, &&op_57,
      &&op_58, &&op_59, &&op_5A, &&op_5B, &&op_5C, &&op_5D, &&op_5E, &&op_5F,
      (Later ? &&op_pusha : &&op_60), (Later ? &&op_popa : &&op_61), (Later ? &&op_bound : &&op_62), (Later ? &&op_undefined : &&op_63), (Later ? &&op_undefined : &&op_64), (Later ? &&op_undefined : &&op_65), (Later ? &&op_undefined : &&op_66), (Later ? &&op_undefined : &&op_67),
      (Later ? &&op_push_word : &&op_68), (Later ? &&op_imul_word : &&op_69), (Later ? &&op_push_byte : &&op_6A), (Later ? &&op_imul_byte : &&op_6B), (Later ? &&op_ins_outs : &&op_6C), (Later ? &&op_ins_outs : &&op_6D), (Later ? &&op_ins_outs : &&op_6E), (Later ? &&op_ins_outs : &&op_6F),
      &&op_70, &&op_71, &&op_72, &&op_73, &&op_74, &&op_75, &&op_76, &&op_77,
      &&op_78, &&op_79, &&op_7A, &&op_7B, &&op_7C, &&op_7D, &&op_7E, &&op_7F,
      &&op_80, &&op_81, &&op_82, &&op_83, &&op_84, &&op_85, &&op_86, &&op_87,
      &&op_88, &&op_89, &&op_8A, &&op_8B, &&op_8C, &&op_8D, &&op_8E, &&op_8F,
      &&op_90, &&op_91, &&op_92, &&op_93, &&op_94, &&op_95, &&op_96, &&op_97,
      &&op_98, &&op_99, &&op_9A, &&op_9B, &&op_9C, &&op_9D, &&op_9E, &&op_9F,
      &&op_A0, &&op_A1, &&op_A2, &&op_A3, &&op_A4, &&op_A5, &&op_A6, &&op_A7,
      &&op_A8, &&op_A9, &&op_AA, &&op_AB, &&op_AC, &&op_AD, &&op_AE, &&op_AF,
      &&op_B0, &&op_B1, &&op_B2, &&op_B3, &&op_B4, &&op_B5, &&op_B6, &&op_B7,
      &&op_B8, &&op_B9, &&op_BA, &&op_BB, &&op_BC, &&op_BD, &&op_BE, &&op_BF,
      (Later ? &&op_shift_by : &&op_C0), (Later ? &&op_shift_by : &&op_C1), &&op_C2, &&op_C3, &&op_C4, &&op_C5, &&op_C6, &&op_C7,
      (Later ? &&op_enter : &&op_C8), (Later ? &&op_leave : &&op_C9), &&op_CA, &&op_CB, &&op_CC, &&op_CD, &&op_CE, &&op_CF,
      &&op_D0, &&op_D1, &&op_D2, &&op_D3, &&op_D4, &&op_D5, &&op_D6, &&op_D7,
      &&op_D8, &&op_D9, &&op_DA, &&op_DB, &&op_DC, &&op_DD, &&op_DE, &&op_DF,
      &&op_E0, &&op_E1, &&op_E2, &&op_E3, &&op_E4, &&op_E5, &&op_E6, &&op_E7,
      &&op_E8, &&op_E9, &&op_EA, &&op_EB, &&op_EC, &&op_ED, &&op_EE, &&op_EF,
      &&op_F0, &&op_F1, &&op_F2, &&op_F3, &&op_F4, &&op_F5, &&op_F6, &&op_F7,
      &&op_F8, &&op_F9, &&op_FA, &&op_FB, &&op_FC, &&op_FD, &&op_FE, &&op_FF};
  byte op;
next_instruction: __attribute__((unused));
  insn_ip_ = ip;
  prefixes_ = Prefixes{};
  ++rounds_;
  if constexpr (X) {
    op = exact_fetch();
  } else {
    op = static_cast<byte>(Threaded ? code_bytes[at] : memory[at]);
    ++ip;
  }
  goto *code_of[op];
next_byte:
  op = fetch8<X>(ip);
  goto *code_of[op];
  {
    op_26: op_2E: op_36: op_3E:
      prefixes_.segment = (op >> 3) & 3;
      clocks_ += 2;
      if constexpr (X) exact_prefix();
      goto next_byte;
    op_F2: op_F3:
      prefixes_.rep = op;
      clocks_ += 2;
      if constexpr (X) exact_prefix();
      goto next_byte;
    op_F0: op_F1:  // LOCK, and its alias F1h, change nothing here
      clocks_ += 2;
      if constexpr (X) exact_prefix();
      goto next_byte;

    // ADD, OR, ADC, SBB, AND, SUB, XOR, CMP in their six forms each.
    op_00: alu_form<X, 0, 0>(ip); I8086_NEXT;
    op_01: alu_form<X, 0, 1>(ip); I8086_NEXT;
    op_02: alu_form<X, 0, 2>(ip); I8086_NEXT;
    op_03: alu_form<X, 0, 3>(ip); I8086_NEXT;
    op_04: alu_form<X, 0, 4>(ip); I8086_NEXT;
    op_05: alu_form<X, 0, 5>(ip); I8086_NEXT;
    op_08: alu_form<X, 1, 0>(ip); I8086_NEXT;
    op_09: alu_form<X, 1, 1>(ip); I8086_NEXT;
    op_0A: alu_form<X, 1, 2>(ip); I8086_NEXT;
    op_0B: alu_form<X, 1, 3>(ip); I8086_NEXT;
    op_0C: alu_form<X, 1, 4>(ip); I8086_NEXT;
    op_0D: alu_form<X, 1, 5>(ip); I8086_NEXT;
    op_10: alu_form<X, 2, 0>(ip); I8086_NEXT;
    op_11: alu_form<X, 2, 1>(ip); I8086_NEXT;
    op_12: alu_form<X, 2, 2>(ip); I8086_NEXT;
    op_13: alu_form<X, 2, 3>(ip); I8086_NEXT;
    op_14: alu_form<X, 2, 4>(ip); I8086_NEXT;
    op_15: alu_form<X, 2, 5>(ip); I8086_NEXT;
    op_18: alu_form<X, 3, 0>(ip); I8086_NEXT;
    op_19: alu_form<X, 3, 1>(ip); I8086_NEXT;
    op_1A: alu_form<X, 3, 2>(ip); I8086_NEXT;
    op_1B: alu_form<X, 3, 3>(ip); I8086_NEXT;
    op_1C: alu_form<X, 3, 4>(ip); I8086_NEXT;
    op_1D: alu_form<X, 3, 5>(ip); I8086_NEXT;
    op_20: alu_form<X, 4, 0>(ip); I8086_NEXT;
    op_21: alu_form<X, 4, 1>(ip); I8086_NEXT;
    op_22: alu_form<X, 4, 2>(ip); I8086_NEXT;
    op_23: alu_form<X, 4, 3>(ip); I8086_NEXT;
    op_24: alu_form<X, 4, 4>(ip); I8086_NEXT;
    op_25: alu_form<X, 4, 5>(ip); I8086_NEXT;
    op_28: alu_form<X, 5, 0>(ip); I8086_NEXT;
    op_29: alu_form<X, 5, 1>(ip); I8086_NEXT;
    op_2A: alu_form<X, 5, 2>(ip); I8086_NEXT;
    op_2B: alu_form<X, 5, 3>(ip); I8086_NEXT;
    op_2C: alu_form<X, 5, 4>(ip); I8086_NEXT;
    op_2D: alu_form<X, 5, 5>(ip); I8086_NEXT;
    op_30: alu_form<X, 6, 0>(ip); I8086_NEXT;
    op_31: alu_form<X, 6, 1>(ip); I8086_NEXT;
    op_32: alu_form<X, 6, 2>(ip); I8086_NEXT;
    op_33: alu_form<X, 6, 3>(ip); I8086_NEXT;
    op_34: alu_form<X, 6, 4>(ip); I8086_NEXT;
    op_35: alu_form<X, 6, 5>(ip); I8086_NEXT;
    op_38: alu_form<X, 7, 0>(ip); I8086_NEXT;
    op_39: alu_form<X, 7, 1>(ip); I8086_NEXT;
    op_3A: alu_form<X, 7, 2>(ip); I8086_NEXT;
    op_3B: alu_form<X, 7, 3>(ip); I8086_NEXT;
    op_3C: alu_form<X, 7, 4>(ip); I8086_NEXT;
    op_3D: alu_form<X, 7, 5>(ip); I8086_NEXT;

    // PUSH and POP of the segment registers; POP CS (0Fh) is the 8086's own.
    op_06: op_0E: op_16: op_1E:
      clocks_ += 10;
      push<X>(s_[(op >> 3) & 3]);
      I8086_NEXT;
    op_07: op_0F: op_17: op_1F:
      clocks_ += 8;
      set_segment((op >> 3) & 3, pop<X>());
      shield_next(shield_trap | shield_interrupt);
      I8086_NEXT;

    op_27: op_2F: {  // DAA, DAS
      byte al = reg8(0);
      bool cf = carry(), af = arith() & flag::adjust;
      bool das = op == 0x2F;
      clocks_ += 4;
      byte result = al;
      bool new_af = false, new_cf = false;
      if ((al & 0x0F) > 9 || af) {
        result = static_cast<byte>(das ? result - 6 : result + 6);
        new_af = true;
        // The 286, as documented: the carry or borrow out of AL sets CF.
        if (processor_ == Processor::i80286 && (das ? al < 6 : al > 0xF9)) new_cf = true;
      }
      // The 8086 looks past 9Fh when AF is set; the 286, as documented, past 99h.
      const byte highest = af && processor_ != Processor::i80286 ? 0x9F : 0x99;
      if (al > highest || cf) {
        result = static_cast<byte>(das ? result - 0x60 : result + 0x60);
        new_cf = true;
      }
      set_reg8(0, result);
      word of = das ? (((al ^ result) & al & 0x80) ? flag::overflow : 0)
                    : (((al ^ result) & result & 0x80) ? flag::overflow : 0);
      set_flags_masked(flag::arithmetic, static_cast<word>(szp8(result) | (new_af ? flag::adjust : 0) |
                                                           (new_cf ? flag::carry : 0) | of));
      I8086_NEXT;
    }
    op_37: op_3F: {  // AAA, AAS
      byte al = reg8(0);
      bool aas = op == 0x3F;
      bool adjust = (al & 0x0F) > 9 || (arith() & flag::adjust);
      // The manual's 8 when it adjusts; the chip takes one more when not.
      clocks_ += adjust ? 8 : 9;
      byte result = al;
      if (adjust && processor_ == Processor::i80286) {
        // The 286 adjusts AX as one word: AL's carry or borrow reaches AH.
        r_[ax_index] = static_cast<word>(aas ? r_[ax_index] - 0x106 : r_[ax_index] + 0x106);
        result = reg8(0);
      } else if (adjust) {
        result = static_cast<byte>(aas ? al - 6 : al + 6);
        set_reg8(4, static_cast<byte>(aas ? reg8(4) - 1 : reg8(4) + 1));
      }
      set_reg8(0, static_cast<byte>(result & 0x0F));
      word of = aas ? (((al ^ result) & al & 0x80) ? flag::overflow : 0)
                    : (((al ^ result) & result & 0x80) ? flag::overflow : 0);
      set_flags_masked(flag::arithmetic, static_cast<word>(szp8(result) | (adjust ? flag::adjust | flag::carry : 0) | of));
      I8086_NEXT;
    }

    op_40: op_41: op_42: op_43: op_44: op_45: op_46: op_47:
      clocks_ += 2;
      r_[op & 7] = inc_dec16(r_[op & 7], false);
      I8086_NEXT;
    op_48: op_49: op_4A: op_4B: op_4C: op_4D: op_4E: op_4F:
      clocks_ += 2;
      r_[op & 7] = inc_dec16(r_[op & 7], true);
      I8086_NEXT;
    op_50: op_51: op_52: op_53: op_54: op_55: op_56: op_57:
      // SP goes down first: PUSH SP pushes the new SP. The manual gives 11
      // clocks; the chip takes the 10 of PUSH of a segment register.
      clocks_ += 10;
      r_[sp_index] = static_cast<word>(r_[sp_index] - 2);
      write16<X>(s_[ss_index], r_[sp_index], r_[op & 7]);
      I8086_NEXT;
    op_58: op_59: op_5A: op_5B: op_5C: op_5D: op_5E: op_5F:
      clocks_ += 8;
      r_[op & 7] = pop<X>();
      I8086_NEXT;

    // The conditional jumps; 60h-6Fh are their aliases on the 8086.
    op_60: op_70: jump_if<X, 0x0>(ip); I8086_NEXT;
    op_61: op_71: jump_if<X, 0x1>(ip); I8086_NEXT;
    op_62: op_72: jump_if<X, 0x2>(ip); I8086_NEXT;
    op_63: op_73: jump_if<X, 0x3>(ip); I8086_NEXT;
    op_64: op_74: jump_if<X, 0x4>(ip); I8086_NEXT;
    op_65: op_75: jump_if<X, 0x5>(ip); I8086_NEXT;
    op_66: op_76: jump_if<X, 0x6>(ip); I8086_NEXT;
    op_67: op_77: jump_if<X, 0x7>(ip); I8086_NEXT;
    op_68: op_78: jump_if<X, 0x8>(ip); I8086_NEXT;
    op_69: op_79: jump_if<X, 0x9>(ip); I8086_NEXT;
    op_6A: op_7A: jump_if<X, 0xA>(ip); I8086_NEXT;
    op_6B: op_7B: jump_if<X, 0xB>(ip); I8086_NEXT;
    op_6C: op_7C: jump_if<X, 0xC>(ip); I8086_NEXT;
    op_6D: op_7D: jump_if<X, 0xD>(ip); I8086_NEXT;
    op_6E: op_7E: jump_if<X, 0xE>(ip); I8086_NEXT;
    op_6F: op_7F: jump_if<X, 0xF>(ip); I8086_NEXT;

    // ALU with an immediate; 82h is an alias of 80h, 83h sign-extends a byte.
    op_80: op_82: decode_modrm<X>(ip); immediate_group<X, 0x80>(ip); I8086_NEXT;
    op_81: decode_modrm<X>(ip); immediate_group<X, 0x81>(ip); I8086_NEXT;
    op_83: decode_modrm<X>(ip); immediate_group<X, 0x83>(ip); I8086_NEXT;
    op_84: decode_modrm<X>(ip); charge(3, 9); alu8_of<and_op>(rm8<X>(), reg8(reg())); I8086_NEXT;
    op_85: decode_modrm<X>(ip); charge(3, 9); alu16_of<and_op>(rm16<X>(), r_[reg()]); I8086_NEXT;
    op_86: {
      decode_modrm<X>(ip);
      charge(4, 17);
      byte a = rm8<X>();
      set_rm8<X>(reg8(reg()));
      set_reg8(reg(), a);
      I8086_NEXT;
    }
    op_87: {
      decode_modrm<X>(ip);
      charge(4, 17);
      word a = rm16<X>();
      set_rm16<X>(r_[reg()]);
      r_[reg()] = a;
      I8086_NEXT;
    }
    op_88: decode_modrm<X>(ip); charge(2, 9); set_rm8<X>(reg8(reg())); I8086_NEXT;
    op_89:
      if (byte m = register_pair<X>(ip)) {
        clocks_ += 2;
        r_[m & 7] = r_[(m >> 3) & 7];
        I8086_NEXT;
      }
      charge(2, 9);
      set_rm16<X>(r_[reg()]);
      I8086_NEXT;
    op_8A: decode_modrm<X>(ip); charge(2, 8); set_reg8(reg(), rm8<X>()); I8086_NEXT;
    op_8B:
      if (byte m = register_pair<X>(ip)) {
        clocks_ += 2;
        r_[(m >> 3) & 7] = r_[m & 7];
        I8086_NEXT;
      }
      charge(2, 8);
      r_[reg()] = rm16<X>();
      I8086_NEXT;
    // MOV to and from a segment register: the 8086 reads two bits of reg.
    op_8C:
      decode_modrm<X>(ip);
      if (reg() > 3 && processor_ != Processor::i8086) [[unlikely]] {  // no segment register there: exception 6
        with_ip_member(ip, [&] { invalid_opcode<X>(); });
        I8086_NEXT;
      }
      charge(2, 8);
      set_rm16<X>(s_[reg() & 3]);
      I8086_NEXT;
    op_8E:
      decode_modrm<X>(ip);
      if (((reg() & 3) == cs_index || reg() > 3) && processor_ != Processor::i8086) [[unlikely]] {  // MOV CS, or no segment register: exception 6
        with_ip_member(ip, [&] { invalid_opcode<X>(); });
        I8086_NEXT;
      }
      charge(2, 8);
      set_segment(reg() & 3, rm16<X>());
      shield_next(shield_trap | shield_interrupt);
      I8086_NEXT;
    op_8D:  // LEA; the register form gives the last address computed (exception 6 from the 80186 on)
      decode_modrm<X>(ip);
      if (mod() == 3 && processor_ != Processor::i8086) [[unlikely]] {
        with_ip_member(ip, [&] { invalid_opcode<X>(); });
        I8086_NEXT;
      }
      clocks_ += 2;
      r_[reg()] = ea_off_;
      I8086_NEXT;
    op_8F: {  // POP r/m, whatever reg holds
      decode_modrm<X>(ip);
      charge(11, 17);
      word v = pop<X>();
      set_rm16<X>(v);
      I8086_NEXT;
    }

    op_90: clocks_ += 3; I8086_NEXT;
    op_91: op_92: op_93: op_94: op_95: op_96: op_97: {
      clocks_ += 3;
      word t = r_[op & 7];
      r_[op & 7] = r_[ax_index];
      r_[ax_index] = t;
      I8086_NEXT;
    }
    op_98: clocks_ += 2; r_[ax_index] = static_cast<word>(static_cast<std::int8_t>(reg8(0))); I8086_NEXT;
    op_99:  // CWD: a clock more to fill DX with ones, as the chip takes
      clocks_ += (r_[ax_index] & 0x8000) ? 6 : 5;
      r_[dx_index] = (r_[ax_index] & 0x8000) ? 0xFFFF : 0;
      I8086_NEXT;
    op_9A: {
      clocks_ += 28;
      word off = fetch16<X>(ip);
      word seg = fetch16<X>(ip);
      word back = ip;
      push<X>(s_[cs_index]);
      far_jump<X>(ip, seg, off);
      push<X>(back);
      I8086_NEXT;
    }
    op_9B: clocks_ += 3; I8086_NEXT;  // WAIT: no coprocessor keeps the CPU waiting
    op_9C: clocks_ += 10; push<X>(flags()); I8086_NEXT;
    op_9D:
      clocks_ += 8;
      set_flags(pop<X>());
      I8086_NEXT;
    op_9E: clocks_ += 4; set_flags_masked(flag::carry | flag::parity | flag::adjust | flag::zero | flag::sign, reg8(4)); I8086_NEXT;
    op_9F: clocks_ += 2; set_reg8(4, static_cast<byte>(flags())); I8086_NEXT;

    op_A0: clocks_ += 10; set_reg8(0, read8<X>(data_segment(), fetch16<X>(ip))); I8086_NEXT;
    op_A1: clocks_ += 10; r_[ax_index] = read16<X>(data_segment(), fetch16<X>(ip)); I8086_NEXT;
    op_A2: clocks_ += 11; write8<X>(data_segment(), fetch16<X>(ip), reg8(0)); I8086_NEXT;
    op_A3: clocks_ += 11; write16<X>(data_segment(), fetch16<X>(ip), r_[ax_index]); I8086_NEXT;
    op_A4: string_instruction<X, 0xA4>(ip); I8086_NEXT;
    op_A5:
      if constexpr (Later) begin_word_string();
      string_instruction<X, 0xA5>(ip);
      if constexpr (Later) end_word_string<X>(ip);
      I8086_NEXT;
    op_A6: string_instruction<X, 0xA6>(ip); I8086_NEXT;
    op_A7:
      if constexpr (Later) begin_word_string();
      string_instruction<X, 0xA7>(ip);
      if constexpr (Later) end_word_string<X>(ip);
      I8086_NEXT;
    op_AA: string_instruction<X, 0xAA>(ip); I8086_NEXT;
    op_AB:
      if constexpr (Later) begin_word_string();
      string_instruction<X, 0xAB>(ip);
      if constexpr (Later) end_word_string<X>(ip);
      I8086_NEXT;
    op_AC: string_instruction<X, 0xAC>(ip); I8086_NEXT;
    op_AD:
      if constexpr (Later) begin_word_string();
      string_instruction<X, 0xAD>(ip);
      if constexpr (Later) end_word_string<X>(ip);
      I8086_NEXT;
    op_AE: string_instruction<X, 0xAE>(ip); I8086_NEXT;
    op_AF:
      if constexpr (Later) begin_word_string();
      string_instruction<X, 0xAF>(ip);
      if constexpr (Later) end_word_string<X>(ip);
      I8086_NEXT;
    op_A8: clocks_ += 4; alu8_of<and_op>(reg8(0), fetch8<X>(ip)); I8086_NEXT;
    op_A9: clocks_ += 4; alu16_of<and_op>(r_[ax_index], fetch16<X>(ip)); I8086_NEXT;

    op_B0: op_B1: op_B2: op_B3: op_B4: op_B5: op_B6: op_B7:
      clocks_ += 4;
      set_reg8(op & 7, fetch8<X>(ip));
      I8086_NEXT;
    op_B8: op_B9: op_BA: op_BB: op_BC: op_BD: op_BE: op_BF:
      clocks_ += 4;
      r_[op & 7] = fetch16<X>(ip);
      I8086_NEXT;

    // RET and RETF with and without an immediate; C0h, C1h, C8h, C9h are
    // their aliases on the 8086.
    op_C0: op_C2: {
      clocks_ += 21;
      word n = fetch16<X>(ip);
      near_jump<X>(ip, pop<X>());
      r_[sp_index] = static_cast<word>(r_[sp_index] + n);
      I8086_NEXT;
    }
    op_C1: op_C3: clocks_ += 16; near_jump<X>(ip, pop<X>()); I8086_NEXT;
    op_C8: op_CA: {
      clocks_ += 28;
      word n = fetch16<X>(ip);
      word off = pop<X>();
      word seg = pop<X>();
      far_jump<X>(ip, seg, off);
      r_[sp_index] = static_cast<word>(r_[sp_index] + n);
      I8086_NEXT;
    }
    op_C9: op_CB: {
      clocks_ += 26;
      word off = pop<X>();
      word seg = pop<X>();
      far_jump<X>(ip, seg, off);
      I8086_NEXT;
    }
    op_C4: op_C5: {  // LES, LDS; the register forms are exception 6 from the 80186 on
      decode_modrm<X>(ip);
      if (mod() == 3 && processor_ != Processor::i8086) [[unlikely]] {
        with_ip_member(ip, [&] { invalid_opcode<X>(); });
        I8086_NEXT;
      }
      clocks_ += 16;
      word seg = mod() == 3 ? data_segment() : ea_seg_;
      word off = ea_off_;
      r_[reg()] = read16<X>(seg, off);
      s_[op == 0xC4 ? es_index : ds_index] = read16<X>(seg, static_cast<word>(off + 2));
      I8086_NEXT;
    }
    op_C6: decode_modrm<X>(ip); charge(4, 10); set_rm8<X>(fetch8<X>(ip)); I8086_NEXT;  // reg is not looked at
    op_C7: decode_modrm<X>(ip); charge(4, 10); set_rm16<X>(fetch16<X>(ip)); I8086_NEXT;
    op_CC:
      clocks_ += 52;
      if constexpr (X) exact_interrupt_after_opcode(11);
      with_ip_member(ip, [&] { take_interrupt<X>(vector::breakpoint); });
      I8086_NEXT;
    op_CD: {
      clocks_ += 51;
      byte number = fetch8<X>(ip);
      if constexpr (X) exact_interrupt_after_opcode(11);
      with_ip_member(ip, [&] { take_interrupt<X>(number); });
      I8086_NEXT;
    }
    op_CE:
      clocks_ += 4;
      if (overflow()) {
        clocks_ += 49;
        if constexpr (X) exact_interrupt_after_opcode(12);
        with_ip_member(ip, [&] { take_interrupt<X>(vector::overflow); });
      }
      I8086_NEXT;
    op_CF: clocks_ += 32; with_ip_member(ip, [&] { interrupt_return<X>(); }); I8086_NEXT;

    op_D0: op_D1: op_D2: op_D3: {
      decode_modrm<X>(ip);
      bool wide = op & 1;
      unsigned count = (op & 2) ? (reg8(1) & count_mask_) : 1;
      if (op & 2) {
        charge(8, 20);
        clocks_ += 4 * count;
      } else {
        charge(2, 15);
      }
      if (wide) {
        word v = rm16<X>();
        set_rm16<X>(shift(reg(), v, count, true));
      } else {
        byte v = rm8<X>();
        set_rm8<X>(static_cast<byte>(shift(reg(), v, count, false)));
      }
      I8086_NEXT;
    }
    op_D4: {  // AAM
      byte base = fetch8<X>(ip);
      if (base == 0) {
        // The 8086 leaves the flags of a zero result before it faults, 58
        // clocks in all.
        set_flags_masked(flag::arithmetic, szp8(0));
        clocks_ += 58;
        if constexpr (X) exact_interrupt_before_end(41);
        if (processor_ != Processor::i8086) ip = insn_ip_;
        with_ip_member(ip, [&] { take_interrupt<X>(vector::divide_error); });
        I8086_NEXT;
      }
      // The divide loop's clocks, as DIV's, after 77 of its own (the manual
      // gives 83 throughout).
      clocks_ += 77 + divide_steps<8>(0, reg8(0), base).loop_clocks();
      byte al = reg8(0);
      byte result = static_cast<byte>(al % base);
      set_reg8(4, static_cast<byte>(al / base));
      set_reg8(0, result);
      set_flags_masked(flag::arithmetic, szp8(result));
      I8086_NEXT;
    }
    op_D5: {  // AAD: AH * base + AL, with the flags of that addition
      byte base = fetch8<X>(ip);
      // The multiply loop's: a clock for each of the base's bits set, after
      // 59 (the manual gives 60 throughout).
      clocks_ += 59 + static_cast<unsigned>(std::popcount(base));
      byte product = static_cast<byte>(reg8(4) * base);
      byte result = alu8_of<add_op>(reg8(0), product);
      r_[ax_index] = result;
      I8086_NEXT;
    }
    op_D6:  // SALC: a clock more to set AL
      clocks_ += carry() ? 4 : 3;
      set_reg8(0, carry() ? 0xFF : 0x00);
      I8086_NEXT;
    op_D7: clocks_ += 11; set_reg8(0, read8<X>(data_segment(), static_cast<word>(r_[bx_index] + reg8(0)))); I8086_NEXT;
    // ESC: the address is computed for a coprocessor, and none answers.
    op_D8: op_D9: op_DA: op_DB: op_DC: op_DD: op_DE: op_DF:
      decode_modrm<X>(ip);
      charge(2, 8);
      // ESC reads its memory operand's word for the coprocessor, which none
      // takes here: a bus cycle, nothing more.
      if constexpr (X) {
        if (mod() != 3) bus_access(BusStatus::memory_read, ea_seg_, ea_off_, true, 0);
      }
      I8086_NEXT;

    op_E0: op_E1: op_E2: {  // LOOPNE, LOOPE, LOOP
      auto d = static_cast<std::int8_t>(fetch8<X>(ip));
      word cx = --r_[cx_index];
      bool zf = zero();
      bool go = cx != 0 && (op == 0xE2 || (op == 0xE1 ? zf : !zf));
      // LOOPNE and LOOPE 18 or 6 (the manual gives LOOPNE 19 or 5, the
      // chip takes LOOPE's), LOOP 17 or 5.
      clocks_ += go ? (op == 0xE2 ? 17 : 18) : (op == 0xE2 ? 5 : 6);
      if (go) near_jump<X>(ip, static_cast<word>(ip + d));
      I8086_NEXT;
    }
    op_E3: {
      auto d = static_cast<std::int8_t>(fetch8<X>(ip));
      clocks_ += r_[cx_index] == 0 ? 18 : 6;
      if (r_[cx_index] == 0) near_jump<X>(ip, static_cast<word>(ip + d));
      I8086_NEXT;
    }
    op_E4: clocks_ += 10; set_reg8(0, in8<X>(fetch8<X>(ip))); I8086_NEXT;
    op_E5: {
      word port = fetch8<X>(ip);
      clocks_ += 10 + (port & 1) * 4;  // a word at an odd port takes two bus cycles
      r_[ax_index] = in16<X>(port);
      I8086_NEXT;
    }
    op_E6: clocks_ += 11; out8<X>(fetch8<X>(ip), reg8(0)); I8086_NEXT;
    op_E7: {
      word port = fetch8<X>(ip);
      clocks_ += 11 + (port & 1) * 4;
      out16<X>(port, r_[ax_index]);
      I8086_NEXT;
    }
    op_E8: {
      clocks_ += 19;
      // The jump, then the push of the return address: the chip's order of
      // bus cycles, which flushes the queue before the write.
      word d = fetch16<X>(ip);
      word back = ip;
      near_jump<X>(ip, static_cast<word>(ip + d));
      push<X>(back);
      I8086_NEXT;
    }
    op_E9: {
      clocks_ += 15;
      word d = fetch16<X>(ip);
      near_jump<X>(ip, static_cast<word>(ip + d));
      I8086_NEXT;
    }
    op_EA: {
      clocks_ += 15;
      word off = fetch16<X>(ip);
      word seg = fetch16<X>(ip);
      far_jump<X>(ip, seg, off);
      I8086_NEXT;
    }
    op_EB: {
      clocks_ += 15;
      auto d = static_cast<std::int8_t>(fetch8<X>(ip));
      near_jump<X>(ip, static_cast<word>(ip + d));
      I8086_NEXT;
    }
    op_EC: clocks_ += 8; set_reg8(0, in8<X>(r_[dx_index])); I8086_NEXT;
    op_ED: {
      clocks_ += 8 + (r_[dx_index] & 1) * 4;
      r_[ax_index] = in16<X>(r_[dx_index]);
      I8086_NEXT;
    }
    op_EE: clocks_ += 8; out8<X>(r_[dx_index], reg8(0)); I8086_NEXT;
    op_EF:
      clocks_ += 8 + (r_[dx_index] & 1) * 4;
      out16<X>(r_[dx_index], r_[ax_index]);
      I8086_NEXT;

    op_F4: clocks_ += 2; halt(); I8086_NEXT;
    op_F5: clocks_ += 2; set_arith(arith() ^ flag::carry); I8086_NEXT;
    op_F6: decode_modrm<X>(ip); with_ip_member(ip, [&] { group3<X>(false); }); I8086_NEXT;
    op_F7: decode_modrm<X>(ip); with_ip_member(ip, [&] { group3<X>(true); }); I8086_NEXT;
    op_F8: clocks_ += 2; set_arith(arith() & static_cast<word>(~flag::carry)); I8086_NEXT;
    op_F9: clocks_ += 2; set_arith(arith() | flag::carry); I8086_NEXT;
    op_FA: clocks_ += 2; flags_ &= static_cast<word>(~flag::interrupt); I8086_NEXT;
    op_FB:
      // Interrupts wait for the end of the instruction after STI.
      clocks_ += 2;
      flags_ |= flag::interrupt;
      shield_next(shield_interrupt);
      I8086_NEXT;
    op_FC: clocks_ += 2; flags_ &= static_cast<word>(~flag::direction); I8086_NEXT;
    op_FD: clocks_ += 2; flags_ |= flag::direction; I8086_NEXT;
    op_FE: decode_modrm<X>(ip); with_ip_member(ip, [&] { group5<X>(reg() < 2 ? false : true); }); I8086_NEXT;
    op_FF: decode_modrm<X>(ip); with_ip_member(ip, [&] { group5<X>(true); }); I8086_NEXT;

    // ---- the 80186's and 80286's own (their tables alone lead here) ----
    // Clocks as the 80286's reference gives them.
    op_pusha: {  // the SP from before, with the rest
      clocks_ += 17;
      word sp = r_[sp_index];
      for (int i : {ax_index, cx_index, dx_index, bx_index}) push<X>(r_[i]);
      push<X>(sp);
      for (int i : {bp_index, si_index, di_index}) push<X>(r_[i]);
      I8086_NEXT;
    }
    op_popa: {  // SP's own word is passed over
      clocks_ += 19;
      for (int i : {di_index, si_index, bp_index}) r_[i] = pop<X>();
      r_[sp_index] = static_cast<word>(r_[sp_index] + 2);
      for (int i : {bx_index, dx_index, cx_index, ax_index}) r_[i] = pop<X>();
      I8086_NEXT;
    }
    op_bound: {  // exception 5 when the register lies outside the two words' signed bounds
      decode_modrm<X>(ip);
      if (mod() == 3) {
        with_ip_member(ip, [&] { invalid_opcode<X>(); });
        I8086_NEXT;
      }
      clocks_ += 13;
      auto value = static_cast<std::int16_t>(r_[reg()]);
      auto lower = static_cast<std::int16_t>(read16<X>(ea_seg_, ea_off_));
      auto upper = static_cast<std::int16_t>(read16<X>(ea_seg_, static_cast<word>(ea_off_ + 2)));
      if (value < lower || value > upper) {
        ip = insn_ip_;
        with_ip_member(ip, [&] { take_interrupt<X>(vector::bound_range); });
      }
      I8086_NEXT;
    }
    op_undefined:
      with_ip_member(ip, [&] { invalid_opcode<X>(); });
      I8086_NEXT;
    op_push_word: clocks_ += 3; push<X>(fetch16<X>(ip)); I8086_NEXT;
    op_push_byte: clocks_ += 3; push<X>(static_cast<word>(static_cast<std::int8_t>(fetch8<X>(ip)))); I8086_NEXT;
    op_imul_word: op_imul_byte: {  // reg = r/m times an immediate: CF and OF when it does not fit a word
      decode_modrm<X>(ip);
      charge(21, 24);
      auto a = static_cast<std::int16_t>(rm16<X>());
      auto b = op == 0x69 ? static_cast<std::int16_t>(fetch16<X>(ip)) : static_cast<std::int16_t>(static_cast<std::int8_t>(fetch8<X>(ip)));
      std::int32_t product = std::int32_t{a} * b;
      auto low = static_cast<word>(product);
      r_[reg()] = low;
      const bool fits = product == static_cast<std::int16_t>(low);
      set_flags_masked(flag::arithmetic, static_cast<word>(szp16(low) | (fits ? 0 : flag::carry | flag::overflow)));
      I8086_NEXT;
    }
    op_ins_outs:
      begin_word_string();
      with_ip_member(ip, [&] { string_in_out<X>(op); });
      end_word_string<X>(ip);
      I8086_NEXT;
    op_shift_by: {  // C0h, C1h: a rotate or shift by an immediate count
      decode_modrm<X>(ip);
      bool wide = op & 1;
      charge(5, 8);
      if (wide) {
        word v = rm16<X>();
        unsigned count = fetch8<X>(ip) & count_mask_;
        clocks_ += count;
        set_rm16<X>(shift(reg(), v, count, true));
      } else {
        byte v = rm8<X>();
        unsigned count = fetch8<X>(ip) & count_mask_;
        clocks_ += count;
        set_rm8<X>(static_cast<byte>(shift(reg(), v, count, false)));
      }
      I8086_NEXT;
    }
    op_enter: enter<X>(ip); I8086_NEXT;
    op_leave: {  // SP set once BP's word is read: a 286's fault on it leaves SP as it was
      clocks_ += 5;
      word frame = r_[bp_index];
      r_[bp_index] = read16<X>(s_[ss_index], frame);
      r_[sp_index] = static_cast<word>(frame + 2);
      I8086_NEXT;
    }
    op_extended:  // the 286's 0Fh forms; on the 80186, exception 6
      if (processor_ == Processor::i80286) {
        with_ip_member(ip, [&] { extended_0f<X>(ip_); });
      } else {
        with_ip_member(ip, [&] { invalid_opcode<X>(); });
      }
      I8086_NEXT;
    op_push_sp_later: {  // the 286 pushes SP as it was before the push; the 80186 as the 8086
      clocks_ += processor_ == Processor::i80286 ? 3 : 10;
      word sp = r_[sp_index];
      r_[sp_index] = static_cast<word>(sp - 2);
      write16<X>(s_[ss_index], r_[sp_index], processor_ == Processor::i80286 ? sp : r_[sp_index]);
      I8086_NEXT;
    }
  }
}
#pragma GCC diagnostic pop
#undef I8086_NEXT

void Cpu::begin_word_string() {
  in_string_ = true;
  flags_before_ = flags();
}

template <CoreForm X>
void Cpu::end_word_string(instruction_pointer& ip) {
  in_string_ = false;
  if (!string_overrun_) [[likely]] return;
  string_overrun_ = false;
  set_flags(flags_before_);  // a compare's flags are not left
  ip = insn_ip_;
  with_ip_member(ip, [&] { take_interrupt<X>(vector::general_protection); });
}

template <CoreForm X>
void Cpu::invalid_opcode() {
  ip_ = insn_ip_;
  take_interrupt<X>(vector::invalid_opcode);
}

// ENTER size, level: BP pushed, the frame pointers of the enclosing levels
// (level - 1 of them, from the old BP down) and the new frame's pushed,
// BP the new frame, and size bytes more below it. The level is taken
// modulo 32, as the 80286 takes it.
template <CoreForm X>
void Cpu::enter(instruction_pointer& ip) {
  word size = fetch16<X>(ip);
  unsigned level = fetch8<X>(ip) & 0x1F;
  clocks_ += level == 0 ? 11 : level == 1 ? 15 : 12 + 4 * (level - 1);
  push<X>(r_[bp_index]);
  word frame = r_[sp_index];
  if (level > 0) {
    word bp = r_[bp_index];
    for (unsigned i = 1; i < level; ++i) {
      bp = static_cast<word>(bp - 2);
      push<X>(read16<X>(s_[ss_index], bp));
    }
    push<X>(frame);
  }
  r_[bp_index] = frame;
  r_[sp_index] = static_cast<word>(r_[sp_index] - size);
}

// INS (6Ch, 6Dh) into ES:DI from port DX, OUTS (6Eh, 6Fh) from DS:SI (or
// the override's segment) to it; with REP, CX times.
template <CoreForm X>
void Cpu::string_in_out(byte opcode) {
  const bool wide = opcode & 1, input = opcode < 0x6E;
  const int step = (flags_ & flag::direction) ? -(wide ? 2 : 1) : (wide ? 2 : 1);
  const bool repeated = prefixes_.rep != 0;
  if (repeated && r_[cx_index] == 0) {
    clocks_ += 5;
    return;
  }
  do {
    clocks_ += 5;
    if (input) {
      if (wide) {
        write16<X>(s_[es_index], r_[di_index], in16<X>(r_[dx_index]));
      } else {
        write8<X>(s_[es_index], r_[di_index], in8<X>(r_[dx_index]));
      }
      r_[di_index] = static_cast<word>(r_[di_index] + step);
    } else {
      if (wide) {
        out16<X>(r_[dx_index], read16<X>(data_segment(), r_[si_index]));
      } else {
        out8<X>(r_[dx_index], read8<X>(data_segment(), r_[si_index]));
      }
      r_[si_index] = static_cast<word>(r_[si_index] + step);
    }
    if (!repeated) return;
    ++rounds_;
    r_[cx_index] = static_cast<word>(r_[cx_index] - 1);
  } while (r_[cx_index] != 0);
}

// The 286's 0Fh forms in real mode: SMSW and LMSW (the machine status
// word, whose PE bit is kept but enters no protected mode), CLTS, and
// LGDT, LIDT, SGDT and SIDT, whose registers are kept. The rest of 0Fh,
// and what real mode does not define, is exception 6.
template <CoreForm X>
void Cpu::extended_0f(instruction_pointer& ip) {
  byte second = fetch8<X>(ip);
  constexpr byte group_1 = 0x01, clear_task_switched = 0x06;
  if (second == clear_task_switched) {
    clocks_ += 2;
    msw_ = static_cast<word>(msw_ & ~0x0008);
    return;
  }
  if (second != group_1) return invalid_opcode<X>();
  decode_modrm<X>(ip);
  const unsigned r = reg();
  if ((r <= 3 && mod() == 3) || r == 5 || r == 7) return invalid_opcode<X>();
  switch (r) {
    case 0:
    case 1: {  // SGDT, SIDT: the limit, the 24-bit base, FFh above it
      clocks_ += 11;
      const TableRegister& t = r == 0 ? gdtr_ : idtr_;
      write16<X>(ea_seg_, ea_off_, t.limit);
      write16<X>(ea_seg_, static_cast<word>(ea_off_ + 2), static_cast<word>(t.base));
      write16<X>(ea_seg_, static_cast<word>(ea_off_ + 4), static_cast<word>(0xFF00 | ((t.base >> 16) & 0xFF)));
      return;
    }
    case 2:
    case 3: {  // LGDT, LIDT
      clocks_ += 11;
      TableRegister& t = r == 2 ? gdtr_ : idtr_;
      t.limit = read16<X>(ea_seg_, ea_off_);
      t.base = read16<X>(ea_seg_, static_cast<word>(ea_off_ + 2)) |
               std::uint32_t{static_cast<byte>(read16<X>(ea_seg_, static_cast<word>(ea_off_ + 4)))} << 16;
      return;
    }
    case 4:  // SMSW
      charge(2, 3);
      set_rm16<X>(msw_);
      return;
    case 6: {  // LMSW: PE, once set, stays set
      charge(3, 6);
      word v = rm16<X>();
      msw_ = static_cast<word>((msw_ & 0xFFF0) | (v & 0x000F) | (msw_ & 0x0001));
      return;
    }
  }
}

template <CoreForm X>
void Cpu::execute_one() {
  insn_cs_ = s_[cs_index];
  cs_loaded_ = false;
  if (processor_ == Processor::i8086) {
    execute<X, false, false, false>(ip_, code_address(ip_), 0);
    return;
  }
  try {
    execute<X, false, false, true>(ip_, code_address(ip_), 0);
  } catch (const SegmentOverrun&) {
    take_segment_overrun();
  }
}

void Cpu::take_segment_overrun() {
  ip_ = insn_ip_;
  if (cs_loaded_) set_segment(cs_index, static_cast<word>(insn_cs_));
  interrupt(vector::general_protection);
  deadline_ = 0;
}

// The single-step trap follows an instruction that began with TF set,
// unless the instruction took an interrupt of its own; a segment register
// load shields the instruction after it from the trap and from interrupts,
// STI from interrupts alone.
void Cpu::execute_traced() {
  const bool trap = (flags_ & flag::trap) && !(shield_ & shield_trap);
  shield_ = 0;
  interrupt_taken_ = false;
  if (exact_) [[unlikely]] {
    exact_begin();
    execute_one<true>();
    exact_end();
    if (trap && !interrupt_taken_ && !cut_) take_interrupt<true>(vector::single_step);
  } else {
    execute_one<false>();
    if (trap && !interrupt_taken_ && !cut_) take_interrupt<false>(vector::single_step);
  }
}

// ---- running -------------------------------------------------------------

void Cpu::set_alarm(std::uint64_t at) {
  alarm_ = at;
  update_event();
}

void Cpu::set_interrupt_request(bool raised) {
  intr_ = raised;
  update_event();
}

// HLT waits for an interrupt, when one may still come: the clock runs on to
// the host's next event. With IF clear or nothing to come, the run ends.
void Cpu::halt() {
  if ((flags_ & flag::interrupt) && (intr_ || alarm_ != never)) {
    waiting_ = true;
    update_event();
  } else {
    halted_ = pending_ = true;
    deadline_ = 0;
  }
}

// Between instructions, once the clock reaches the host's alarm or an
// interrupt is requested: the host's events up to now, then the interrupt
// if IF and no shield holds it back.
Cpu::Events Cpu::clock_events() {
  for (;;) {
    while (clocks_ >= alarm_) {
      alarm_ = never;
      update_event();
      host_->clock_reached();
    }
    if (interrupt_takeable()) {
      if (string_cut_) ip_ = last_prefix_ip_;
      string_cut_ = waiting_ = false;
      byte number = host_->acknowledge_interrupt();
      clocks_ += 61;
      exact_ ? take_interrupt<true>(number) : take_interrupt<false>(number);
      update_event();
      return Events::interrupted;
    }
    string_cut_ = false;
    if (!waiting_) return Events::none;
    if (!(flags_ & flag::interrupt) || alarm_ == never) return Events::halted_for_good;
    clocks_ = alarm_;
    // Each wake of the wait is a round of the budget, which may end it.
    if (++rounds_ >= round_limit_) return Events::none;
  }
}

// ---- running (the loop) ---------------------------------------------------

Stop Cpu::run(Host& host, const Limits& limits) {
  // The loop is built for each pair of the rarely used until address and
  // strict mode, so that the common run tests neither between instructions.
  const bool until = limits.until.has_value();
  if (until) return strict_ ? run_loop<true, true>(host, limits) : run_loop<true, false>(host, limits);
  return strict_ ? run_loop<false, true>(host, limits) : run_loop<false, false>(host, limits);
}

template <bool Until, bool Strict>
Stop Cpu::run_loop(Host& host, const Limits& limits) {
  host_ = &host;
  stop_requested_ = halted_ = cut_ = pending_ = false;
  round_limit_ = limits.rounds ? limits.rounds : std::numeric_limits<std::uint64_t>::max();
  const linear until = limits.until.value_or(0);
  auto next_check = [&] {
    return limits.poll_every ? std::min(round_limit_, rounds_ + limits.poll_every) : round_limit_;
  };
  std::uint64_t check_at = next_check();
  // Until the clock reaches deadline_, no limit, poll or event can come
  // due, there is no trap, shield or exact mode and nothing pending, and no
  // IP of CS reaches the service area or runs past the megabyte (so the
  // opcode's address needs no mask); the loop then only runs instructions.
  // Every round takes a clock at least, so the rounds left before the next
  // check bound the clocks. Whatever changes any of these sets deadline_ to
  // 0, and an earlier event lowers it.
  auto set_deadline = [&] {
    const bool checked =
        ((flags_ & flag::trap) | shield_ | exact_ | pending_ | string_cut_ | service_in_reach_ | cs_loaded_ |
         code_passes_megabyte()) != 0 ||
        Strict;
    const std::uint64_t rounds_left = check_at > rounds_ ? check_at - rounds_ : 0;
    const std::uint64_t by_rounds = rounds_left < never - clocks_ ? clocks_ + rounds_left : never;
    deadline_ = checked ? 0 : std::min(event_at_, by_rounds);
  };
  // Each check in turn, after the last instruction and before the next;
  // then that instruction, and the deadline for the ones after it. On ip_.
  auto checks = [&]() -> std::optional<Stop> {
    if (pending_) [[unlikely]] {
      if (cut_) return Stop{Stop::Kind::budget, {}};
      if (halted_) return Stop{Stop::Kind::halted, {}};
      return Stop{Stop::Kind::stopped, {}};
    }
    linear at = code_address(ip_);
    if (at - service_base_ < service_size_) [[unlikely]] {
      if (Until && at == until) return Stop{Stop::Kind::stopped, {}};
      host.service(static_cast<word>(at - service_base_));
      if (stop_requested_) return Stop{Stop::Kind::stopped, {}};
      deadline_ = 0;
      return std::nullopt;
    }
    if (Until && at == until) [[unlikely]] return Stop{Stop::Kind::stopped, {}};
    if (clocks_ >= event_at_) [[unlikely]] {
      Events e = clock_events();
      if (e == Events::halted_for_good) return Stop{Stop::Kind::halted, {}};
      if (stop_requested_) return Stop{Stop::Kind::stopped, {}};
      if (e == Events::interrupted) {
        deadline_ = 0;
        return std::nullopt;  // the handler may be a service entry
      }
    }
    if (rounds_ >= check_at) [[unlikely]] {
      if (rounds_ >= round_limit_) return Stop{Stop::Kind::budget, {}};
      host.poll();
      if (stop_requested_) return Stop{Stop::Kind::stopped, {}};
      check_at = next_check();
    }
    if constexpr (Strict) {
      std::array<byte, longest_look> code;
      for (std::size_t i = 0; i < code.size(); ++i)
        code[i] = static_cast<byte>(mem_[code_address(ip_ + i)]);
      if (auto what = later_processor_difference(code)) return Stop{Stop::Kind::later_processor, *what};
    }
    if (((flags_ & flag::trap) | shield_ | exact_) != 0) [[unlikely]] {
      execute_traced();
    } else {
      execute_one<false>();
    }
    set_deadline();
    return std::nullopt;
  };
  set_deadline();
  // The fast path runs instruction after instruction inside execute(),
  // until the deadline; then the checks.
  for (;;) {
    if (clocks_ < deadline_) [[likely]] {
      linear at = code_base_ + static_cast<word>(ip_);
      if (!(Until && at == until)) [[likely]] {
        if (later_) [[unlikely]] {
          try {
            execute<false, true, Until, true>(ip_, at, until);
          } catch (const SegmentOverrun&) {
            take_segment_overrun();
          }
        } else {
          execute<false, true, Until, false>(ip_, at, until);
        }
      }
    }
    if (std::optional<Stop> stop = checks()) return *stop;
  }
}

void Cpu::step(Host& host) {
  host_ = &host;
  round_limit_ = std::numeric_limits<std::uint64_t>::max();
  cut_ = halted_ = pending_ = false;
  execute_traced();
}

}  // namespace i8086
