// An Intel 8086 in real mode, interpreted one instruction at a time over a
// megabyte of memory: every byte sequence does what the hardware does with
// it (the 8086 has no invalid opcodes), with no translation cache, so code
// that memory writes change runs as changed. Knows nothing of DOS or the PC:
// whoever drives it supplies the memory, an optional service area and the
// I/O ports.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "i8086/bus.h"

namespace i8086 {


namespace flag {
constexpr word carry = 0x0001;
constexpr word parity = 0x0004;
constexpr word adjust = 0x0010;
constexpr word zero = 0x0040;
constexpr word sign = 0x0080;
constexpr word trap = 0x0100;
constexpr word interrupt = 0x0200;
constexpr word direction = 0x0400;
constexpr word overflow = 0x0800;
// Bit 1 and bits 12-15 have no flag behind them and read as 1 on the 8086.
constexpr word always_set = 0xF002;
// Bits 3 and 5 read as 0.
constexpr word writable = 0x0FD5;
// The flags that results set.
constexpr word arithmetic = carry | parity | adjust | zero | sign | overflow;
}  // namespace flag

// The vectors of the interrupts the CPU raises itself.
namespace vector {
constexpr byte divide_error = 0;
constexpr byte single_step = 1;
constexpr byte breakpoint = 3;
constexpr byte overflow = 4;
constexpr byte bound_range = 5;     // BOUND, the 80186 on
constexpr byte invalid_opcode = 6;  // the 80186 on
constexpr byte general_protection = 13;  // the 80286's, in real mode: a word at offset FFFFh
}  // namespace vector

// The processor the core is: the 8086, or the 80186 or the 80286 in real
// mode, each as its documentation and (for the 286) its hardware suite say
// it differs from the 8086. Every difference is chosen in one place
// (Cpu::set_processor): the opcode table, the masks, the flags.
enum class Processor : std::uint8_t { i8086, i80186, i80286 };

// In the order of the instructions' register numbers (AX, CX, DX, BX, SP,
// BP, SI, DI; ES, CS, SS, DS), the core's own.
struct Registers {
  word ax = 0, cx = 0, dx = 0, bx = 0;
  word sp = 0, bp = 0, si = 0, di = 0;
  word es = 0, cs = 0, ss = 0, ds = 0;
  word ip = 0;
  word flags = flag::always_set;
};

// What the CPU asks of whoever drives it, from inside run().
class Host {
 public:
  virtual ~Host() = default;
  // Execution reached entry `entry` (its offset) of the service area. The
  // host may change the registers (Cpu::set_registers) or stop the run;
  // the CPU goes on at whatever CS:IP it then holds.
  virtual void service(word entry) = 0;
  // Whether the host serves entry `entry` at once from the INT whose vector
  // leads there (service_at_once), rather than once the CPU has taken the
  // interrupt and reached it.
  virtual bool serves_at_once(word entry) {
    (void)entry;
    return false;
  }
  // Entry `entry` for the INT just run, the registers as the IRET at the
  // end of a handler would leave them: CS:IP past the INT, the frame the
  // INT pushes written below SP. As service() may, the host may change the
  // registers or stop the run.
  virtual void service_at_once(word entry) { (void)entry; }
  // A write of `size` consecutive bytes (1 or 2) at `address`, when writes
  // are watched. Writes to the read-only area are dropped and not reported.
  virtual void written(linear address, word size) {
    (void)address;
    (void)size;
  }
  // IN and OUT: no device answers a port unless the host says otherwise.
  virtual byte in(word port) {
    (void)port;
    return 0xFF;
  }
  virtual void out(word port, byte value) {
    (void)port;
    (void)value;
  }
  // Called between instructions about every Limits::poll_every rounds, never
  // inside a repeated one: the host's moment to look at the time. It may
  // stop the run.
  virtual void poll() {}
  // The clock reached the alarm the host set (Cpu::set_alarm): called
  // between instructions, or between the rounds of a repeated one, which
  // then resumes. The host may set the next alarm and raise or drop the
  // interrupt request.
  virtual void clock_reached() {}
  // The CPU takes the interrupt requested (the INTA cycles): its vector.
  virtual byte acknowledge_interrupt() { return 0; }
};

struct Stop {
  enum class Kind {
    stopped,          // stop() was called, or the until address was reached
    budget,           // the round limit was reached; CS:IP at the next instruction (or the REP that was cut)
    later_processor,  // strict mode met an instruction a later processor runs differently
    halted,           // HLT, with no interrupt ever to come
  } kind = Kind::stopped;
  std::string detail;  // for later_processor: the instruction and what differs
};

struct Limits {
  std::uint64_t rounds = 0;        // total rounds the CPU may run (counting from reset_counts); 0 for no limit
  std::optional<linear> until;     // stop before the instruction that begins at this address
  std::uint64_t poll_every = 0;    // rounds between calls of Host::poll; 0 for none
};

// IP as the core keeps it, in a host register's 32 bits of which the low 16
// are IP: a fetch steps it without wrapping, and each use as an offset (a
// word) drops whatever ran past FFFFh, so it needs no mask of its own; even
// its own wrap at 2^32 leaves those 16 bits right. (Kept in 16 bits, it cost
// the compiler a store and a load to widen it again, in many instructions.)
using instruction_pointer = std::uint32_t;

// Which form of the core an instruction runs in, for the helpers built for
// each: the exact mode's (tested as a bool, as most helpers ask only that),
// the checked path's, or the fast path's, which runs only while CS is F000h
// at most, so that no byte of its code lies past the megabyte's end.
//
// `at`: the form counts the 80286's clocks, as its reference gives them,
// in place of the 8086's. Chosen at build time, so that neither core's
// counting costs the other anything.
struct CoreForm {
  bool exact = false;
  bool fast = false;
  bool at = false;
  constexpr CoreForm(bool exact_form, bool fast_form = false, bool at_form = false)
      : exact(exact_form), fast(fast_form), at(at_form) {}
  constexpr operator bool() const { return exact; }
};

// An instruction's clocks in the form's processor: the 8086's or the 80286's.
template <CoreForm X>
constexpr unsigned clocks_of(unsigned on_8086, unsigned on_286) {
  return X.at ? on_286 : on_8086;
}

class Cpu {
 public:
  // `memory` is memory_size bytes; the CPU reads and writes it directly.
  explicit Cpu(byte* memory);
  // The memory holds 64 KiB more past the megabyte, which the host keeps
  // as what an address from 1 MiB to FFFF:FFFFh reaches (a 286's high
  // memory area, or the megabyte's first bytes again while the A20 line is
  // off): addresses are then no longer wrapped at 1 MiB.
  void set_memory_past_megabyte(bool held) {
    address_mask_ = held ? 0x1FFFFF : memory_size - 1;
    set_segment(cs_index, s_[cs_index]);
  }

