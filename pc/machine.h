// The PC and MS-DOS model: memory, devices and the services that programs
// reach through software interrupts.
#pragma once

#include <memory>

#include "pc/console.h"
#include "pc/memory.h"
#include "pc/printer.h"
#include "pc/registers.h"
#include "pc/settings.h"
#include "pc/types.h"

namespace pc {

// The devices behind the services. A machine owns them; a test keeps a
// plain pointer to a capture it handed over.
struct Devices {
  std::unique_ptr<ConsoleOutput> console;
  std::unique_ptr<Printers> printers;
};

// The devices of the host: the terminal or whatever standard output is, and
// printer 0 where the settings say.
Devices host_devices(const Settings& settings);

enum class Service {
  handled,
  // The model offers no service for this interrupt, or for this function of it.
  not_offered,
};

class Machine {
 public:
  explicit Machine(Devices devices);
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  Memory& memory() { return memory_; }
  const Memory& memory() const { return memory_; }
  ConsoleOutput& console() { return *devices_.console; }
  Printers& printers() { return *devices_.printers; }

  // Carries out software interrupt `vector` on the registers as the program
  // left them, and leaves the results in them: the one entry through which
  // native code and an emulated CPU alike reach DOS and the BIOS.
  Service interrupt(byte vector, Registers& regs);

  // Set once the program has asked to end; the executor then stops it.
  bool ended() const { return ended_; }
  byte return_code() const { return return_code_; }
  void end_program(byte return_code);

 private:
  Memory memory_;
  Devices devices_;
  bool ended_ = false;
  byte return_code_ = 0;
};

// The dispatchers: each decodes the registers and calls a typed service.
// INT 21h, DOS, by function number in AH.
Service dos_dispatch(Machine& machine, Registers& regs);
// INT 17h, the BIOS printer service, by service number in AH.
Service bios_printer_dispatch(Machine& machine, Registers& regs);

}  // namespace pc
