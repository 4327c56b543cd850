#include "pc/bios/hardware.h"

#include "pc/bios/bios_data.h"
#include "pc/bios/rom.h"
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
  bios_count_disks(hw);
  bios_set_video_mode(hw, 0x03);
  dword ticks = ticks_since_midnight(hw.now());
  m.write_word(bios_data_segment, bda::ticks, low_word(ticks));
  m.write_word(bios_data_segment, bda::ticks + 2, high_word(ticks));
  // The timer interrupt's handler in ROM, which the vector leads to.
  m.write_bytes(service_area_segment, rom::timer_handler, rom::timer_handler_code());
  m.write_bytes(service_area_segment, rom::ctrl_c_return, rom::return_code_to(interrupt_vector::ctrl_c_return));
  m.write_bytes(service_area_segment, rom::critical_return, rom::return_code_to(interrupt_vector::critical_return));
  m.write_bytes(service_area_segment, rom::key_wait_bios, rom::key_wait_code(interrupt_vector::bios_keyboard));
  m.write_bytes(service_area_segment, rom::key_wait_dos, rom::key_wait_code(interrupt_vector::dos));
  m.write_bytes(service_area_segment, rom::key_wait_interpreter,
                rom::key_wait_code(interrupt_vector::command_interpreter));
  m.write_bytes(service_area_segment, rom::configuration_table, rom::configuration_table_bytes());
  bios_set_machine_model(hw, machine_model::pc);
  m.write_word(0, interrupt_vector::timer_tick * vector_size, rom::timer_handler);
}

constexpr word port_b = 0x61;
constexpr byte port_b_gate_2 = 0x01, port_b_speaker_data = 0x02, port_b_refresh = 0x10, port_b_timer_2_out = 0x20;
constexpr dword ticks_a_day = 0x1800B0;

}  // namespace

Hardware::Hardware(Devices devices) : devices_(std::move(devices)) {
  // A key is read after what the program wrote before it has gone out.
  if (devices_.keyboard) devices_.keyboard->set_read_hook([this] { flush_output(); });
  if (!devices_.clock) devices_.clock = std::make_unique<HostClock>();
  // Without a folder for C:, every name on it is not found; A: and B: are
  // the PC's diskette drives, empty unless given a disk.
  if (!devices_.drives[drive_index::c]) devices_.drives[drive_index::c] = std::make_unique<FolderDrive>("");
  for (byte i : {drive_index::a, drive_index::b})
    if (!devices_.drives[i]) devices_.drives[i] = std::make_unique<EmptyDrive>();
  for (byte i = 0; i < drive_count; ++i)
    if (devices_.drives[i]) devices_.drives[i]->set_index(i);
  powered_on_ = clock().now();
  write_vector_table(memory_);
  power_on(*this);
}

byte Hardware::port_in(word port) {
  if (video_.answers(port)) return video_.in(port);
  timer_clock now = timer_time(cpu_clocks_);
  if (timer_.answers(port)) return timer_.in(port, now);
  if (pic_.answers(port)) return pic_.in(port);
  if (KeyboardController::answers(port) && at()) return keyboard_controller_.in(port);
  if (port == port_b) {
    constexpr std::uint64_t refresh_period = 18;
    byte b = static_cast<byte>(port_b_ & (port_b_gate_2 | port_b_speaker_data));
    if (timer_.output(2, now)) b |= port_b_timer_2_out;
    if ((now / refresh_period) & 1) b |= port_b_refresh;
    return b;
  }
  return 0xFF;
}

void Hardware::port_out(word port, byte value) {
  timer_clock now = timer_time(cpu_clocks_);
  if (video_.answers(port)) {
    video_.out(port, value);
  } else if (timer_.answers(port)) {
    timer_.out(port, value, now);
  } else if (pic_.answers(port)) {
    pic_.out(port, value);
  } else if (KeyboardController::answers(port) && at()) {
    keyboard_controller_.out(port, value);
    memory_.set_a20(keyboard_controller_.a20());
  } else if (port == port_b) {
    port_b_ = value;
    timer_.set_gate_2(value & port_b_gate_2, now);
  }
}

namespace {

// a * b / c rounded down, without overflow for b and c below 2^32.
std::uint64_t scaled(std::uint64_t a, std::uint64_t b, std::uint64_t c) { return a / c * b + a % c * b / c; }

}  // namespace

timer_clock Hardware::timer_time(std::uint64_t cpu_clocks) const { return scaled(cpu_clocks, timer_hz, cpu_hz_); }

void Hardware::advance_to(std::uint64_t cpu_clocks) {
  if (cpu_clocks <= cpu_clocks_) return;
  if (timer_.rising_edges_0(timer_time(cpu_clocks_), timer_time(cpu_clocks)) != 0) pic_.request(0);
  cpu_clocks_ = cpu_clocks;
}

std::optional<std::uint64_t> Hardware::next_timer_event() const {
  std::optional<timer_clock> edge = timer_.next_rising_edge_0(timer_time(cpu_clocks_));
  if (!edge) return std::nullopt;
  // The first CPU clock whose timer time reaches the edge.
  std::uint64_t at = scaled(*edge, cpu_hz_, timer_hz);
  return timer_time(at) >= *edge ? at : at + 1;
}

std::optional<std::uint64_t> Hardware::next_interrupt_event() const {
  constexpr byte timer_line = 0x01;
  if ((pic_.mask() | pic_.in_service()) & timer_line) return std::nullopt;
  return next_timer_event();
}

dword Hardware::ticks() const {
  return make_dword(memory_.read_word(bios_data_segment, bda::ticks + 2),
                    memory_.read_word(bios_data_segment, bda::ticks));
}

void Hardware::count_tick() {
  ++ticks_counted_;
  dword t = ticks() + 1;
  if (t >= ticks_a_day) {
    t = 0;
    memory_.write_byte(bios_data_segment, bda::midnight, 1);
  }
  memory_.write_word(bios_data_segment, bda::ticks, low_word(t));
  memory_.write_word(bios_data_segment, bda::ticks + 2, high_word(t));
}

LocalTime Hardware::now() const {
  if (ticks_counted_ == last_now_ticks_) return last_now_;
  // Hundredths since power-on: a tick is 65,536 timer counts.
  std::uint64_t hundredths = ticks_counted_ * 65536 * 100 / timer_hz;
  last_now_ = later_by(powered_on_, hundredths);
  last_now_ticks_ = ticks_counted_;
  return last_now_;
}

void Hardware::refresh_display(bool force) {
  if (!devices_.display) return;
  flush_output();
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


bool Hardware::at() const {
  return memory_.read_byte(service_area_segment, model_byte_offset) == machine_model::at;
}

void bios_set_machine_model(Hardware& hw, byte model) {
  hw.memory().write_byte(service_area_segment, model_byte_offset, model);
  // A PC AT's 24 address lines reach past the megabyte, as far as its A20
  // line lets them.
  if (model == machine_model::at) hw.memory().hold_high_memory_area();
}

}  // namespace pc
