// INT 10h, the BIOS video service: teletype output only.
#include "pc/bios_services.h"
#include "pc/service_numbers.h"

namespace pc {

void bios_teletype(Machine& m, byte page, byte character) {
  // Only page 0 is on the screen; what goes to another page is not seen.
  if (page == 0) m.console().write(std::vector<byte>{character});
}

Service bios_video_dispatch(Machine& m, Registers& r) {
  switch (r.ah()) {
    case bios_function::teletype:
      bios_teletype(m, r.bh(), r.al());
      return Service::handled;
    default:
      return Service::not_offered;
  }
}

}  // namespace pc
