// The PC's hardware, which the BIOS drives: the megabyte of memory, with the
// interrupt vectors, the BIOS data area and the screen in place as at
// power-on; the video card, the timer and the interrupt controller; and the
// devices. Time is emulated: it moves with the CPU's clocks, so that the
// same program and input see the same ticks.
#pragma once

#include <chrono>
#include <optional>

#include "pc/bios/interrupt_controller.h"
#include "pc/bios/keyboard_controller.h"
#include "pc/bios/timer.h"
#include "pc/bios/video_card.h"
#include "pc/core/memory.h"
#include "pc/core/work.h"
#include "pc/host/devices.h"

namespace pc {

class Hardware {
 public:
  explicit Hardware(Devices devices);
  Hardware(const Hardware&) = delete;
  Hardware& operator=(const Hardware&) = delete;

  Memory& memory() { return memory_; }
  const Memory& memory() const { return memory_; }
  ConsoleOutput& console() { return *devices_.console; }
  // The redirected standard output; nullptr when it is the console.
  ConsoleOutput* standard_output() { return devices_.standard_output.get(); }
  bool standard_input_redirected() const { return devices_.standard_input_redirected; }
  Keyboard& keyboard() { return *devices_.keyboard; }
  // The console's and standard output's bytes held back go out: now, or
  // once they have waited long enough.
  void flush_output() {
    if (devices_.console) devices_.console->flush();
    if (devices_.standard_output) devices_.standard_output->flush();
  }
  void flush_output_when_due() {
    if (devices_.console) devices_.console->flush_when_due();
    if (devices_.standard_output) devices_.standard_output->flush_when_due();
  }
  Printers& printers() { return *devices_.printers; }
  // The drive of that index (A: is 0), or nullptr when there is none.
  Drive* drive(byte index) { return index < drive_count ? devices_.drives[index].get() : nullptr; }
  Drive& drive_c() { return *devices_.drives[drive_index::c]; }
  // Puts a drive in at that index (A: is 0), in place of any there was.
  void set_drive(byte index, std::unique_ptr<Drive> drive) {
    drive->set_index(index);
    devices_.drives[index] = std::move(drive);
  }
  Clock& clock() { return *devices_.clock; }
  VideoCard& video() { return video_; }
  const VideoCard& video() const { return video_; }
  // What the services spend for the program, against the run's budget.
  Work& work() { return work_; }

  // IN and OUT: the video card, the timer (40h-43h), the interrupt
  // controller (20h, 21h), on a PC AT the keyboard controller's A20 line
  // (60h, 64h, 92h), and port 61h (bit 0 timer 2's gate, bit 1 the
  // speaker's data, read back; bit 5 reads timer 2's output, bit 4 toggles
  // with each memory refresh, timer 1's period) answer; any other port
  // reads FFh and takes nothing.
  byte port_in(word port);
  void port_out(word port, byte value);

  // The CPU's clock rate, 4.77 MHz (four CPU clocks a timer count) unless
  // set otherwise; the timer keeps its own 1,193,182 Hz whatever it is.
  static constexpr std::uint64_t default_cpu_hz = 4 * timer_hz;
  void set_cpu_hz(std::uint64_t hz) { cpu_hz_ = hz; }
  std::uint64_t cpu_hz() const { return cpu_hz_; }
  // Time moves on to the CPU's clock `cpu_clocks` (never back): the timer's
  // channel 0 edges on the way are IRQ 0 requests.
  void advance_to(std::uint64_t cpu_clocks);
  // The CPU clock of channel 0's next edge, if one is to come.
  std::optional<std::uint64_t> next_timer_event() const;
  // The same, when that edge can interrupt the CPU: none while IRQ 0 is
  // masked, or in service (its handler has sent no end of interrupt), when
  // the edge only waits at the controller until a port's access catches up.
  std::optional<std::uint64_t> next_interrupt_event() const;
  // The interrupt controller's request to the CPU, and its acknowledge.
  bool interrupt_requested() const { return pic_.pending().has_value(); }
  byte acknowledge_interrupt() { return pic_.acknowledge(); }
  Timer& timer() { return timer_; }
  InterruptController& interrupt_controller() { return pic_; }

  // The BIOS's part of INT 08h: one tick more at 0040:006Ch; at a day's
  // worth (1800B0h) the count starts again at 0 and 0040:0070h is set.
  void count_tick();
  // The time of day: the clock's at power-on, moved on by the ticks the
  // timer has counted since (at about 18.2 a second).
  LocalTime now() const;

  // The screen as the video card shows it now.
  TextScreen screen() const { return video_.screen(memory_); }
  // Brings the display up to date with the screen: when forced (a program
  // is about to wait for a key, or the run ends) at once, else at most
  // 30 times a second. Nothing when there is no display.
  void refresh_display(bool force);
  // The run is over: the display shows the last screen and lets go.
  void close_display();

  // The ticks since midnight, at 0040:006Ch.
  dword ticks() const;

 private:
  timer_clock timer_time(std::uint64_t cpu_clocks) const;
  Memory memory_;
  Devices devices_;
  VideoCard video_;
  Work work_;
  Timer timer_;
  InterruptController pic_;
  KeyboardController keyboard_controller_;  // a PC AT's alone
  bool at() const;
  std::uint64_t cpu_hz_ = default_cpu_hz;
  std::uint64_t cpu_clocks_ = 0;
  byte port_b_ = 0;                     // port 61h's bits as last written
  LocalTime powered_on_;                // the clock's time at power-on
  // now() as last worked out, and the tick count it is of: the time moves
  // on by ticks alone, so a program that asks many times a tick is
  // answered from here.
  mutable LocalTime last_now_;
  mutable std::uint64_t last_now_ticks_ = ~std::uint64_t{0};
  std::uint64_t ticks_counted_ = 0;     // by INT 08h since
  std::optional<std::chrono::steady_clock::time_point> last_shown_;
};

}  // namespace pc
