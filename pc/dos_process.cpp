// The DOS process services.
#include "pc/dos_services.h"

namespace pc {

void dos_terminate(Machine& m, byte return_code) { m.end_program(Termination::exit, return_code); }

}  // namespace pc