  // Register by register, each read by itself (word_alone): the program
  // or the service has just written some of them, some as bytes, and one
  // wide read of several waits until those stores reach memory. Into and
  // from any register file with these fields (a host's own), so that no
  // copy through a temporary of this one is made.
  Registers registers() const {
    Registers r;
    registers_into(r);
    return r;
  }
  void set_registers(const Registers& r) { set_registers_from(r); }
  template <class File>
  void registers_into(File& r) const {
    r.flags = flags();
    r.ax = word_alone(r_[ax_index]), r.cx = word_alone(r_[cx_index]);
    r.dx = word_alone(r_[dx_index]), r.bx = word_alone(r_[bx_index]);
    r.sp = word_alone(r_[sp_index]), r.bp = word_alone(r_[bp_index]);
    r.si = word_alone(r_[si_index]), r.di = word_alone(r_[di_index]);
    r.es = word_alone(s_[es_index]), r.cs = word_alone(s_[cs_index]);
    r.ss = word_alone(s_[ss_index]), r.ds = word_alone(s_[ds_index]);
    r.ip = static_cast<word>(ip_);
  }
  template <class File>
  void set_registers_from(const File& r) {
    r_[ax_index] = word_alone(r.ax), r_[cx_index] = word_alone(r.cx);
    r_[dx_index] = word_alone(r.dx), r_[bx_index] = word_alone(r.bx);
    r_[sp_index] = word_alone(r.sp), r_[bp_index] = word_alone(r.bp);
    r_[si_index] = word_alone(r.si), r_[di_index] = word_alone(r.di);
    // CS as it was needs no new code base, nor a pass through the checked
    // path to record it.
    const word cs = word_alone(r.cs);
    if (cs != s_[cs_index]) set_segment(cs_index, cs);
    s_[es_index] = word_alone(r.es);
    s_[ss_index] = word_alone(r.ss);
    s_[ds_index] = word_alone(r.ds);
    ip_ = word_alone(r.ip);
    set_flags(word_alone(r.flags));
  }

  // Instructions that begin in [base, base + size) are not run: the host's
  // service(address - base) is called instead.
  void set_service_area(linear base, word size);
  // Writes into [base, base + size) are dropped, as writes to ROM are.
  void set_read_only(linear base, linear size);
  void watch_writes(bool on) {
    watch_writes_ = on;
    find_plain_writes();
  }
  // Strict mode: stop before any instruction that a later processor would
  // run differently (the 8086's aliases and undocumented forms).
  void set_strict(bool on) { strict_ = on; }
  // The 8086 unless set; the exact mode is the 8086's alone.
  void set_processor(Processor p);
  Processor processor() const { return processor_; }

  // Exact mode: code runs from the 6-byte prefetch queue that the bus
  // interface unit fills clock by clock (a write to bytes already fetched
  // changes nothing until a jump flushes it), every memory and I/O access
  // is a bus cycle of its own, and clocks() counts the bus's clocks. Off,
  // code runs as memory holds it and each instruction takes the clocks
  // counted for it.
  void set_exact(bool on);
  bool exact() const { return exact_ != 0; }
  // In exact mode: the queue holds `n` bytes already fetched from CS:IP,
  // fetching held back until the first is read, and the bus's clocks start
  // from 0, as the hardware suite captures each test.
  void start_queue(const byte* queued, unsigned n);
  // In exact mode: the bus unit, to record its clocks; and the clock at
  // which the next instruction's first byte is read from the queue.
  BusUnit& bus() { return exact_state_->bus; }
  std::uint64_t next_instruction_clock();

