// INT 17h, the BIOS printer service.
#include "pc/bios/functions.h"
#include "pc/bios/services.h"

namespace pc {

byte bios_print_character(Hardware& hw, word printer, byte character) { return hw.printers().print(printer, character); }

Service bios_printer_dispatch(Hardware& m, Registers& r) {
  switch (r.ah()) {
    case bios_function::print_character:
      r.set_ah(bios_print_character(m, r.dx, r.al()));
      return Service::handled;
    default:
      return Service::not_offered;
  }
}

}  // namespace pc
