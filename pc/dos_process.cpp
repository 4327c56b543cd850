// The DOS process services.
#include "pc/dos_services.h"

namespace pc {

void dos_terminate(Machine& m, byte return_code) { m.end_program(Termination::exit, return_code); }

void dos_stay_resident(Machine& m, byte return_code) { m.end_program(Termination::resident, return_code); }

word dos_child_return_code(Machine&) { return 0; }

segment dos_current_psp(Machine& m) { return m.current_psp; }

}  // namespace pc
