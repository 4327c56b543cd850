// The printer set-up program's work: the set-up block to printer 0, one
// BIOS print-character request per byte, then the end with return code 0.
#pragma once

#include "pc/machine.h"

namespace printer_setup {

// Never returns: the program ends through DOS. The printer's status is
// never looked at, so a failing printer still gets every request and the
// return code is 0 all the same.
[[noreturn]] void send_setup_block(pc::Machine& machine);

}  // namespace printer_setup
