// INT 21h: decodes the registers and hands each function to its typed service.
#include "pc/dos_services.h"
#include "pc/machine.h"

namespace pc {

namespace function {
constexpr byte display_string = 0x09;
constexpr byte terminate = 0x4C;
}  // namespace function

Service dos_dispatch(Machine& m, Registers& r) {
  switch (r.ah()) {
    case function::display_string:
      dos_display_string(m, r.ds, r.dx);
      return Service::handled;
    case function::terminate:
      dos_terminate(m, r.al());
      return Service::handled;
    default:
      return Service::not_offered;
  }
}

}  // namespace pc
