// INT 11h, 12h and 1Ah: what the BIOS tells of the machine and its timer.
#include "pc/bios/bios_data.h"
#include "pc/bios/functions.h"
#include "pc/bios/services.h"

namespace pc {

word bios_equipment(Hardware& hw) { return hw.memory().read_word(bios_data_segment, bda::equipment); }

word bios_memory_size_kib(Hardware& hw) { return hw.memory().read_word(bios_data_segment, bda::memory_kib); }

dword bios_ticks(Hardware& hw) {
  hw.update_ticks();
  return make_dword(hw.memory().read_word(bios_data_segment, bda::ticks + 2),
                    hw.memory().read_word(bios_data_segment, bda::ticks));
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
      r.set_al(0);  // midnight has not passed since the last read
      return Service::handled;
    }
    default:
      return Service::not_offered;
  }
}

}  // namespace pc
