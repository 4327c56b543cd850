// INT 10h, the BIOS video service: teletype output, and what the console
// can tell of the cursor and the video mode.
#include "pc/bios/functions.h"
#include "pc/bios/services.h"

namespace pc {

void bios_teletype(Hardware& m, byte page, byte character) {
  // Only page 0 is on the screen; what goes to another page is not seen.
  if (page == 0) m.console().write(std::vector<byte>{character});
}

CursorState bios_cursor(Hardware&, byte) { return {}; }

VideoMode bios_video_mode(Hardware&) { return {}; }

Service bios_video_dispatch(Hardware& m, Registers& r) {
  switch (r.ah()) {
    case bios_function::cursor_position: {
      CursorState c = bios_cursor(m, r.bh());
      r.dx = make_word(c.row, c.column);
      r.cx = make_word(c.first_line, c.last_line);
      return Service::handled;
    }
    case bios_function::video_mode: {
      VideoMode v = bios_video_mode(m);
      r.ax = make_word(v.columns, v.mode);
      r.bx = make_word(v.page, low_byte(r.bx));
      return Service::handled;
    }
    case bios_function::teletype:
      bios_teletype(m, r.bh(), r.al());
      return Service::handled;
    default:
      return Service::not_offered;
  }
}

}  // namespace pc
