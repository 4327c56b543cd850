// INT 21h: decodes the registers and hands each function to its typed service.
#include "pc/dos_services.h"
#include "pc/machine.h"

namespace pc {

namespace function {
constexpr byte character_output = 0x02;
constexpr byte character_input = 0x08;
constexpr byte display_string = 0x09;
constexpr byte buffered_input = 0x0A;
constexpr byte create = 0x3C;
constexpr byte open = 0x3D;
constexpr byte close = 0x3E;
constexpr byte read = 0x3F;
constexpr byte write = 0x40;
constexpr byte remove = 0x41;
constexpr byte seek = 0x42;
constexpr byte terminate = 0x4C;
}  // namespace function

Service dos_dispatch(Machine& m, Registers& r) {
  switch (r.ah()) {
    case function::character_output:
      r.set_al(dos_character_output(m, r.dl()));
      return Service::handled;
    case function::character_input:
      r.set_al(dos_character_input(m));
      return Service::handled;
    case function::display_string:
      dos_display_string(m, r.ds, r.dx);
      return Service::handled;
    case function::buffered_input:
      dos_buffered_input(m, r.ds, r.dx);
      return Service::handled;
    case function::create:
      complete(r, dos_create(m, r.ds, r.dx, r.cx));
      return Service::handled;
    case function::open:
      complete(r, dos_open(m, r.ds, r.dx, r.al()));
      return Service::handled;
    case function::close:
      complete(r, dos_close(m, r.bx));
      return Service::handled;
    case function::read:
      complete(r, dos_read(m, r.bx, r.ds, r.dx, r.cx));
      return Service::handled;
    case function::write:
      complete(r, dos_write(m, r.bx, r.ds, r.dx, r.cx));
      return Service::handled;
    case function::remove:
      complete(r, dos_delete(m, r.ds, r.dx));
      return Service::handled;
    case function::seek: {
      DosResult<dword> moved = dos_seek(m, r.bx, static_cast<dword>(r.cx) << 16 | r.dx, r.al());
      complete(r, moved.failed() ? DosResult<word>(moved.error()) : DosResult<word>(low_word(moved.value())));
      if (!moved.failed()) r.dx = high_word(moved.value());
      return Service::handled;
    }
    case function::terminate:
      dos_terminate(m, r.al());
      return Service::handled;
    default:
      return Service::not_offered;
  }
}

}  // namespace pc
