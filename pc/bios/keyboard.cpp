// INT 16h, the BIOS keyboard service: read key only.
#include "pc/bios/functions.h"
#include "pc/bios/services.h"

namespace pc {

word bios_read_key(Hardware& m) { return m.keyboard().read_key().value_or(key::ctrl_z); }

Service bios_keyboard_dispatch(Hardware& m, Registers& r) {
  switch (r.ah()) {
    case bios_function::read_key:
      r.ax = bios_read_key(m);
      return Service::handled;
    default:
      return Service::not_offered;
  }
}

}  // namespace pc
