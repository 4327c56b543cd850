// INT 11h, 12h and 1Ah: what the BIOS tells of the machine and its timer.
#include "pc/bios/bios_data.h"
#include "pc/bios/functions.h"
#include "pc/bios/rom.h"
#include "pc/bios/services.h"

namespace pc {

word bios_equipment(Hardware& hw) { return hw.memory().read_word(bios_data_segment, bda::equipment); }

word bios_memory_size_kib(Hardware& hw) { return hw.memory().read_word(bios_data_segment, bda::memory_kib); }

dword bios_ticks(Hardware& hw) { return hw.ticks(); }

bool bios_take_midnight(Hardware& hw) {
  bool passed = hw.memory().read_byte(bios_data_segment, bda::midnight) != 0;
  hw.memory().write_byte(bios_data_segment, bda::midnight, 0);
  return passed;
}

Service bios_timer_tick_dispatch(Hardware& hw, Registers&) {
  hw.count_tick();
  return Service::handled;
}

namespace {

byte bcd(int value) { return static_cast<byte>((value / 10 % 10) << 4 | value % 10); }

}  // namespace

ClockTime bios_clock_time(Hardware& hw) {
  LocalTime t = hw.now();
  return {bcd(t.hour), bcd(t.minute), bcd(t.second), 0};
}

ClockDate bios_clock_date(Hardware& hw) {
  LocalTime t = hw.now();
  return {bcd(t.year / 100), bcd(t.year % 100), bcd(t.month), bcd(t.day)};
}

// INT 15h: a PC's BIOS has none of the AT's system services (carry set,
// AH 86h); a PC AT's answers C0h with its configuration table at ES:BX.
Service bios_system_dispatch(Hardware& hw, Registers& r) {
  constexpr byte unsupported = 0x86, configuration = 0xC0;
  const bool at = hw.memory().read_byte(service_area_segment, model_byte_offset) == machine_model::at;
  if (at && r.ah() == configuration) {
    r.es = service_area_segment;
    r.bx = rom::configuration_table;
    r.set_ah(0);
    r.set_carry(false);
    return Service::handled;
  }
  r.set_ah(unsupported);
  r.set_carry(true);
  return Service::handled;
}

Service bios_equipment_dispatch(Hardware& hw, Registers& r) {
  r.ax = bios_equipment(hw);
  return Service::handled;
}

Service bios_memory_size_dispatch(Hardware& hw, Registers& r) {
  r.ax = bios_memory_size_kib(hw);
  return Service::handled;
}

Service bios_timer_dispatch(Hardware& hw, Registers& r) {
  switch (r.ah()) {
    case bios_function::read_ticks: {
      dword ticks = bios_ticks(hw);
      r.cx = high_word(ticks);
      r.dx = low_word(ticks);
      r.set_al(bios_take_midnight(hw) ? 1 : 0);
      return Service::handled;
    }
    case bios_function::read_clock_time: {
      ClockTime t = bios_clock_time(hw);
      r.cx = make_word(t.hours, t.minutes);
      r.dx = make_word(t.seconds, t.daylight_saving);
      r.set_carry(false);
      return Service::handled;
    }
    case bios_function::read_clock_date: {
      ClockDate d = bios_clock_date(hw);
      r.cx = make_word(d.century, d.year);
      r.dx = make_word(d.month, d.day);
      r.set_carry(false);
      return Service::handled;
    }
    case bios_function::set_clock_time:
    case bios_function::set_clock_date:
      r.set_carry(false);
      return Service::handled;
    default:
      return Service::not_offered;
  }
}

}  // namespace pc
