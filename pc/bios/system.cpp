// INT 11h, 12h and 1Ah: what the BIOS tells of the machine and its timer.
#include "pc/bios/functions.h"
#include "pc/bios/services.h"

namespace pc {

word bios_equipment() {
  constexpr word one_printer = 0x4000;          // bits 14-15: printer ports (LPT1)
  constexpr word colour_80_columns = 0x0020;    // bits 4-5: the video mode at start
  return one_printer | colour_80_columns;       // no diskette, coprocessor or serial port
}

word bios_memory_size_kib() { return static_cast<word>(conventional_end * paragraph / 1024); }

dword bios_ticks(Hardware& m) { return ticks_since_midnight(m.clock().now()); }

Service bios_equipment_dispatch(Hardware&, Registers& r) {
  r.ax = bios_equipment();
  return Service::handled;
}

Service bios_memory_size_dispatch(Hardware&, Registers& r) {
  r.ax = bios_memory_size_kib();
  return Service::handled;
}

Service bios_timer_dispatch(Hardware& m, Registers& r) {
  switch (r.ah()) {
    case bios_function::read_ticks: {
      dword ticks = bios_ticks(m);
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