  // Runs from CS:IP until stop(), a limit, strict mode or HLT.
  Stop run(Host& host, const Limits& limits = {});
  // Exactly one instruction, prefixes included: a repeated string
  // instruction to its end, an interrupt it raises taken through its
  // vector. No service area, limit or strict mode applies.
  void step(Host& host);
  void stop() {
    stop_requested_ = pending_ = true;
    deadline_ = 0;
  }

  // What IRET does: IP, CS and FLAGS from the stack.
  void return_from_interrupt();
  // What INT n does: FLAGS, CS and IP onto the stack, IF and TF clear, CS:IP
  // from the vector table.
  void interrupt(byte number);
  // Where the last instruction begun began (its first prefix).
  word instruction_cs() const { return static_cast<word>(insn_cs_); }
  word instruction_ip() const { return static_cast<word>(insn_ip_); }

  // Instructions completed or begun, a repeated string instruction once;
  // rounds: every instruction once and a repeated one once per repetition.
  std::uint64_t instructions() const { return rounds_ - repetitions_; }
  std::uint64_t rounds() const { return rounds_; }
  void reset_counts() {
    rounds_ = repetitions_ = 0;
    deadline_ = 0;
  }

  // The clocks run since the CPU was made, each instruction's as the 8086's
  // manual gives them (its best case, with the prefetch queue full; four
  // more for each word at an odd address), or the chip's own where the
  // hardware suite's captures differ from it throughout (LAHF, PUSH, CWD,
  // SALC, the returns and IRET with the queue refilled, CMP with an
  // immediate, NOT and NEG on memory, LOOPNE, MUL and IMUL by the
  // accumulator's bits, DIV, IDIV and AAM by their quotient's, AAD by its
  // base's, the divide error before the loop); in exact mode, the bus's
  // clocks. Never reset: the host's timers run on them.
  std::uint64_t clocks() const { return clocks_; }
  void add_clocks(std::uint64_t n) { clocks_ += n; }
  // The host's next event: clock_reached() once clocks() reaches `at`.
  static constexpr std::uint64_t never = ~std::uint64_t{0};
  void set_alarm(std::uint64_t at);
  // The INTR line: while raised, the CPU takes the interrupt between
  // instructions once IF is set and no shield holds it back (the instruction
  // after STI or a segment register load), at the next round of a repeated
  // one, and HLT waits for it.
  void set_interrupt_request(bool raised);
  // Rounds spent outside the CPU on the program's behalf (the host's
  // services): they count against the round limit, not as instructions.
  void add_rounds(std::uint64_t n) {
    rounds_ += n;
    repetitions_ += n;
    deadline_ = 0;
  }

 private:
  // One instruction, prefixes included; a repeated string instruction that
  // the round limit cuts sets cut_ and leaves CS:IP at its first prefix.
  // Threaded (run()'s fast path): then on to the next, and the next, while
  // the clock is short of deadline_ and, with Until, CS:IP is not `until`.
  // `at` is CS:IP's linear address, where the opcode is read (the fast path
  // reads it at IP from CS:0000's host address).
  //
  // The fast form works on a local copy of IP, passed by reference through
  // the instruction and the helpers it runs inline, so that it stays in a
  // host register from one instruction to the next (through memory, each
  // instruction's fetch would wait on the last one's store of it); `ip`
  // gets it back at the end. A routine kept out of line works on ip_, with
  // the copy stored before and loaded after (with_ip_member). The exact
  // form's fetches step ip_ itself, so it works on `ip` as handed in.
  // Later: the 80186's and 80286's opcode table in place of the 8086's;
  // At: the 80286's clocks (with Later alone).
  template <bool Exact, bool Threaded, bool Until, bool Later, bool At = false>
  void execute(instruction_pointer& ip, linear at, linear until);
  template <CoreForm X>
  void execute_one();  // execute(ip_), not inlined: for the paths off run()'s loop
  template <bool Until, bool Strict>
  Stop run_loop(Host& host, const Limits& limits);
  // execute() with the single-step trap and its shield after a segment load.
  void execute_traced();
  template <CoreForm X>
  void take_interrupt(byte number);  // on ip_
  // INT n whose vector leads into the service area, served at once when
  // the host will (not under TF, nor with SP so low that the frame would
  // wrap): true when it was.
  template <CoreForm X>
  bool serve_at_once(byte number);  // on ip_
  template <CoreForm X>
  void interrupt_return();
  template <CoreForm X>
  void divide_error();
  template <CoreForm X>
  void charge_divide(bool wide, bool is_signed, unsigned loop_clocks, bool negative_dividend, bool negative_divisor);
  template <CoreForm X>
  void early_divide_error(bool wide, bool is_signed, bool negative_dividend, bool negative_divisor);
  void halt();
  enum class Events { none, interrupted, halted_for_good };
  Events clock_events();
  bool interrupt_takeable() const { return intr_ && (flags_ & flag::interrupt) && !(shield_ & shield_interrupt); }
  void update_event() {
    event_at_ = (intr_ || waiting_) ? 0 : alarm_;
    deadline_ = std::min(deadline_, event_at_);
  }
  // Until the clock reaches deadline_, no limit, poll or event can come
  // due, there is no trap, shield or exact mode and nothing pending, and no
  // IP of CS reaches the service area or runs past the megabyte (so the
  // opcode's address needs no mask); run()'s loop then only runs
  // instructions. Every round takes a clock at least, so the rounds left
  // before the next check (check_at_) bound the clocks. Whatever changes
  // any of these sets deadline_ to 0, and an earlier event lowers it; this
  // works it out afresh from them all.
  void set_deadline_for(bool strict) {
    const bool checked =
        ((flags_ & flag::trap) | shield_ | exact_ | pending_ | string_cut_ | service_in_reach_ | cs_loaded_ |
         code_passes_megabyte()) != 0 ||
        strict;
    const std::uint64_t rounds_left = check_at_ > rounds_ ? check_at_ - rounds_ : 0;
    const std::uint64_t by_rounds = rounds_left < never - clocks_ ? clocks_ + rounds_left : never;
    deadline_ = checked ? 0 : std::min(event_at_, by_rounds);
  }
  std::uint64_t check_at_ = 0;  // the round of the loop's next poll or limit check

