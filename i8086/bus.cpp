#include "i8086/bus.h"

#include <algorithm>

namespace i8086 {

namespace {

// A byte fetched at T3 is in the queue for the execution unit three clocks
// on, as the queue status lines show its read.
constexpr std::uint64_t queue_latency = 3;
// A fetch begins two clocks after a read makes room in a full queue, and
// two clocks after a flush.
constexpr std::uint64_t fetch_delay = 2;
// Room made about a bus cycle's end goes unseen: the fetch begins four
// clocks after its T4.
constexpr std::uint64_t unseen_room_delay = 4;
// The execution unit's request begins its bus cycle two clocks after it
// asks on an idle bus, or right after the T4 of a bus cycle under way when
// it asks; asked for after a T4, no sooner than two idle clocks after it.
constexpr std::uint64_t request_latency = 2;
constexpr std::uint64_t idle_after_t4 = 2;
// Room unseen about a T4 holds requests back till these clocks after it.
constexpr std::uint64_t unseen_hold = 6, unseen_early_write_hold = 4;

}  // namespace

void BusUnit::start(std::uint64_t at, word cs, word ip, const byte* queued, unsigned n) {
  now_ = at;
  cs_ = cs;
  head_ = 0;
  count_ = std::min(n, queue_size);
  for (unsigned i = 0; i < count_; ++i) queue_[i] = {queued[i], at};
  fetch_ip_ = static_cast<word>(ip + count_);
  in_flight_ = 0;
  t_ = TState::idle;
  fetching_ = discard_ = requested_ = suspended_ = false;
  held_ = count_ > 0;
  fetch_from_ = at;
  unseen_t4_ = 0;
}

bool BusUnit::holds(word cs, word ip) const {
  return cs == cs_ && static_cast<word>(fetch_ip_ - count_ - in_flight_) == ip;
}

bool BusUnit::suspend(std::uint64_t at) {
  run_to(at);
  suspended_ = true;
  // The clock `at` is still to run: the fetch is under way if it is then
  // at T2 or T3.
  return fetching_ && (t_ == TState::t1 || t_ == TState::t2);
}

void BusUnit::flush(std::uint64_t at, word cs, word ip) {
  run_to(at);
  suspended_ = false;
  count_ = 0;
  head_ = 0;
  if (fetching_) discard_ = true;
  in_flight_ = 0;
  cs_ = cs;
  fetch_ip_ = ip;
  held_ = false;
  fetch_from_ = at + fetch_delay;
  queue_op_at_ = at;
  queue_op_ = QueueOp::flush;
  queue_op_byte_ = 0;
}

std::uint64_t BusUnit::next_read(std::uint64_t at) {
  run_to(at);
  for (;;) {
    if (count_ && queue_[head_].ready <= now_) return now_;
    run_clock();
  }
}

byte BusUnit::read(std::uint64_t& at, QueueOp op) {
  at = next_read(at);
  byte value = queue_[head_].value;
  bool was_full = free_bytes() < 2 || held_;
  head_ = (head_ + 1) % queue_size;
  --count_;
  if (was_full && free_bytes() >= 2) {
    held_ = false;
    // Room made in a bus cycle's T4 or the clock after goes unseen till
    // later: no fetch begins till four clocks after that T4.
    if (t_ == TState::t3 || t_ == TState::t4) {
      unseen_t4_ = t_ == TState::t3 ? at : at - 1;
      unseen_after_t4_ = t_ == TState::t4;
      fetch_from_ = std::max(fetch_from_, unseen_t4_ + unseen_room_delay);
    } else {
      fetch_from_ = std::max(fetch_from_, at + fetch_delay);
    }
  }
  queue_op_at_ = at;
  queue_op_ = op;
  queue_op_byte_ = value;
  return value;
}

std::uint64_t BusUnit::transfer(std::uint64_t at, BusStatus status, BusSegment segment, linear address,
                                bool high_byte, word data, unsigned warning, unsigned idle) {
  next_request_ = at;
  warning_ = warning;
  run_to(at);
  next_request_ = ~std::uint64_t{0};
  requested_ = true;
  request_at_ = at;
  request_idle_ = idle;
  request_ = {};
  request_.status = status;
  request_.segment = segment;
  request_.address = address;
  request_.high_byte = high_byte;
  request_.data = data;
  while (requested_) run_clock();
  return request_begun_;
}

void BusUnit::run_to(std::uint64_t clock) {
  while (now_ < clock) run_clock();
}

// The bus cycle that begins at T1 in this clock, if any: the execution
// unit's, or else a fetch when two bytes are free.
void BusUnit::begin_cycle(bool after_t4) {
  if (requested_) {
    // Asked for before the T4 of the bus cycle under way, it follows that
    // T4; asked for later, it begins two clocks on, and no sooner than two
    // idle clocks after that T4.
    const bool before_t4 = after_t4 && request_at_ < now_ - 1;
    if (!before_t4 && (now_ < request_at_ + request_latency || now_ <= last_t4_ + idle_after_t4)) return;
    if (unseen_t4_) {
      // Room unseen about a T4 holds reads back till six clocks after it,
      // and writes till four, or six when the room was made after the T4 or
      // the write asked for three clocks or more after it.
      const bool write = is_write(request_.status);
      const bool late = !write || unseen_after_t4_ || request_at_ >= unseen_t4_ + 3;
      if (now_ < unseen_t4_ + (late ? unseen_hold : unseen_early_write_hold)) return;
    }
    if (request_idle_ && now_ <= last_t4_ + request_idle_) return;
    requested_ = false;
    request_begun_ = now_;
    cycle_ = request_;
    fetching_ = false;
    t_ = TState::t1;
    return;
  }
  if (held_ || suspended_ || now_ < fetch_from_ || free_bytes() < 2) return;
  if (next_request_ - now_ <= warning_) return;
  cycle_ = {};
  cycle_.status = BusStatus::code;
  cycle_.segment = BusSegment::cs;
  cycle_.address = to_linear(cs_, fetch_ip_);
  cycle_.high_byte = true;  // a word at an even address, the odd byte alone otherwise
  in_flight_ = (fetch_ip_ & 1) ? 1 : 2;
  fetch_ip_ = static_cast<word>(fetch_ip_ + in_flight_);
  fetching_ = true;
  discard_ = false;
  t_ = TState::t1;
}

void BusUnit::run_clock() {
  switch (t_) {
    case TState::t1: t_ = TState::t2; break;
    case TState::t2:
      t_ = TState::t3;
      if (fetching_) {
        // The bytes come in as memory holds them now.
        word data = 0;
        for (unsigned i = 0; i < in_flight_; ++i) {
          linear a = (cycle_.address + i) % memory_size;
          byte v = memory_[a];
          data = static_cast<word>(data | v << (8 * (a & 1)));
          if (!discard_) queue_[(head_ + count_++) % queue_size] = {v, now_ + queue_latency};
        }
        cycle_.data = data;
        in_flight_ = 0;
      }
      break;
    case TState::t3:
      t_ = TState::t4;
      last_t4_ = now_;
      break;
    case TState::t4:
    case TState::idle: {
      bool after_t4 = t_ == TState::t4;
      t_ = TState::idle;
      fetching_ = false;
      begin_cycle(after_t4);
      break;
    }
  }
  if (record_) {
    BusCycle c;
    c.t = t_;
    if (t_ != TState::idle) {
      c.address = cycle_.address;
      c.segment = cycle_.segment;
      c.high_byte = cycle_.high_byte;
      c.status = cycle_.status;
      if (t_ == TState::t3) c.data = cycle_.data;
    }
    if (queue_op_at_ == now_) {
      c.queue = queue_op_;
      c.queue_byte = queue_op_byte_;
    }
    record_->push_back(c);
  }
  ++now_;
}

}  // namespace i8086
