#include "console_colour/colour_main.h"

#include "runtime/format.h"

namespace console_colour {

word main(runtime::Env& env, word /*argc*/, near_ptr /*argv*/) {
  for (byte b : colour_sequence) runtime::con_printf(env, char_format, b);
  return 0;
}

}  // namespace console_colour