  // Memory, with offsets wrapping inside the segment and addresses at 1 MiB.
  template <CoreForm X>
  byte read8(word seg, word off) const {
    if constexpr (X) bus_access(BusStatus::memory_read, seg, off, false, 0);
    return static_cast<byte>(mem_[linear_of(seg, off)]);
  }
  template <CoreForm X>
  word read16(word seg, word off);
  template <CoreForm X>
  void write8(word seg, word off, byte v);
  template <CoreForm X>
  void write16(word seg, word off, word v);
  void write_linear(linear a, byte v);
  void write_linear_checked(linear a, byte v);
  void write16_checked(word seg, word off, linear a, word v);
  // The fetches are always inlined: a call would take IP's address, and the
  // compiler would then keep execute()'s copy in memory.
  // A byte of code at an offset up to code_run_ is read from the code's own
  // base with no mask: IP is then the whole address's only input, where the
  // mask and the sum with CS * 16 held up every ModR/M byte and immediate.
  // On the fast path every offset is.
  template <CoreForm X>
  [[gnu::always_inline]] byte fetch8(instruction_pointer& ip) {
    if constexpr (X) return exact_fetch();
    const word at = static_cast<word>(ip);
    if (X.fast || at <= code_run_) [[likely]] {
      ++ip;
      return static_cast<byte>(code_bytes_[at]);
    }
    return static_cast<byte>(mem_[code_address(ip++)]);
  }
  // The ModR/M byte, read: returned when it names two registers, for the
  // fast form's shortcut past its decoding; else decoded, and 0 returned
  // (always so in the exact form).
  template <CoreForm X>
  [[gnu::always_inline]] byte register_pair(instruction_pointer& ip) {
    if constexpr (X) {
      decode_modrm<X>(ip);
      return 0;
    }
    const byte m = fetch8<X>(ip);
    if (m >= 0xC0) return m;
    decode_address<X>(ip, m);
    return 0;
  }
  // A word of code is one host load where its two bytes lie in order, as
  // they do below code_run_ (on the fast path, below FFFFh).
  template <CoreForm X>
  [[gnu::always_inline]] word fetch16(instruction_pointer& ip) {
    if constexpr (!X) {
      const word at = static_cast<word>(ip);
      if (at < (X.fast ? word{0xFFFF} : code_run_)) [[likely]] {
        word w;
        std::memcpy(&w, code_bytes_ + at, sizeof w);  // the host is little-endian, as the 8086
        ip += 2;
        return w;
      }
    }
    word lo = fetch8<X>(ip);
    return static_cast<word>(lo | fetch8<X>(ip) << 8);
  }
  // Runs `routine` (kept out of line) on ip_, from and back to the caller's IP.
  template <class Routine>
  [[gnu::always_inline]] void with_ip_member(instruction_pointer& ip, Routine routine) {
    ip_ = ip;
    routine();
    ip = ip_;
  }
  template <CoreForm X>
  void push(word v);
  template <CoreForm X>
  word pop();
  template <CoreForm X>
  byte in8(word port);
  template <CoreForm X>
  word in16(word port);
  template <CoreForm X>
  void out8(word port, byte v);
  template <CoreForm X>
  void out16(word port, word v);

