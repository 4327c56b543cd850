// INT 10h, the BIOS video service: teletype output only.
#include "pc/bios_services.h"

namespace pc {

namespace service {
constexpr byte teletype = 0x0E;
}

void bios_teletype(Machine& m, byte page, byte character) {
  // Only page 0 is on the screen; what goes to another page is not seen.
  if (page == 0) m.console().write(std::vector<byte>{character});
}

Service bios_video_dispatch(Machine& m, Registers& r) {
  switch (r.ah()) {
    case service::teletype:
      bios_teletype(m, r.bh(), r.al());
      return Service::handled;
    default:
      return Service::not_offered;
  }
}

}  // namespace pc
