#include "pc/machine.h"

namespace pc {

namespace vector {
constexpr byte dos = 0x21;
}

Devices host_devices() {
  Devices d;
  d.console = std::make_unique<HostConsoleOutput>();
  return d;
}

Machine::Machine(Devices devices) : devices_(std::move(devices)) {}

Service Machine::interrupt(byte number, Registers& regs) {
  switch (number) {
    case vector::dos:
      return dos_dispatch(*this, regs);
    default:
      return Service::not_offered;
  }
}

void Machine::end_program(byte return_code) {
  ended_ = true;
  return_code_ = return_code;
}

}  // namespace pc