  // Exact mode's execution unit: its reads of the queue, its bus cycles
  // (each one's T1 asked for when the instruction's clocks put it), and an
  // instruction's beginning and end.
  // What the execution unit keeps of one instruction, begun afresh with
  // each.
  struct ExactStep {
    std::int64_t slip = 0;         // clocks the queue and the bus kept it waiting, less those they saved
    std::uint64_t clocks_at_start = 0;
    bool first = true;             // the next byte read is an opcode or prefix
    bool after_opcode = false;     // the next byte read is the one after the opcode
    bool modrm_next = false;       // and it is a ModR/M byte
    bool after_modrm = false;      // the last byte read was a ModR/M byte
    std::uint64_t second_at = 0;   // the clock of the byte after the opcode, if any
    bool after_read = false;       // the last thing it did was a read of memory or a port
    bool jumped = false;           // the instruction jumped, though perhaps to the next
    bool flushed = false;          // the instruction jumped and flushed the queue
    std::uint64_t write_at = 0;    // the T1 of its last write
    std::uint64_t immediate_at = 0;  // the clock of an immediate's first byte read after a memory operand
    bool accessed = false;
    // A string instruction's rounds: the first access of the round to come,
    // and the second bytes of this round's words at odd addresses.
    bool round_begins = false;
    unsigned rounds = 0;
    unsigned round_extra = 0;
    // The interrupt sequence: the clock its first read is due, if set
    // (else as soon as may be), its accesses so far.
    std::uint64_t interrupt_at = 0;
    bool interrupting = false;
    bool interrupted = false;
    unsigned interrupt_step = 0;
    bool begun = false;            // the instruction's first byte has been read
    bool in_instruction = false;
    bool address_read = false;     // the operand's read after its address is still to come
  };
  struct ExactState : ExactStep {
    explicit ExactState(const byte* memory) : bus(memory) {}
    BusUnit bus;
    std::uint64_t eu = 0;          // the clock the execution unit has reached
    std::uint64_t origin = 0;      // clocks() less the bus's clock
    std::uint64_t start = 0;       // the clock of the instruction's first byte
    std::uint64_t modrm_at = 0;    // the clock of its ModR/M byte
    std::uint64_t address_clocks = 0;    // clocks() before the effective address's
    std::int64_t address_slip = 0;       // slip before the displacement
    std::uint64_t address_expected = 0;  // the clock the counted clocks put the operand's read at
    std::uint64_t address_ready_at = 0;  // the clock the operand's address is ready
    std::uint64_t opcode_at = 0;   // the clock of the opcode's read
    byte opcode = 0;
    std::uint64_t flush_at = 0;
    std::uint64_t last_t1 = 0;     // the T1 of its last access of any kind
    std::uint64_t round_at = 0;    // the T1 of a string instruction's round's first access
  };
  byte exact_fetch();
  void exact_modrm() { exact_state_->modrm_next = true; }
  void exact_prefix();
  void exact_before_displacement();
  void exact_after_address();
  void exact_begin();
  // When the interrupt sequence about to be taken reads its vector.
  void exact_interrupt_after_opcode(unsigned clocks) {
    exact_state_->interrupt_at = exact_state_->opcode_at + clocks;
  }
  void exact_interrupt_after_read(unsigned clocks) { exact_state_->interrupt_at = exact_state_->last_t1 + clocks; }
  void exact_interrupt_before_end(unsigned clocks);
  void exact_round() {
    exact_state_->round_begins = true;
    ++exact_state_->rounds;
  }
  void exact_jump() const;
  // The clock the instruction's counted clocks end at, moved by the waits.
  std::int64_t exact_counted_end() const {
    const ExactState& x = *exact_state_;
    return static_cast<std::int64_t>(x.start + (clocks_ - x.clocks_at_start)) + x.slip;
  }
  // The instruction has jumped (or its CS:IP is no longer the queue's).
  bool jumped() const { return exact_state_->jumped || !exact_state_->bus.holds(s_[cs_index], ip_); }
  void exact_end();
  void bus_access(BusStatus status, word seg, word off, bool wide, word data) const;
  BusSegment segment_of(word seg) const;

  // Registers, in the 8086's encoding order.
  enum { ax_index, cx_index, dx_index, bx_index, sp_index, bp_index, si_index, di_index };
  enum { es_index, cs_index, ss_index, ds_index };
  byte reg8(unsigned i) const;
  void set_reg8(unsigned i, byte v);

  // The ModR/M byte and the operand it names.
  template <CoreForm X>
  void decode_modrm(instruction_pointer& ip);
  template <CoreForm X>
  void decode_address(instruction_pointer& ip, byte modrm);
  template <CoreForm X>
  byte rm8() const;
  template <CoreForm X>
  word rm16();
  template <CoreForm X>
  void set_rm8(byte v);
  template <CoreForm X>
  void set_rm16(word v);
  // The clocks of an instruction with a ModR/M operand: its register form's
  // or its memory form's (the address's own clocks are decode_modrm's).
  void charge(unsigned register_form, unsigned memory_form);
  // The same, the 8086's or the 80286's as the form counts.
  template <CoreForm X>
  void charge(unsigned register_form, unsigned memory_form, unsigned register_form_286, unsigned memory_form_286) {
    X.at ? charge(register_form_286, memory_form_286) : charge(register_form, memory_form);
  }
  // The segment an access uses: the override's, else its own default.
  word segment_or(int default_index) const { return s_[prefixes_.segment >= 0 ? prefixes_.segment : default_index]; }
  word data_segment() const { return segment_or(ds_index); }

