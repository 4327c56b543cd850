// The CPU's exact mode: its execution unit's side of the bus interface unit
// (bus.h). Instructions read their bytes from the queue; each memory or I/O
// access asks for a bus cycle at the clock the instruction's microcode does:
// an operand's read when its address is ready, a write to end the
// instruction's counted clocks with its T3. The clocks the queue and the bus
// keep it waiting, or save it, move everything after them.
#include <algorithm>

#include "i8086/cpu.h"

namespace i8086 {

namespace {

constexpr bool is_string(byte opcode) {
  return (opcode >= 0xA4 && opcode <= 0xA7) || (opcode >= 0xAA && opcode <= 0xAF);
}

// The string instruction's kind: 2 MOVS, 3 CMPS, 5 STOS, 6 LODS, 7 SCAS.
constexpr unsigned string_kind(byte opcode) { return (opcode >> 1) & 7; }

constexpr bool is_escape(byte opcode) { return opcode >= 0xD8 && opcode <= 0xDF; }

// Clocks from the ModR/M byte's read to the read of its displacement's
// first byte: right after it for an address alone, after the base and
// index are added otherwise.
constexpr std::uint64_t displacement_delay(unsigned mod, unsigned rm) {
  if (mod == 0) return 2;
  constexpr std::uint64_t by_rm[8] = {6, 7, 7, 6, 4, 4, 4, 4};
  return by_rm[rm];
}

// Clocks from the ModR/M byte's read to the operand's read being asked
// for: a clock less than the manual's effective address time, for every
// form.
constexpr std::uint64_t address_ready(std::uint64_t manual_clocks) { return manual_clocks - 1; }

// A bus cycle asked for on an idle bus begins two clocks later; the
// counted clocks assume one, as after a fetch's T4.
constexpr std::uint64_t counted_latency = 1;

// Most instructions read what they read at their end, the last byte's T4
// ending the instruction; those that read and then jump (the returns, the
// calls and interrupts that read a vector or an operand) and the string
// instructions read as soon as they may.
constexpr bool reads_early(byte opcode, unsigned reg) {
  switch (opcode) {
    case 0xFF: return reg >= 2 && reg <= 5;  // the indirect calls and jumps
    case 0xC2: case 0xC3: case 0xCA: case 0xCB: case 0xCC: case 0xCD: case 0xCE: case 0xCF:
    case 0xE8: case 0x9A:
      return true;
    default:
      return is_string(opcode);
  }
}

// The clocks of a repeated string instruction's round.
constexpr std::uint64_t string_round_clocks(byte opcode) {
  switch (string_kind(opcode)) {
    case 2: return 17;  // MOVS
    case 3: return 22;  // CMPS
    case 5: return 10;  // STOS
    case 6: return 13;  // LODS
    default: return 15;  // SCAS
  }
}

constexpr bool returns(byte opcode) {
  return (opcode >= 0xC0 && opcode <= 0xC3) || (opcode >= 0xC8 && opcode <= 0xCB) || opcode == 0xCF;
}

// The clocks from the end of a jump's last read to its flush.
constexpr std::uint64_t flush_after_read(byte opcode, unsigned reg) {
  switch (opcode) {
    case 0xC2: case 0xC0: return 3;
    case 0xC8: case 0xC9: case 0xCA: case 0xCB: case 0xCF: return 1;
    case 0xFF: return reg == 4 ? 4 : reg == 5 ? 1 : reg == 2 ? 7 : 2;
    default: return 2;
  }
}

// From a string instruction's last access to its end: alone, or repeated
// (a compare stopped by its condition a clock sooner than by CX).
constexpr std::uint64_t string_end_clocks(byte opcode, bool repeated, bool cx_ran_out) {
  switch (string_kind(opcode)) {
    case 2: return repeated ? 7 : 6;   // MOVS, its write last as STOS's
    case 5: return repeated ? 7 : 6;   // STOS
    case 6: return repeated ? 10 : 7;  // LODS
    default: return repeated ? (cx_ran_out ? 10 : 9) : 8;  // CMPS, SCAS
  }
}

}  // namespace

void Cpu::set_exact(bool on) {
  if (on == exact()) return;
  exact_ = on;
  deadline_ = 0;
  if (!on) return;
  if (!exact_state_) exact_state_ = std::make_unique<ExactState>(reinterpret_cast<const byte*>(mem_));
  ExactState& x = *exact_state_;
  x.bus.start(0, s_[cs_index], ip_, nullptr, 0);
  x.eu = 0;
  x.origin = clocks_;
}

void Cpu::start_queue(const byte* queued, unsigned n) {
  ExactState& x = *exact_state_;
  x.bus.start(0, s_[cs_index], ip_, queued, n);
  x.eu = 0;
  x.origin = clocks_;
}

std::uint64_t Cpu::next_instruction_clock() {
  ExactState& x = *exact_state_;
  return x.bus.next_read(x.eu);
}

void Cpu::exact_begin() {
  ExactState& x = *exact_state_;
  // Clocks counted outside an instruction (an interrupt's entry, HLT's
  // wait, the host's) pass on the bus too.
  x.eu = std::max(x.eu, clocks_ - x.origin);
  // A jump between instructions (an interrupt taken, the host's) or a
  // change of CS:IP by the host flushes the queue.
  if (x.jumped || !x.bus.holds(s_[cs_index], ip_)) x.bus.flush(x.eu, s_[cs_index], ip_);
  static_cast<ExactStep&>(x) = ExactStep{};
  x.in_instruction = true;
  x.clocks_at_start = clocks_;
}

void Cpu::exact_end() {
  ExactState& x = *exact_state_;
  x.in_instruction = false;
  auto end = static_cast<std::uint64_t>(exact_counted_end());
  if (!x.flushed && jumped()) exact_jump();
  x.jumped = false;
  // Prefetching stopped for a jump always ends with its flush; were it not
  // to, the next instruction would wait for ever for its bytes.
  if (x.bus.suspended()) x.bus.flush(x.eu, s_[cs_index], ip_);
  // An interrupt sequence keeps its own time, and so does a write after a
  // jump's flush (a call's return address), whose T3 ends the instruction.
  // ESC ends six clocks after its read, POP to a register through the
  // ModR/M byte five.
  // A string instruction ends a fixed time after its last access.
  if (x.flushed && x.write_at > x.flush_at) {
    x.eu = x.write_at + 3;
  } else if (is_escape(x.opcode) && x.accessed) {
    x.eu = x.last_t1 + 6;
  } else if (x.opcode == 0x8F && mod() == 3) {
    x.eu = x.last_t1 + 5;  // POP to a register through the ModR/M byte
  } else if (is_string(x.opcode) && !string_cut_ && !cut_) {
    if (!x.accessed) {
      x.eu = std::max(x.eu, x.opcode_at + 7);  // a repeat with CX 0
    } else {
      // A compare's condition stops it before CX is looked at.
      const bool compares = string_kind(x.opcode) == 3 || string_kind(x.opcode) == 7;
      const bool condition_stopped = compares && zero() != (prefixes_.rep == 0xF3);
      x.eu = x.last_t1 + string_end_clocks(x.opcode, prefixes_.rep != 0, r_[cx_index] == 0 && !condition_stopped);
    }
  } else if (!x.interrupted && !x.flushed) {
    // A jump ends when its target's first byte arrives.
    x.eu = std::max(x.eu, end);
  }
  clocks_ = x.origin + x.eu;
}

// A jump stops prefetching a clock after the byte after its opcode (its
// displacement's first, or when the clock it would be read) and flushes
// the queue six clocks after that byte (two more when a fetch was under way
// as prefetching stopped), two after what it read last and seven after
// what it wrote last; the fetch at its target begins two clocks later. The
// jumps that test a condition first stop prefetching two clocks later, and
// flush two clocks later (a conditional jump) or one (LOOPNE, LOOPE and
// JCXZ, these no sooner than five clocks after the fetch under way ends).
void Cpu::exact_jump() const {
  ExactState& x = *exact_state_;
  const bool conditional = x.opcode >= 0x60 && x.opcode <= 0x7F;
  const bool tests_too = x.opcode == 0xE0 || x.opcode == 0xE1 || x.opcode == 0xE3;
  const std::uint64_t suspend_after = conditional || tests_too ? 3 : x.opcode == 0xFF ? 2 : 1;
  const std::uint64_t flush_after = conditional ? 8 : tests_too ? 7 : 6;
  std::uint64_t byte_at = x.second_at ? x.second_at : x.opcode_at + 2;
  std::uint64_t at;
  if (x.opcode == 0xFF && mod() == 3 && (reg() == 2 || reg() == 4)) {
    // Through a register: prefetching stops two clocks after the ModR/M
    // byte; JMP flushes a clock later, CALL four, or a clock (four) after
    // the bus cycle then under way.
    const std::uint64_t modrm_at = x.opcode_at + 1;
    x.bus.suspend(modrm_at + 2);
    const std::uint64_t after = reg() == 4 ? 1 : 4;
    at = std::max(modrm_at + 2 + after, x.bus.idle_from() + after);
  } else if (x.opcode == 0xFF && x.accessed && !x.write_at) {
    // Through memory: prefetching stops two clocks after the operand's
    // read, which a fetch begun at its end may outlast (JMP then flushes a
    // clock after it, CALL four).
    at = x.eu + flush_after_read(x.opcode, reg());
    bool fetching = x.bus.suspend(std::min(x.eu + 2, at));
    if (fetching) at = std::max(at, x.bus.idle_from() + (reg() == 4 ? 1 : 4));
  } else {
    bool fetching = x.bus.suspend(byte_at + suspend_after);
    at = byte_at + flush_after;
    if (fetching) at = tests_too ? std::max(at, x.bus.idle_from() + 4) : at + 2;
    at = std::max({at, x.eu + flush_after_read(x.opcode, reg()), x.write_at ? x.write_at + 7 : 0});
  }
  x.bus.flush(at, s_[cs_index], ip_);
  x.flushed = true;
  x.flush_at = at;
}

void Cpu::exact_interrupt_before_end(unsigned clocks) {
  ExactState& x = *exact_state_;
  x.interrupt_at = static_cast<std::uint64_t>(exact_counted_end() - static_cast<std::int64_t>(clocks));
}

byte Cpu::exact_fetch() {
  ExactState& x = *exact_state_;
  // The byte after an opcode is read a clock after it (three after LOOP's
  // and JCXZ's), unless it is a ModR/M byte, which is read at once.
  bool second = x.after_opcode;
  // TEST's immediate after a register operand comes a clock later.
  if (x.after_modrm && mod() == 3 && (x.opcode == 0xF6 || x.opcode == 0xF7)) x.eu += 1;
  x.after_modrm = x.modrm_next;
  if (second && !x.modrm_next) {
    bool counts = x.opcode >= 0xE0 && x.opcode <= 0xE3;
    x.eu = std::max(x.eu, x.opcode_at + (counts ? 4 : 2));
  }
  x.after_opcode = x.modrm_next = false;
  // An immediate operand after a memory operand is read once the operand's
  // read is done with, or two clocks after its address is ready (MOV).
  const bool immediate_after_read = x.after_read;
  if (x.after_read) x.eu = std::max(x.eu, x.last_t1 + 6);
  if (x.address_read) x.eu = std::max(x.eu, x.address_ready_at + 2);
  x.after_read = false;
  std::uint64_t at = x.eu;
  byte v = x.bus.read(at, x.first ? QueueOp::first : QueueOp::subsequent);
  if (immediate_after_read) x.immediate_at = at;
  if (x.first) {
    if (!x.begun) x.start = at;
    x.begun = true;
    x.first = false;
    x.after_opcode = true;
    x.opcode_at = at;
    x.opcode = v;
  } else {
    x.slip += static_cast<std::int64_t>(at - x.eu);
    if (second) x.second_at = at;
  }
  x.eu = at + 1;
  ++ip_;
  return v;
}

// A prefix takes two clocks; the byte after it is read as a first byte too.
void Cpu::exact_prefix() {
  ExactState& x = *exact_state_;
  x.first = true;
  x.after_opcode = false;
  x.eu += 1;
}

void Cpu::exact_before_displacement() {
  ExactState& x = *exact_state_;
  x.modrm_at = x.eu - 1;
  x.address_clocks = clocks_;
  x.address_slip = x.slip;
  if (mod() != 0 || rm() == 6) x.eu = std::max(x.eu, x.modrm_at + displacement_delay(mod(), rm()));
}

void Cpu::exact_after_address() {
  ExactState& x = *exact_state_;
  std::uint64_t manual = clocks_ - x.address_clocks;
  x.address_ready_at = x.modrm_at + address_ready(manual);
  x.eu = std::max(x.eu, x.address_ready_at);
  // The read is counted at the manual's time, plus the waits for the
  // displacement.
  x.address_read = true;
  x.address_expected = x.modrm_at + manual + counted_latency + static_cast<std::uint64_t>(x.slip - x.address_slip);
}

BusSegment Cpu::segment_of(word seg) const {
  if (prefixes_.segment >= 0 && s_[prefixes_.segment] == seg) return static_cast<BusSegment>(prefixes_.segment);
  for (int i : {ds_index, ss_index, es_index, cs_index})
    if (s_[i] == seg) return static_cast<BusSegment>(i);
  return BusSegment::none;
}

// One access: a byte, or a word (one bus cycle at an even address, its two
// bytes in two at an odd one).
void Cpu::bus_access(BusStatus status, word seg, word off, bool wide, word data) const {
  ExactState& x = *exact_state_;
  const bool io = is_io(status);
  const bool write = is_write(status);
  auto address = [&](word o) { return io ? linear{o} : to_linear(seg, o); };
  if (status == BusStatus::memory_read) {
    data = static_cast<byte>(mem_[address(off)]);
    if (wide) data = static_cast<word>(data | static_cast<byte>(mem_[address(static_cast<word>(off + 1))]) << 8);
  }
  struct Part {
    linear at;
    bool high;
    word data;
  } parts[2];
  unsigned n = 1;
  if (wide && !(off & 1)) {
    parts[0] = {address(off), true, data};
  } else if (wide) {
    parts[0] = {address(off), true, static_cast<word>(data << 8)};
    parts[1] = {address(static_cast<word>(off + 1)), false, static_cast<word>(data >> 8)};
    n = 2;
  } else {
    linear a = address(off);
    parts[0] = {a, (a & 1) != 0, static_cast<word>((a & 1) ? data << 8 : data & 0xFF)};
  }
  const BusSegment segment = io ? BusSegment::none : segment_of(seg);
  for (unsigned i = 0; i < n; ++i) {
    std::uint64_t ask, expected;
    unsigned warning = 1;
    unsigned idle = 0;
    if (i > 0) {
      // The second byte's cycle follows the first's T4.
      ask = x.last_t1 + 2;
      expected = x.last_t1 + 4;
    } else if (x.interrupting && !(write && x.in_instruction && !x.flushed && jumped())) {
      // The interrupt sequence: its vector's two words seven clocks apart,
      // the pushes of FLAGS and CS eight and ten after the last access.
      switch (x.interrupt_step++) {
        case 0:
          // Prefetching stops six clocks before; a fetch then under way
          // puts the read five clocks after its end.
          expected = x.interrupt_at ? x.interrupt_at : x.eu + 2;
          x.bus.suspend(std::max(x.eu, expected - 6));
          expected = std::max(expected, x.bus.idle_from() + 5);
          break;
        case 1: expected = x.last_t1 + 7; break;
        case 2: expected = x.last_t1 + 8; break;
        default: expected = x.write_at + 10; break;
      }
      ask = std::max(x.eu, expected - 2);
      warning = write ? 0 : 1;
    } else if (x.rounds && x.in_instruction) {
      // A string instruction's first access four clocks after its opcode
      // (STOS and LODS alone three, a fetch free to begin the clock before;
      // ten when repeated; SCAS two more, a repeated CMPS one), the next
      // round's a round's clocks after it; its second access eight clocks
      // after its first.
      if (x.round_begins) {
        std::uint64_t round_clocks = string_round_clocks(x.opcode);
        const unsigned kind = string_kind(x.opcode);
        std::uint64_t first = prefixes_.rep ? (kind == 7 ? 12 : kind == 3 ? 11 : 10) : (kind == 7 ? 5 : kind >= 5 ? 3 : 4);
        // A word at an odd address takes four clocks more.
        ask = x.rounds == 1 ? x.opcode_at + first : x.round_at + round_clocks + 4 * x.round_extra - 2;
        x.round_extra = 0;
      } else {
        ask = x.last_t1 + 6;
      }
      ask = std::max(ask, x.eu);
      expected = ask + 2;
      warning = write || (!prefixes_.rep && string_kind(x.opcode) >= 5) ? 0 : 1;
    } else if (write && x.in_instruction && !x.flushed && jumped()) {
      // A write after the jump waits for its flush: the return address of
      // a call, the last push of an interrupt.
      exact_jump();
      expected = x.flush_at + 6;
      ask = std::max(x.eu, expected - 2);
      warning = 0;
    } else if (!write && x.in_instruction && !x.flushed && jumped()) {
      // A read after the jump (IRET's FLAGS) waits for its flush.
      exact_jump();
      expected = x.flush_at + 4;
      ask = std::max(x.eu, expected - 2);
    } else if (!write && x.in_instruction && x.opcode == 0x8F && !x.accessed) {
      // POP to memory asks for the stack three clocks after its address is
      // ready; through the ModR/M byte to a register, a clock after that byte.
      x.address_read = false;
      expected = mod() == 3 ? x.opcode_at + 5 : x.address_ready_at + 5;
      ask = std::max(x.eu, expected - 2);
      warning = 0;
    } else if (!write && x.in_instruction && returns(x.opcode)) {
      // The returns' pops: RET's at once, RET n's after its count, the far
      // returns' two clocks later; the next word nine clocks after the last.
      if (x.accessed) {
        expected = x.last_t1 + 9;
        warning = 3;
      } else if (x.opcode == 0xC3 || x.opcode == 0xC1) {
        expected = x.opcode_at + 4;
      } else if (x.opcode == 0xC2 || x.opcode == 0xC0 || x.opcode == 0xCA || x.opcode == 0xC8) {
        expected = x.eu + 4;
      } else {
        expected = x.opcode_at + 6;
      }
      ask = std::max(x.eu, expected - 2);
    } else if (x.in_instruction && !x.address_read &&
               (x.opcode == 0x9A || (x.opcode == 0xFF && (reg() == 3 || reg() == 5)))) {
      // The far calls and jumps: each access ten clocks after the last one
      // began; CALL far's first push, which stops prefetching two clocks
      // after the instruction's last byte, eight after that byte or six
      // after a fetch then under way.
      if (x.accessed && !write) {
        // The segment's read nine clocks after the offset's (JMP's ten),
        // two idle clocks after a fetch that comes between (JMP's three).
        expected = x.last_t1 + (reg() == 3 ? 9 : 10);
        if (reg() == 5) idle = 3;
      } else if (x.accessed) {
        expected = x.last_t1 + 10;
      } else {
        x.bus.suspend(x.eu + 1);
        expected = std::max(x.eu + 7, x.bus.idle_from() + 5);
      }
      ask = std::max(x.eu, expected - 2);
      warning = write ? 0 : 1;
    } else if (write && x.in_instruction && reads_early(x.opcode, reg())) {
      ask = std::max(x.eu, x.opcode_at + 2);
      expected = ask + 2;
      warning = 0;
    } else if (write && x.in_instruction) {
      auto end = exact_counted_end();
      expected = static_cast<std::uint64_t>(end - 3 - 4 * static_cast<std::int64_t>(n - 1));
      // The 80h-83h group's result, with an immediate read after the
      // operand, is asked for four clocks after the immediate's first byte
      // (for a 16-bit immediate a clock before the counted clocks put it).
      const bool after_immediate = x.opcode >= 0x80 && x.opcode <= 0x83 && x.immediate_at;
      ask = std::max(x.eu, after_immediate ? x.immediate_at + 4 : expected - 2);
      warning = 0;
    } else if (x.address_read) {
      x.address_read = false;
      // The operand's read is asked for once its address is ready, a fetch
      // still free to begin in the clock before.
      warning = 0;
      ask = x.eu;
      expected = x.address_expected;
    } else {
      // Any other access is asked for a clock after the opcode's next at
      // the soonest, and counted on an idle bus.
      ask = std::max(x.eu, x.opcode_at + 2);
      expected = ask + 2;
      if (!write && x.in_instruction && !reads_early(x.opcode, reg())) {
        auto end = exact_counted_end();
        auto anchored = static_cast<std::uint64_t>(end - 4 * static_cast<std::int64_t>(n));
        if (anchored > expected) {
          expected = anchored;
          ask = anchored - 2;
        }
      }
    }
    std::uint64_t t1 =
        x.bus.transfer(ask, status, segment, parts[i].at, parts[i].high, parts[i].data, warning, idle);
    x.slip += static_cast<std::int64_t>(t1) - static_cast<std::int64_t>(expected);
    x.eu = t1 + 3;
    if (i == 0 && x.round_begins) {
      x.round_begins = false;
      x.round_at = t1;
    }
    if (i > 0) ++x.round_extra;
    x.after_read = !write;
    if (write) x.write_at = t1;
    x.last_t1 = t1;
    x.accessed = true;
  }
}

}  // namespace i8086
