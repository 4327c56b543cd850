// INT 21h: decodes the registers and hands each function to its typed service.
#include "pc/dos_services.h"
#include "pc/machine.h"
#include "pc/service_numbers.h"

namespace pc {

// Each service gets plain values taken from the registers, not r itself. The character functions
// store their result in AL, while functions that can fail pass a DosResult to complete. A number
// with no case leaves the registers as they came.
Service dos_dispatch(Machine& m, Registers& r) {
  switch (r.ah()) {
    case dos_function::character_output:
      r.set_al(dos_character_output(m, r.dl()));
      return Service::handled;
    case dos_function::character_input:
      r.set_al(dos_character_input(m));
      return Service::handled;
    case dos_function::display_string:
      dos_display_string(m, r.ds, r.dx);
      return Service::handled;
    case dos_function::buffered_input:
      dos_buffered_input(m, r.ds, r.dx);
      return Service::handled;
    case dos_function::create:
      complete(r, dos_create(m, r.ds, r.dx, r.cx));
      return Service::handled;
    case dos_function::open:
      complete(r, dos_open(m, r.ds, r.dx, r.al()));
      return Service::handled;
    case dos_function::close:
      complete(r, dos_close(m, r.bx));
      return Service::handled;
    case dos_function::read:
      complete(r, dos_read(m, r.bx, r.ds, r.dx, r.cx));
      return Service::handled;
    case dos_function::write:
      complete(r, dos_write(m, r.bx, r.ds, r.dx, r.cx));
      return Service::handled;
    case dos_function::remove:
      complete(r, dos_delete(m, r.ds, r.dx));
      return Service::handled;
    case dos_function::seek: {
      // CX is the high half of the distance and DX the low: FFFFh and FFFEh make FFFFFFFEh, or -2
      // as a signed distance.
      DosResult<dword> moved = dos_seek(m, r.bx, static_cast<dword>(r.cx) << 16 | r.dx, r.al());
      complete(r, moved.failed() ? DosResult<word>(moved.error()) : DosResult<word>(low_word(moved.value())));
      // A new pointer of 00012345h gives 2345h to complete and 0001h to DX; after an error this
      // line leaves DX alone.
      if (!moved.failed()) r.dx = high_word(moved.value());
      return Service::handled;
    }
    case dos_function::terminate:
      dos_terminate(m, r.al());
      return Service::handled;
    default:
      return Service::not_offered;
  }
}

}  // namespace pc
