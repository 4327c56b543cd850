#include "pc/machine.h"

#include "pc/dos_services.h"
#include "pc/service_numbers.h"
#include "pc/vector_table.h"

namespace pc {

Devices host_devices(const Settings& settings) {
  Devices d;
  d.console = std::make_unique<HostConsoleOutput>();
  d.keyboard = std::make_unique<HostKeyboard>();
  d.printers = std::make_unique<HostPrinters>(settings.lpt1);
  d.drive_c = std::make_unique<Drive>(settings.drive_c);
  return d;
}

Machine::Machine(Devices devices) : devices_(std::move(devices)) { write_vector_table(memory_); }

Service Machine::interrupt(byte number, Registers& regs) {
  switch (number) {
    case interrupt_vector::dos:
      return dos_dispatch(*this, regs);
    case interrupt_vector::program_terminate:
      dos_terminate(*this, 0);
      return Service::handled;
    case interrupt_vector::bios_video:
      return bios_video_dispatch(*this, regs);
    case interrupt_vector::bios_keyboard:
      return bios_keyboard_dispatch(*this, regs);
    case interrupt_vector::bios_printer:
      return bios_printer_dispatch(*this, regs);
    default:
      return Service::not_offered;
  }
}

void Machine::end_program(Termination how, byte return_code) {
  termination_ = how;
  return_code_ = return_code;
}

int host_exit_status(const Machine& m) {
  constexpr int interrupted = 130;
  return m.termination() == Termination::ctrl_c ? interrupted : m.return_code();
}

}  // namespace pc