  // Flags.
  word flags() const { return flags_ | arith(); }
  // FLAGS loaded whole (POPF, IRET, set_registers): the bits with no flag
  // behind them read as the 8086 has them, and run()'s loop checks before
  // the next instruction, since TF may be set.
  void set_flags(word f) {
    f = static_cast<word>((f & flag::writable) | always_set_);
    flags_ = static_cast<word>(f & ~flag::arithmetic);
    set_arith(f);
    deadline_ = 0;
  }
  // The arithmetic flags: arith_, or those of the ALU operation kept in
  // lazy_ when it is set. CF, ZF and SF are read from it directly, and OF
  // when it is a subtraction's.
  word arith() const;
  // CF is nearly always read after an ALU operation, with lazy_ set: laid
  // out for that, INC and DEC ran a fifth faster.
  bool carry() const {
    if (lazy_) [[likely]] return (lazy_result() >> 16) & 1;
    return arith_ & flag::carry;
  }
  bool zero() const { return lazy_ ? (lazy_result() & 0xFFFF) == 0 : arith_ & flag::zero; }
  bool sign() const { return lazy_ ? (lazy_result() >> 15) & 1 : arith_ & flag::sign; }
  bool overflow() const;
  // lazy_r_, loaded whole: the compiler would read CF alone as a 16-bit
  // load of its upper half, which the host does not forward from the last
  // instruction's 32-bit store of it (INC and DEC, chained on CF, ran a
  // third slower so).
  std::uint32_t lazy_result() const {
    std::uint32_t r = lazy_r_;
    asm("" : "+r"(r));
    return r;
  }
  // A register read by itself: the compiler would read SI and DI together
  // in one 32-bit load, which the host does not forward from the two 16-bit
  // stores of them just before (MOV SI, MOV DI, REP MOVSB: a string
  // instruction stalled at its start).
  word register_alone(int index) const { return word_alone(r_[index]); }
  static word word_alone(const word& w) { return __atomic_load_n(&w, __ATOMIC_RELAXED); }
  void set_arith(word f) {
    arith_ = static_cast<word>(f & flag::arithmetic);
    lazy_ = 0;
  }
  // Masks are constants, so each half is changed only where the mask
  // reaches it; one that sets all the arithmetic flags only stores them.
  void set_flags_masked(word mask, word values) {
    if ((mask & flag::arithmetic) == flag::arithmetic) {
      set_arith(values);
    } else if (mask & flag::arithmetic) {
      set_arith(static_cast<word>((arith() & ~mask) | (values & mask)));
    }
    if (mask & ~flag::arithmetic)
      flags_ = static_cast<word>((flags_ & ~(mask & ~flag::arithmetic)) | (values & mask & ~flag::arithmetic));
  }
  template <unsigned Op, unsigned Bits>
  unsigned alu_of(unsigned a, unsigned b);
  template <unsigned Op>
  byte alu8_of(byte a, byte b) { return static_cast<byte>(alu_of<Op, 8>(a, b)); }
  template <unsigned Op>
  word alu16_of(word a, word b) { return static_cast<word>(alu_of<Op, 16>(a, b)); }
  template <CoreForm X, unsigned Op, unsigned Form>
  void alu_form(instruction_pointer& ip);
  template <CoreForm X, byte Opcode, unsigned Op>
  void immediate_form(instruction_pointer& ip);
  template <CoreForm X, byte Opcode>
  void immediate_group(instruction_pointer& ip);
  byte inc_dec8(byte a, bool dec);
  word inc_dec16(word a, bool dec);
  word shift(unsigned op, word value, unsigned count, bool wide);
  template <CoreForm X>
  void group3(bool wide);  // on ip_
  template <CoreForm X>
  void group5(bool wide);  // on ip_
  template <unsigned Code>
  bool condition_of() const;
  template <CoreForm X, unsigned Code>
  void jump_if(instruction_pointer& ip);
  template <CoreForm X>
  void divide8(bool is_signed);
  template <CoreForm X>
  void divide16(bool is_signed);
  // Later: on a later processor's table, where a 286's word at offset
  // FFFFh ends a repeated instruction.
  template <CoreForm X, byte Opcode, bool Later = false>
  void string_instruction(instruction_pointer& ip);
  template <CoreForm X, byte Opcode, bool Later = false>
  void string_round(word source, word target, word& si, word& di, word step);
  template <bool Wide, bool Moves, bool At, bool Down>
  void move_rounds(word source, word target, word& si, word& di, word& cx, std::uint64_t& rounds,
                   unsigned round_clocks);
  template <bool Wide, unsigned Kind, bool At>
  bool search_rounds(word source, word target, word& si, word& di, word& cx, std::uint64_t& rounds,
                     unsigned round_clocks, bool while_equal);
  void end_rounds(word si, word di, word cx, std::uint64_t rounds);
  // The jumps; in exact mode each flushes the queue, even to the next
  // instruction, as the chip's do.
  // The 80286 counts, with a jump's clocks, one for each byte of the
  // instruction it jumps to (its reference's "m").
  template <CoreForm X>
  void far_jump(instruction_pointer& ip, word seg, word off) {
    set_segment(cs_index, seg);
    ip = off;
    if constexpr (X) exact_state_->jumped = true;
    if constexpr (X.at) clocks_ += instruction_length(ip);
  }
  template <CoreForm X>
  void near_jump(instruction_pointer& ip, word off) {
    ip = off;
    if constexpr (X) exact_state_->jumped = true;
    if constexpr (X.at) clocks_ += instruction_length(ip);
  }

