#include "printer_setup/sender.h"

#include <cstdlib>

#include "pc/native.h"
#include "printer_setup/setup_block.h"

namespace printer_setup {

namespace {
constexpr byte bios_printer = 0x17;
constexpr byte print_character = 0x00;
constexpr pc::word printer_0 = 0;
constexpr byte dos = 0x21;
constexpr byte terminate = 0x4C;
}  // namespace

void send_setup_block(pc::Machine& machine) {
  for (byte b : setup_block) {
    pc::Registers r;
    r.set_ah(print_character);
    r.set_al(b);
    r.dx = printer_0;
    pc::native_interrupt(machine, bios_printer, r);
  }
  pc::Registers r;
  r.set_ah(terminate);
  r.set_al(0);
  pc::native_interrupt(machine, dos, r);
  std::abort();  // DOS does not come back from terminate
}

}  // namespace printer_setup
