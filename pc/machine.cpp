#include "pc/machine.h"

namespace pc {

namespace vector {
constexpr byte bios_printer = 0x17;
constexpr byte dos = 0x21;
}  // namespace vector

Devices host_devices(const Settings& settings) {
  Devices d;
  d.console = std::make_unique<HostConsoleOutput>();
  d.printers = std::make_unique<HostPrinters>(settings.lpt1);
  return d;
}

Machine::Machine(Devices devices) : devices_(std::move(devices)) {}

Service Machine::interrupt(byte number, Registers& regs) {
  switch (number) {
    case vector::dos:
      return dos_dispatch(*this, regs);
    case vector::bios_printer:
      return bios_printer_dispatch(*this, regs);
    default:
      return Service::not_offered;
  }
}

void Machine::end_program(byte return_code) {
  ended_ = true;
  return_code_ = return_code;
}

}  // namespace pc