  // The CPU's view of memory: a byte type of its own, so that a write to
  // memory cannot alias the registers and the compiler keeps them in host
  // registers across it.
  enum class Cell : byte {};
  Cell* mem_;
  // Where addresses wrap: at the megabyte, or not at all when the memory
  // holds what lies past it.
  linear address_mask_ = memory_size - 1;
  linear linear_of(word seg, word off) const { return (static_cast<linear>(seg) * 16 + off) & address_mask_; }
  word r_[8] = {};
  word s_[4] = {};
  // CS * 16, where the code's linear addresses start: kept beside CS, since
  // every instruction works out its own.
  linear code_base_ = 0;
  Cell* code_bytes_ = mem_;  // the host's address of CS:0000, mem_ + code_base_
  // The offsets below which a word of code neither wraps its segment nor
  // runs past the megabyte, nor needs the megabyte's mask, and up to which
  // a byte does not: FFFFh, or less for a CS above F000h.
  word code_run_ = 0xFFFF;
  bool code_passes_megabyte() const { return code_run_ < 0xFFFF; }
  void set_segment(unsigned index, word value) {
    s_[index] = value;
    if (index == cs_index) {
      code_base_ = static_cast<linear>(value) * 16;
      code_bytes_ = mem_ + code_base_;
      code_run_ = static_cast<word>(std::min<linear>(0xFFFF, address_mask_ - code_base_));
      cs_loaded_ = true;
      deadline_ = 0;
      find_service_in_reach();
    }
  }
  // CS was loaded since the checked path last recorded where an instruction
  // began: the next one begins on that path, which records its CS. The fast
  // path records IP alone, so CS stays as recorded until a load changes it.
  bool cs_loaded_ = true;
  // Whether some IP of the current CS reaches the service area. Only then
  // does run()'s loop look for it between instructions, on its checked path.
  bool service_in_reach_ = false;
  void find_service_in_reach() {
    constexpr linear mask = memory_size - 1;
    service_in_reach_ = service_size_ != 0 && (((service_base_ - code_base_) & mask) < 0x10000 ||
                                               ((code_base_ - service_base_) & mask) < service_size_);
    if (service_in_reach_) deadline_ = 0;
  }
  linear code_address(instruction_pointer ip) const {
    return (code_base_ + static_cast<word>(ip)) & address_mask_;
  }
  instruction_pointer ip_ = 0;
  // FLAGS in two halves: results set the arithmetic flags alone, without
  // reading the rest, so no flag-setting instruction waits on the last
  // one's store of them.
  word flags_ = flag::always_set;  // the others
  word arith_ = 0;
  // An ALU operation, INC or DEC leaves its flags to be worked out when
  // they are read (most are not, the next result replacing them): its kind
  // in lazy_, 0 once they are in arith_ (lazy_set, the operation, lazy_wide
  // for a word), its operands (A low, B high) and its result with the carry
  // or borrow beyond it (INC and DEC: CF as it was). A byte's operands and
  // result are kept 8 bits up, where a word's would be, so that CF, ZF, SF
  // and OF are read from the same bits whatever the width.
  enum : byte { lazy_set = 0x80, lazy_wide = 0x40, lazy_operation = 0x0F };
  byte lazy_ = 0;
  std::uint32_t lazy_ab_ = 0;
  std::uint32_t lazy_r_ = 0;

  // The instruction being run (its CS as cs_loaded_ tells). Where it began
  // is kept in 32 bits: stored as a pair of words, the compiler would read
  // them back as one wider load across the registers just written, which
  // stalls store forwarding.
  std::uint32_t insn_cs_ = 0, insn_ip_ = 0;
  // The prefixes seen, reset at each instruction's start in one 32-bit
  // store (two bytes of their own took two instructions).
  struct Prefixes {
    std::int8_t segment = -1;  // the override's segment register, or -1
    byte rep = 0;              // 0, F2h or F3h
    byte unused[2] = {};
  };
  Prefixes prefixes_;
  // The last ModR/M byte, kept whole: one store where its three fields
  // would take three.
  byte modrm_ = 0;
  unsigned mod() const { return modrm_ >> 6; }
  unsigned reg() const { return (modrm_ >> 3) & 7; }
  unsigned rm() const { return modrm_ & 7; }
  // The operand's segment and offset; the register forms leave them as
  // they were, so the offset is also the last one computed, which the
  // register forms of LEA, LES, LDS and the far CALL and JMP read.
  word ea_seg_ = 0, ea_off_ = 0;
  bool interrupt_taken_ = false;  // by the current instruction
  // What the last instruction shields the next from.
  enum : byte { shield_trap = 1, shield_interrupt = 2 };
  byte shield_ = 0;
  // Shields the next instruction; run()'s loop then checks before it.
  void shield_next(byte shields) {
    shield_ |= shields;
    deadline_ = 0;
  }
  word last_prefix_ip_ = 0;   // the last prefix of the repeat last cut, where an interrupt taken then returns
  bool string_cut_ = false;   // an event cut a repeated instruction between rounds
  // Set by whatever must end run()'s loop: a cut REP, HLT, stop().
  bool pending_ = false;

