#include "pc/bios/hardware.h"

#include "pc/bios/bios_data.h"
#include "pc/bios/services.h"
#include "pc/core/vector_table.h"

namespace pc {

namespace {

constexpr word lpt1_port = 0x378;

// What the BIOS leaves in its data area before the first program runs: the
// equipment and memory, the printer port, an empty keyboard buffer; the
// screen is then set to mode 03h, which clears it.
void power_on(Hardware& hw) {
  Memory& m = hw.memory();
  m.fill(bios_data_segment, 0, sizeof(BiosDataArea), 0);
  m.write_word(bios_data_segment, bda::printer_ports, lpt1_port);
  m.write_word(bios_data_segment, bda::equipment, bios_equipment_at_power_on);
  m.write_word(bios_data_segment, bda::memory_kib, static_cast<word>(conventional_end * paragraph / 1024));
  m.write_word(bios_data_segment, bda::keyboard_start, bda::keyboard_buffer);
  m.write_word(bios_data_segment, bda::keyboard_end, bda::keyboard_buffer + 32);
  m.write_word(bios_data_segment, bda::keyboard_head, bda::keyboard_buffer);
  m.write_word(bios_data_segment, bda::keyboard_tail, bda::keyboard_buffer);
  bios_set_video_mode(hw, 0x03);
  hw.update_ticks();
}

}  // namespace

Hardware::Hardware(Devices devices) : devices_(std::move(devices)) {
  if (!devices_.clock) devices_.clock = std::make_unique<HostClock>();
  write_vector_table(memory_);
  power_on(*this);
}

byte Hardware::port_in(word port) { return video_.answers(port) ? video_.in(port) : 0xFF; }

void Hardware::port_out(word port, byte value) {
  if (video_.answers(port)) video_.out(port, value);
}

void Hardware::refresh_display(bool force) {
  if (!devices_.display) return;
  constexpr auto interval = std::chrono::milliseconds(33);
  auto now = std::chrono::steady_clock::now();
  if (!force && last_shown_ && now - *last_shown_ < interval) return;
  last_shown_ = now;
  devices_.display->show(screen());
}

void Hardware::close_display() {
  if (!devices_.display) return;
  devices_.display->show(screen());
  devices_.display->close();
}

void Hardware::update_ticks() {
  dword ticks = ticks_since_midnight(clock().now());
  memory_.write_word(bios_data_segment, bda::ticks, low_word(ticks));
  memory_.write_word(bios_data_segment, bda::ticks + 2, high_word(ticks));
}

}  // namespace pc
