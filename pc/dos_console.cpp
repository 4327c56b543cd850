// The DOS console services.
#include "pc/dos_services.h"

namespace pc {

constexpr byte string_end = '$';

void dos_display_string(Machine& m, segment seg, near_ptr text) {
  // A text with no "$" in its segment is shown to the segment's end: the
  // model stops where an 8086 offset would wrap.
  Memory::Text shown = m.memory().read_until(seg, text, string_end);
  if (!shown.bytes.empty()) m.console().write(shown.bytes);
}

}  // namespace pc
