// printer_setup as a host program: printer 0 is where the machine's settings
// put it; the command line is not read.
#include "pc/native.h"
#include "printer_setup/sender.h"

int main() {
  pc::Machine machine(pc::host_devices(pc::Settings::from_environment()));
  pc::load_native(machine, {}, {});
  auto code = pc::run_native(machine, [&] { printer_setup::send_setup_block(machine); });
  return code ? pc::host_exit_status(machine) : 0;
}
