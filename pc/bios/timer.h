// The 8253 programmable interval timer at ports 40h-43h: three 16-bit
// down-counters clocked at 1,193,182 Hz. Channel 0's output is IRQ 0, the
// timer tick; channel 1's refreshes memory; channel 2's gate and output
// are port 61h's bits (the speaker). Worked out lazily from the time of
// the last write: the counters' state at any moment is a function of it,
// so nothing runs between a program's reads.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "pc/core/types.h"

namespace pc {

// Time on the timer's own clock: 1,193,182 counts a second.
using timer_clock = std::uint64_t;
constexpr std::uint64_t timer_hz = 1'193'182;

namespace timer_port {
constexpr word channel_0 = 0x40;
constexpr word channel_2 = 0x42;
constexpr word control = 0x43;
}  // namespace timer_port

class Timer {
 public:
  // The channels as the BIOS leaves them: 0 in mode 3 with a count of
  // 65,536 (18.2 ticks a second), 1 in mode 2 with 18 (the refresh), 2 not
  // yet given a count, its gate low.
  Timer();

  bool answers(word port) const { return port >= timer_port::channel_0 && port <= timer_port::control; }
  // A port read or written at timer time `now` (never earlier than the last).
  byte in(word port, timer_clock now);
  void out(word port, byte value, timer_clock now);

  // Channel 2's gate (port 61h bit 0), changed at `now`.
  void set_gate_2(bool high, timer_clock now);
  bool gate_2() const { return channels_[2].gate; }
  bool output(unsigned channel, timer_clock now) const;

  // Channel 0's rising edges in (after, up_to]: the IRQ 0 requests between
  // two moments.
  std::uint64_t rising_edges_0(timer_clock after, timer_clock up_to) const;
  // The time of channel 0's first rising edge after `now`; nullopt when none
  // is to come (a one-shot mode that has fired, or no count).
  std::optional<timer_clock> next_rising_edge_0(timer_clock now) const;

 private:
  struct Channel {
    byte mode = 0;          // 0-5 (6 and 7 are 2 and 3)
    byte access = 3;        // 1 low byte, 2 high byte, 3 low then high
    bool bcd = false;
    std::uint32_t reload = 0;   // the count written (0 is the largest: 65,536, or 10,000 in BCD)
    bool counting = false;      // a count has been written since the mode was set
    bool gate = true;
    timer_clock start = 0;      // when counting began (the count's load, or the gate's trigger)
    bool triggered = false;     // modes 1 and 5: a gate edge has started the count
    word partial = 0;           // the low byte of a count being written in two
    bool write_high_next = false;
    std::optional<word> latched;
    bool read_high_next = false;
    timer_clock paused_at = 0;  // modes 0 and 4 stop while the gate is low: the count is held
    bool paused = false;
  };

  // The count and the output of a channel at `now`.
  word count(const Channel& c, timer_clock now) const;
  bool out_level(const Channel& c, timer_clock now) const;
  static std::uint32_t period(const Channel& c);
  void load(Channel& c, word value, timer_clock now);

  std::array<Channel, 3> channels_;
};

}  // namespace pc
