#include "pc/bios/timer.h"

namespace pc {

namespace {

constexpr byte channel_of(word port) { return static_cast<byte>(port - timer_port::channel_0); }

// A count as the counter holds it: binary, or four BCD digits.
word to_counter(std::uint32_t value, bool bcd) {
  if (!bcd) return static_cast<word>(value);
  value %= 10000;
  return static_cast<word>((value / 1000) << 12 | (value / 100 % 10) << 8 | (value / 10 % 10) << 4 | value % 10);
}

std::uint32_t from_counter(word value, bool bcd) {
  if (!bcd) return value;
  return (value >> 12 & 15) * 1000u + (value >> 8 & 15) * 100u + (value >> 4 & 15) * 10u + (value & 15);
}

// Rising edges at start + k * n, k >= 1, that fall in (after, up_to].
std::uint64_t periodic_edges(timer_clock start, std::uint64_t n, timer_clock after, timer_clock up_to) {
  auto periods = [&](timer_clock t) { return t <= start ? 0 : (t - start) / n; };
  return up_to <= after ? 0 : periods(up_to) - periods(after);
}

}  // namespace

Timer::Timer() {
  channels_[0].mode = 3;
  channels_[0].counting = true;
  channels_[1].mode = 2;
  channels_[1].reload = 18;
  channels_[1].counting = true;
  channels_[2].mode = 3;
  channels_[2].gate = false;
}

std::uint32_t Timer::period(const Channel& c) {
  std::uint32_t n = from_counter(static_cast<word>(c.reload), c.bcd);
  return n != 0 ? n : (c.bcd ? 10000 : 65536);
}

// Modes 1 and 5 count from the gate's trigger; the others from the load.
// Modes 0 and 4 hold their count while the gate is low; 2 and 3 start
// again when it rises, their output high meanwhile.
word Timer::count(const Channel& c, timer_clock now) const {
  std::uint32_t n = period(c);
  bool waits_for_trigger = c.mode == 1 || c.mode == 5;
  if (!c.counting || (waits_for_trigger && !c.triggered)) return to_counter(c.reload, c.bcd);
  timer_clock at = c.paused ? c.paused_at : now;
  if ((c.mode == 2 || c.mode == 3) && !c.gate) return to_counter(n, c.bcd);
  std::uint64_t elapsed = at > c.start ? at - c.start : 0;
  std::uint32_t modulus = c.bcd ? 10000 : 65536;
  switch (c.mode) {
    case 2: return to_counter(n - static_cast<std::uint32_t>(elapsed % n), c.bcd);
    case 3: {
      std::uint32_t high = (n + 1) / 2;
      auto phase = static_cast<std::uint32_t>(elapsed % n);
      std::uint32_t step = phase < high ? phase : phase - high;
      return to_counter(((n & ~1u) - 2 * step) % modulus, c.bcd);
    }
    default:  // 0, 1, 4, 5: down from n, wrapping past 0
      return to_counter(static_cast<std::uint32_t>((n + modulus - elapsed % modulus) % modulus), c.bcd);
  }
}

bool Timer::out_level(const Channel& c, timer_clock now) const {
  std::uint32_t n = period(c);
  if (!c.counting) return c.mode != 0;
  timer_clock at = c.paused ? c.paused_at : now;
  std::uint64_t elapsed = at > c.start ? at - c.start : 0;
  switch (c.mode) {
    case 0: return at >= c.start && elapsed >= n;                       // high at the terminal count, and stays
    case 1: return !c.triggered || elapsed >= n;                        // low from the trigger for n counts
    case 2: return !c.gate || elapsed % n != n - 1;                     // low for the count before each reload
    case 3: return !c.gate || elapsed % n < (n + 1) / 2;                // high for the first half
    case 4: return elapsed != n;                                        // one low count at the terminal count
    default: return !c.triggered || elapsed != n;                       // 5: the same, from the trigger
  }
}

bool Timer::output(unsigned channel, timer_clock now) const { return out_level(channels_[channel], now); }

void Timer::load(Channel& c, word value, timer_clock now) {
  c.reload = value;
  c.counting = true;
  c.paused = false;
  c.start = now + 1;  // the count is loaded at the next clock
  if (c.mode == 1 || c.mode == 5) c.triggered = false;
  if ((c.mode == 0 || c.mode == 4) && !c.gate) {
    c.paused = true;
    c.paused_at = c.start;
  }
}

byte Timer::in(word port, timer_clock now) {
  if (port == timer_port::control) return 0xFF;  // the 8253's control register cannot be read
  Channel& c = channels_[channel_of(port)];
  word value = c.latched.value_or(count(c, now));
  byte result;
  if (c.access == 1) {
    result = low_byte(value);
    c.latched.reset();
  } else if (c.access == 2) {
    result = high_byte(value);
    c.latched.reset();
  } else {
    result = c.read_high_next ? high_byte(value) : low_byte(value);
    if (c.read_high_next) c.latched.reset();
    c.read_high_next = !c.read_high_next;
  }
  return result;
}

void Timer::out(word port, byte value, timer_clock now) {
  if (port == timer_port::control) {
    unsigned select = value >> 6;
    if (select == 3) return;  // the 8254's read-back command: the 8253 has none
    Channel& c = channels_[select];
    unsigned access = (value >> 4) & 3;
    if (access == 0) {  // the counter latch command: a latch already held stays
      if (!c.latched) c.latched = count(c, now);
      return;
    }
    c.access = static_cast<byte>(access);
    byte mode = (value >> 1) & 7;
    c.mode = static_cast<byte>(mode > 5 ? mode - 4 : mode);
    c.bcd = value & 1;
    c.counting = c.triggered = c.paused = false;
    c.write_high_next = c.read_high_next = false;
    c.latched.reset();
    return;
  }
  Channel& c = channels_[channel_of(port)];
  if (c.access == 1) {
    load(c, value, now);
  } else if (c.access == 2) {
    load(c, static_cast<word>(value << 8), now);
  } else if (!c.write_high_next) {
    c.partial = value;
    c.write_high_next = true;
  } else {
    c.write_high_next = false;
    load(c, make_word(value, static_cast<byte>(c.partial)), now);
  }
}

void Timer::set_gate_2(bool high, timer_clock now) {
  Channel& c = channels_[2];
  if (high == c.gate) return;
  c.gate = high;
  if (!c.counting) return;
  switch (c.mode) {
    case 0:
    case 4:
      if (!high) {
        c.paused = true;
        c.paused_at = now;
      } else if (c.paused) {
        c.start += now - c.paused_at;
        c.paused = false;
      }
      break;
    case 1:
    case 5:
    case 2:
    case 3:
      if (high) {  // the rising edge triggers, or starts the count again
        c.start = now + 1;
        c.triggered = true;
      }
      break;
  }
}

std::uint64_t Timer::rising_edges_0(timer_clock after, timer_clock up_to) const {
  const Channel& c = channels_[0];
  if (!c.counting || up_to <= after) return 0;
  std::uint32_t n = period(c);
  switch (c.mode) {
    case 2:
    case 3: return periodic_edges(c.start, n, after, up_to);
    case 0: return c.start + n > after && c.start + n <= up_to ? 1 : 0;
    case 4: return c.start + n + 1 > after && c.start + n + 1 <= up_to ? 1 : 0;
    default: {  // 1 and 5 wait for a trigger channel 0's gate, always high, never gives
      if (!c.triggered) return 0;
      timer_clock edge = c.start + n + (c.mode == 5 ? 1 : 0);
      return edge > after && edge <= up_to ? 1 : 0;
    }
  }
}

std::optional<timer_clock> Timer::next_rising_edge_0(timer_clock now) const {
  const Channel& c = channels_[0];
  if (!c.counting) return std::nullopt;
  std::uint32_t n = period(c);
  timer_clock edge;
  switch (c.mode) {
    case 2:
    case 3:
      edge = now < c.start + n ? c.start + n : c.start + ((now - c.start) / n + 1) * n;
      return edge;
    case 0: edge = c.start + n; break;
    case 4: edge = c.start + n + 1; break;
    default:
      if (!c.triggered) return std::nullopt;
      edge = c.start + n + (c.mode == 5 ? 1 : 0);
      break;
  }
  if (edge <= now) return std::nullopt;
  return edge;
}

}  // namespace pc