  linear service_base_ = 0;
  linear service_size_ = 0;
  linear read_only_base_ = 0;
  linear read_only_size_ = 0;
  bool watch_writes_ = false;
  // Writes that end below this address are plain host stores: the
  // read-only area's base, or the megabyte's end; 0 while writes are
  // watched. Those above a read-only area in the middle go the checked way.
  linear plain_writes_below_ = memory_size;
  void find_plain_writes() {
    plain_writes_below_ = watch_writes_ ? 0 : read_only_size_ ? std::min(read_only_base_, memory_size) : memory_size;
  }
  bool strict_ = false;
  // What the processor chosen makes of the 8086's ways.
  Processor processor_ = Processor::i8086;
  bool later_ = false;      // the 80186 or 80286
  bool in_string_ = false;       // a word string instruction runs, which faults once its round is done
  mutable bool string_overrun_ = false;  // its round met offset FFFFh
  byte string_fault_rounds_ = 1;  // the rounds CX is counted down by for it
  word flags_before_ = 0;                // the flags before it, which such a round leaves
  word always_set_ = flag::always_set;  // the flags' bits 12-15 read as 0 on the 286 in real mode
  byte count_mask_ = 0xFF;              // shift and rotate counts: 5 bits from the 80186 on
  word msw_ = 0xFFF0;                   // the 286's machine status word (SMSW, LMSW)
  struct TableRegister {
    word limit = 0xFFFF;
    std::uint32_t base = 0;
  };
  TableRegister gdtr_, idtr_{0x03FF, 0};  // the 286's, as LGDT, LIDT, SGDT and SIDT give them
  // The 80186's and 80286's own instructions, on the 8086's interpreter.
  template <CoreForm X>
  void enter(instruction_pointer& ip);
  template <CoreForm X>
  void string_in_out(byte opcode);
  template <CoreForm X>
  void extended_0f(instruction_pointer& ip);  // the 286's 0Fh forms of real mode, on ip_
  template <CoreForm X>
  void invalid_opcode();  // on ip_: exception 6 at the instruction's start
  // 8Fh, C6h and C7h are defined for a ModR/M reg field of 0 alone: the
  // 286 takes any other as an undefined opcode. The ModR/M byte at ip, not
  // yet fetched.
  bool reg_field_undefined_on_286(instruction_pointer ip) const {
    return processor_ == Processor::i80286 && (static_cast<byte>(mem_[code_address(ip)]) & 0x38) != 0;
  }
  // The 286's exception 13 in real mode: a word read or written at offset
  // FFFFh, which would run past its segment. Thrown from the access (only
  // a 286 throws it), caught where the instruction began, which the
  // exception then points at.
  struct SegmentOverrun {};
  void overrun_if_286(word off) const {
    if (off != 0xFFFF || processor_ != Processor::i80286) return;
    // A string instruction's round ends (SI and DI stepped) before the fault.
    if (in_string_) {
      string_overrun_ = true;
      return;
    }
    throw SegmentOverrun{};
  }
  void take_segment_overrun();
  // The 286 takes no instruction longer than 10 bytes, prefixes counted:
  // exception 13 before it runs. Checked once an instruction has five
  // prefixes, the fewest that can make one so long.
  static constexpr unsigned longest_instruction = 10, prefixes_worth_measuring = 5;
  unsigned instruction_length(instruction_pointer start) const;
  void limit_instruction_length(instruction_pointer ip) const {
    if (processor_ == Processor::i80286 && ip - insn_ip_ >= prefixes_worth_measuring &&
        instruction_length(insn_ip_) > longest_instruction)
      throw SegmentOverrun{};
  }
  // Around a word string instruction on a later processor: the 286's
  // exception 13, once the round that met offset FFFFh is done, with the
  // flags as before it.
  void begin_word_string();
  template <CoreForm X>
  void end_word_string(instruction_pointer& ip);
  byte exact_ = 0;  // in run()'s test for the slow path beside TF and the shields
  std::unique_ptr<ExactState> exact_state_;
  Host* host_ = nullptr;
  bool stop_requested_ = false;
  std::uint64_t round_limit_ = 0;
  bool cut_ = false;  // the round limit cut a repeated instruction
  bool halted_ = false;

  std::uint64_t rounds_ = 0;
  // run()'s loop checks nothing else until clocks_ reaches it: no later
  // than the next event, and no more clocks ahead than rounds are left before
  // the limit or the next poll, as every round takes a clock at least.
  std::uint64_t deadline_ = 0;
  std::uint64_t repetitions_ = 0;  // rounds of repeated instructions after their first
  std::uint64_t clocks_ = 0;
  std::uint64_t alarm_ = never;
  std::uint64_t event_at_ = never;  // alarm_, or 0 while an interrupt is requested or HLT waits
  bool intr_ = false;
  bool waiting_ = false;  // HLT, until an interrupt
};

}  // namespace i8086
