// The 8253 timer, the 8259 interrupt controller and the BIOS's tick: what
// a program reads back from ports 40h-43h, 20h, 21h and 61h, and how the
// timer's edges become IRQ 0, INT 08h's count and the time of day.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/bios/bios_data.h"
#include "pc/bios/interrupt_controller.h"
#include "pc/bios/rom.h"
#include "pc/bios/services.h"
#include "pc/bios/timer.h"
#include "support/bytes.h"
#include "support/test_machine.h"

namespace test {
namespace {

using pc::Timer;
using pc::timer_clock;

// One port access at a moment of the timer's clock: a write of `value`, or
// a read that must give `value`.
struct Access {
  timer_clock at;
  word port;
  bool write;
  byte value;
};
constexpr Access out(timer_clock at, word port, byte value) { return {at, port, true, value}; }
constexpr Access in(timer_clock at, word port, byte value) { return {at, port, false, value}; }

// Counts read back as the 8253 gives them: each mode's count at a moment,
// the latch holding a count while the counter runs on, the byte order of
// each access mode, BCD, and channel 2's gate.
TEST(Timer, CountsReadBack) {
  struct Row {
    std::string what;
    std::vector<Access> accesses;
  } rows[] = {
      {"mode 2 with 1000: loaded at the next count, down by one a count, again from 1000",
       {out(0, 0x43, 0x34), out(0, 0x40, 0xE8), out(0, 0x40, 0x03),  // 1000, loaded at 1
        out(11, 0x43, 0x00), in(11, 0x40, 0xDE), in(11, 0x40, 0x03),  // 990 = 03DEh
        out(1001, 0x43, 0x00), in(1001, 0x40, 0xE8), in(1001, 0x40, 0x03)}},
      {"the latch keeps its count until both bytes are read",
       {out(0, 0x43, 0x34), out(0, 0x40, 0x00), out(0, 0x40, 0x10),  // 1000h
        out(101, 0x43, 0x00), in(500, 0x40, 0x9C), out(600, 0x43, 0x00), in(700, 0x40, 0x0F),  // 0F9Ch, the first latch
        in(800, 0x40, 0xE1), in(800, 0x40, 0x0C)}},                                           // unlatched: 0CE1h
      {"low byte only, high byte only",
       {out(0, 0x43, 0x14), out(0, 0x40, 0x50), in(11, 0x40, 0x46),  // mode 2, 50h: 46h after 10
        out(20, 0x43, 0x24), out(20, 0x40, 0x20), in(21 + 256, 0x40, 0x1F)}},  // 2000h less 256: 1Fxxh
      {"mode 3 counts down by two, twice a period",
       {out(0, 0x43, 0x36), out(0, 0x40, 0x64), out(0, 0x40, 0x00),  // 100
        out(11, 0x43, 0x00), in(11, 0x40, 0x50), in(11, 0x40, 0x00),  // 100 - 2 * 10 = 80
        out(51, 0x43, 0x00), in(51, 0x40, 0x64), in(51, 0x40, 0x00),    // the second half from 100 again
        out(61, 0x43, 0x00), in(61, 0x40, 0x50), in(61, 0x40, 0x00)}},
      {"mode 0 runs on past zero",
       {out(0, 0x43, 0x30), out(0, 0x40, 0x05), out(0, 0x40, 0x00),
        out(8, 0x43, 0x00), in(8, 0x40, 0xFE), in(8, 0x40, 0xFF)}},  // 5 - 7 = FFFEh
      {"BCD: 1000 counts down in decimal digits",
       {out(0, 0x43, 0x35), out(0, 0x40, 0x00), out(0, 0x40, 0x10),  // 1000 in BCD
        out(2, 0x43, 0x00), in(2, 0x40, 0x99), in(2, 0x40, 0x09)}},  // 0999
      {"channel 2 holds its count while its gate is low, and starts when it rises",
       {out(0, 0x43, 0xB4), out(0, 0x42, 0x00), out(0, 0x42, 0x01),  // mode 2, 256
        in(50, 0x42, 0x00), in(50, 0x42, 0x01),                        // gate low: 256 still
        out(100, 0x61, 0x01), in(111, 0x42, 0xF6), in(111, 0x42, 0x00)}},  // gate up at 100, loaded at 101: 246
      {"the control port reads FFh; the 8254's read-back is no command on the 8253",
       {in(0, 0x43, 0xFF), out(0, 0x43, 0x34), out(0, 0x40, 0x0A), out(0, 0x40, 0x00), out(5, 0x43, 0xC2),
        in(5, 0x40, 0x06), in(5, 0x40, 0x00)}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    CaptureMachine t;
    pc::Hardware& hw = t.machine;
    for (std::size_t i = 0; i < row.accesses.size(); ++i) {
      const Access& a = row.accesses[i];
      hw.advance_to(a.at * 4);  // four CPU clocks a count at 4.77 MHz
      if (a.write) {
        hw.port_out(a.port, a.value);
      } else {
        EXPECT_EQ(hw.port_in(a.port), a.value) << "access " << i << " at count " << a.at;
      }
    }
  }
}

// Port 61h: its gate and speaker bits read back as written; bit 5 is timer
// 2's output (mode 3: high for the first half of each period).
TEST(Timer, PortBShowsTheGateAndTimerTwo) {
  CaptureMachine t;
  pc::Hardware& hw = t.machine;
  hw.port_out(0x43, 0xB6);  // channel 2, mode 3, 100
  hw.port_out(0x42, 100);
  hw.port_out(0x42, 0);
  hw.port_out(0x61, 0x03);  // gate and speaker on at count 0, counting from 1
  EXPECT_EQ(hw.port_in(0x61) & 0x23, 0x23);
  hw.advance_to((1 + 60) * 4);
  EXPECT_EQ(hw.port_in(0x61) & 0x23, 0x03) << "the second half: output low";
  hw.advance_to((1 + 100 + 10) * 4);
  EXPECT_EQ(hw.port_in(0x61) & 0x20, 0x20) << "the next period";
  hw.port_out(0x61, 0x00);
  EXPECT_EQ(hw.port_in(0x61) & 0x23, 0x20) << "gate low: output high, bits 0 and 1 clear";
}

// The controller: IRQ 0 is the timer's edge; the CPU's acknowledge gives
// vector 08h and puts the line in service until an end of interrupt; a
// masked line waits; OCW3 chooses which register port 20h reads.
TEST(InterruptController, RequestsMasksAndEndOfInterrupt) {
  pc::InterruptController pic;
  EXPECT_EQ(pic.in(0x21), 0xBC) << "the BIOS leaves lines 0, 1 and 6 enabled";
  EXPECT_FALSE(pic.pending());
  pic.request(0);
  EXPECT_EQ(pic.in(0x20), 0x01) << "IRR";
  ASSERT_TRUE(pic.pending());
  EXPECT_EQ(pic.acknowledge(), 0x08);
  EXPECT_EQ(pic.in_service(), 0x01);
  pic.request(0);
  EXPECT_FALSE(pic.pending()) << "line 0 still in service";
  pic.out(0x20, 0x0B);  // OCW3: read ISR
  EXPECT_EQ(pic.in(0x20), 0x01);
  pic.out(0x20, pc::end_of_interrupt);
  EXPECT_EQ(pic.in(0x20), 0x00);
  EXPECT_TRUE(pic.pending()) << "the request that waited";
  pic.out(0x21, 0xFF);
  EXPECT_FALSE(pic.pending()) << "masked";
  pic.out(0x21, 0xBC);
  // Initialization: ICW1 (edge, single, ICW4), ICW2 vector 50h, ICW4.
  pic.out(0x20, 0x13);
  pic.out(0x21, 0x50);
  pic.out(0x21, 0x01);
  EXPECT_EQ(pic.in(0x21), 0x00) << "initialization clears the mask";
  ASSERT_TRUE(pic.pending());
  EXPECT_EQ(pic.acknowledge(), 0x50);
  pic.out(0x20, 0x60);  // specific end of interrupt, line 0
  EXPECT_EQ(pic.in_service(), 0x00);
}

// Channel 0 as the BIOS leaves it: an edge every 65,536 counts, 262,144
// CPU clocks at 4.77 MHz; at 8 MHz the timer keeps its own rate.
TEST(Timer, ChannelZeroTicksAtItsOwnRate) {
  CaptureMachine t;
  pc::Hardware& hw = t.machine;
  ASSERT_EQ(hw.next_timer_event(), 65536u * 4);
  hw.advance_to(65536u * 4 - 1);
  EXPECT_FALSE(hw.interrupt_requested());
  hw.advance_to(65536u * 4);
  EXPECT_TRUE(hw.interrupt_requested());
  EXPECT_EQ(hw.acknowledge_interrupt(), pc::interrupt_vector::timer_tick);
  EXPECT_EQ(hw.next_timer_event(), 2 * 65536u * 4);

  CaptureMachine fast;
  fast.machine.set_cpu_hz(8'000'000);
  // 65,536 counts of 1/1,193,182 s at 8 MHz: 439,403.2 clocks.
  EXPECT_EQ(fast.machine.next_timer_event(), 439404u);
}

// INT 08h's vector leads to the handler in ROM; the tick's service counts
// at 0040:006Ch and wraps at a day's worth, setting the midnight flag that
// INT 1Ah 00h gives once; the time of day moves with the ticks counted.
TEST(Timer, TicksCountTheTimeOfDay) {
  CaptureMachine t;
  pc::Machine& m = t.machine;
  EXPECT_EQ(m.memory().read_word(0, pc::interrupt_vector::timer_tick * 4), pc::rom::timer_handler);
  EXPECT_EQ(m.memory().read_word(0, pc::interrupt_vector::timer_tick * 4 + 2), pc::service_area_segment);
  EXPECT_EQ(m.memory().read_byte(pc::service_area_segment, pc::rom::timer_handler), 0x9C) << "PUSHF";
  pc::dword start = pc::bios_ticks(m);
  EXPECT_EQ(start, pc::ticks_since_midnight(test_time));
  pc::LocalTime before = m.now();
  for (int i = 0; i < 182; ++i) m.count_tick();  // ten seconds
  EXPECT_EQ(pc::bios_ticks(m), start + 182);
  pc::LocalTime after = m.now();
  auto hundredths = [](const pc::LocalTime& l) { return (l.minute * 60 + l.second) * 100 + l.hundredths; };
  EXPECT_EQ(hundredths(after) - hundredths(before), 999) << "182 ticks of 65,536 counts: 9.996 s";

  m.memory().write_word(pc::bios_data_segment, pc::bda::ticks, 0x00AF);
  m.memory().write_word(pc::bios_data_segment, pc::bda::ticks + 2, 0x0018);  // 1800AFh: the day's last tick
  m.count_tick();
  pc::Registers r;
  r.ax = 0x0000;
  ASSERT_EQ(m.interrupt(pc::interrupt_vector::bios_timer, r), pc::Service::handled);
  EXPECT_EQ(r.cx, 0);
  EXPECT_EQ(r.dx, 0);
  EXPECT_EQ(r.al(), 1) << "midnight passed";
  r.ax = 0x0000;
  m.interrupt(pc::interrupt_vector::bios_timer, r);
  EXPECT_EQ(r.al(), 0) << "told once";
}

}  // namespace
}  // namespace test
