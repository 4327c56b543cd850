#include "printer_setup/sender.h"

#include <cstdlib>

#include "pc/bios/functions.h"
#include "pc/core/vector_table.h"
#include "pc/dos/functions.h"
#include "pc/native.h"
#include "printer_setup/setup_block.h"

namespace printer_setup {

namespace {
constexpr pc::word printer_0 = 0;
}  // namespace

void send_setup_block(pc::Machine& machine) {
  for (byte b : setup_block) {
    pc::Registers r;
    r.set_ah(pc::bios_function::print_character);
    r.set_al(b);
    r.dx = printer_0;
    pc::native_interrupt(machine, pc::interrupt_vector::bios_printer, r);
  }
  pc::Registers r;
  r.set_ah(pc::dos_function::terminate);
  r.set_al(0);
  pc::native_interrupt(machine, pc::interrupt_vector::dos, r);
  std::abort();  // DOS does not come back from terminate
}

}  // namespace printer_setup
