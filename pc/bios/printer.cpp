// INT 17h, the BIOS printer service.
#include "pc/bios/services.h"
#include "pc/core/service_numbers.h"

namespace pc {

byte bios_print_character(Machine& m, word printer, byte character) { return m.printers().print(printer, character); }

Service bios_printer_dispatch(Machine& m, Registers& r) {
  switch (r.ah()) {
    case bios_function::print_character:
      r.set_ah(bios_print_character(m, r.dx, r.al()));
      return Service::handled;
    default:
      return Service::not_offered;
  }
}

}  // namespace pc
