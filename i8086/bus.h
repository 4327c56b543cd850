// The 8086's bus interface unit clock by clock, for the CPU's exact mode:
// the 6-byte prefetch queue that it fills from CS:IP whenever the bus is
// free and two bytes are free, the bus cycles of four T-states (T1 puts out
// the address, T3 moves the data; a word at an even address in one cycle,
// anything else a byte a cycle) that it runs for the execution unit ahead of
// any fetch not yet begun, and the flush that a jump asks for. Code is run
// from the queue, so a write to bytes already fetched changes nothing that
// runs until the queue is flushed, as on the chip.
//
// Time is counted in the clocks of the CPU. The execution unit asks at the
// clock it has reached; the unit runs the clocks up to it, and can record
// each clock as the hardware suite lists it.
#pragma once

#include <cstdint>
#include <vector>

#include "i8086/types.h"

namespace i8086 {

enum class BusStatus : byte { passive, code, memory_read, memory_write, io_read, io_write, interrupt_acknowledge };
constexpr bool is_write(BusStatus s) { return s == BusStatus::memory_write || s == BusStatus::io_write; }
constexpr bool is_io(BusStatus s) { return s == BusStatus::io_read || s == BusStatus::io_write; }
enum class TState : byte { idle, t1, t2, t3, t4 };
// What the execution unit did with the queue in a clock: read an
// instruction's first byte, read a later byte, or flushed it.
enum class QueueOp : byte { none, first, subsequent, flush };

// The segment register a bus cycle's address came from, as the 8086's S3
// and S4 lines give it.
enum class BusSegment : signed char { none = -1, es = 0, cs = 1, ss = 2, ds = 3 };

// One clock of the bus.
struct BusCycle {
  TState t = TState::idle;
  BusStatus status = BusStatus::passive;  // the bus cycle's kind (the status lines show it at T1 and T2)
  linear address = 0;                     // the bus cycle's address, latched at T1
  BusSegment segment = BusSegment::none;
  bool high_byte = false;  // BHE: the bus cycle moves the high byte
  word data = 0;           // the data moved, at T3
  QueueOp queue = QueueOp::none;
  byte queue_byte = 0;  // the byte the execution unit read
};

class BusUnit {
 public:
  static constexpr unsigned queue_size = 6;

  explicit BusUnit(const byte* memory) : memory_(memory) {}

  // The clock that the unit has run up to.
  std::uint64_t now() const { return now_; }

  // Starts at clock `at` with the queue holding `n` bytes already fetched
  // from cs:ip on, and fetching held back until the first is read, as the
  // hardware suite captures each test.
  void start(std::uint64_t at, word cs, word ip, const byte* queued, unsigned n);
  // Empties the queue and fetches from cs:ip from clock `at` on (after the
  // two clocks a flush takes), recording the flush.
  void flush(std::uint64_t at, word cs, word ip);
  // From clock `at` (or now, if later) no fetch begins until the next flush,
  // as a jump's microcode asks: whether a fetch was then under way.
  bool suspend(std::uint64_t at);
  // The first clock after the bus cycle under way, or now when none is.
  std::uint64_t idle_from() const {
    switch (t_) {
      case TState::t1: return now_ + 3;
      case TState::t2: return now_ + 2;
      case TState::t3: return now_ + 1;
      default: return now_;
    }
  }
  bool suspended() const { return suspended_; }
  // The next byte the queue gives is the one at cs:ip.
  bool holds(word cs, word ip) const;

  // The execution unit reads the queue at clock `at`, or once a byte
  // arrives: the byte, with `at` set to the clock of the read.
  byte read(std::uint64_t& at, QueueOp op);
  // The clock of the next read from `at` on, once a byte is there.
  std::uint64_t next_read(std::uint64_t at);

  // A bus cycle for the execution unit, asked for at clock `at` (memory or
  // I/O, one byte or a word at an even address): its T1's clock, once any
  // fetch under way has ended (and no sooner than `idle` idle clocks after
  // the last bus cycle's T4). No fetch begins in the
  // `warning` clocks before `at`, in which the execution unit already
  // signals it.
  std::uint64_t transfer(std::uint64_t at, BusStatus status, BusSegment segment, linear address, bool high_byte,
                         word data, unsigned warning, unsigned idle = 0);

  // Records every clock run from now on (null: none).
  void record_into(std::vector<BusCycle>* cycles) { record_ = cycles; }

 private:
  void run_to(std::uint64_t clock);
  void run_clock();
  void begin_cycle(bool after_t4);
  unsigned free_bytes() const { return queue_size - count_ - in_flight_; }

  const byte* memory_;
  std::uint64_t now_ = 0;

  struct Entry {
    byte value;
    std::uint64_t ready;  // the first clock the execution unit can read it
  };
  Entry queue_[queue_size] = {};
  unsigned head_ = 0, count_ = 0;
  word cs_ = 0;
  word fetch_ip_ = 0;     // the next offset to fetch
  unsigned in_flight_ = 0;  // bytes of the fetch under way
  std::uint64_t fetch_from_ = 0;  // no fetch begins before this clock
  bool held_ = false;     // fetching held back until the queue is read
  bool suspended_ = false;  // fetching stopped until a flush

  // The bus cycle under way.
  TState t_ = TState::idle;
  BusCycle cycle_;
  bool fetching_ = false;
  bool discard_ = false;  // a flush came during this fetch

  // The execution unit's request, waiting for the bus.
  bool requested_ = false;
  BusCycle request_;
  std::uint64_t request_at_ = 0;
  unsigned request_idle_ = 0;  // the idle clocks it waits for after the last T4
  std::uint64_t last_t4_ = 0;
  std::uint64_t unseen_t4_ = 0;  // the T4 about which room was last made unseen (0: none)
  bool unseen_after_t4_ = false;  // made in the clock after it
  std::uint64_t next_request_ = ~std::uint64_t{0};  // while running up to a request: its clock
  unsigned warning_ = 0;
  std::uint64_t request_begun_ = 0;

  // The queue operation of the clock about to run.
  std::uint64_t queue_op_at_ = ~std::uint64_t{0};
  QueueOp queue_op_ = QueueOp::none;
  byte queue_op_byte_ = 0;

  std::vector<BusCycle>* record_ = nullptr;
};

}  // namespace i8086
