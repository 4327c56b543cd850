// The PC and MS-DOS model: memory, devices and the services that programs
// reach through software interrupts.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/host/clock.h"
#include "pc/host/console.h"
#include "pc/host/drive.h"
#include "pc/dos/handles.h"
#include "pc/host/keyboard.h"
#include "pc/core/memory.h"
#include "pc/host/printer.h"
#include "pc/dos/program_start.h"
#include "pc/core/registers.h"
#include "pc/core/settings.h"
#include "pc/core/types.h"

namespace pc {

// The devices behind the services. A machine owns them; a test keeps a
// plain pointer to a capture it handed over.
struct Devices {
  std::unique_ptr<ConsoleOutput> console;
  std::unique_ptr<Keyboard> keyboard;
  std::unique_ptr<Printers> printers;
  std::unique_ptr<Drive> drive_c;
  std::unique_ptr<Clock> clock;  // the host's when none is given
};

// The devices of the host: the terminal or whatever standard output and
// input are, printer 0 and drive C: where the settings say. Opens closed
// descriptors 0-2 on /dev/null first, and ignores SIGPIPE.
Devices host_devices(const Settings& settings);

enum class Service {
  handled,
  // The model offers no service for this interrupt, or for this function of it.
  not_offered,
};

// How the program ended.
enum class Termination {
  running,
  exit,      // it asked DOS to end it, with its return code
  ctrl_c,    // Ctrl-C read by a console service ended it, as DOS does by default
  resident,  // it ended staying resident (INT 21h 31h): the run ends with it
};

class Machine {
 public:
  explicit Machine(Devices devices);
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  Memory& memory() { return memory_; }
  const Memory& memory() const { return memory_; }
  ConsoleOutput& console() { return *devices_.console; }
  Keyboard& keyboard() { return *devices_.keyboard; }
  Printers& printers() { return *devices_.printers; }
  Drive& drive_c() { return *devices_.drive_c; }
  Clock& clock() { return *devices_.clock; }
  HandleTable& handles() { return handles_; }

  // Carries out software interrupt `vector` on the registers as the program
  // left them, and leaves the results in them: the one entry through which
  // native code and an emulated CPU alike reach DOS and the BIOS.
  Service interrupt(byte vector, Registers& regs);

  // Set once the first program has ended; the executor then stops it. A
  // child's end instead returns to its parent: interrupt() leaves the
  // parent's registers.
  bool ended() const { return termination_ != Termination::running; }
  Termination termination() const { return termination_; }
  byte return_code() const { return return_code_; }
  void end_program(Termination how, byte return_code);

  // Console input state DOS keeps between calls: the scan code still owed
  // after function 08h gave the 0 of an extended key, and the rest of a line
  // read for handle 0.
  std::optional<byte> pending_scan_code;
  std::deque<byte> console_line;

  // The environment a loaded program gets, before its own full name: the
  // model's COMSPEC, PATH and PROMPT; a caller may add more.
  std::vector<std::string> environment = {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\", "PROMPT=$P$G"};

  // A program started through EXEC (4Bh) runs above its parent: what the
  // parent gets back when it ends.
  struct ParentProcess {
    Registers registers;  // as the parent left them at its INT 21h 4Bh, IP past it
    segment psp;
    HandleTable handles;
    FarPointer transfer_area;
    FarPointer vectors[3];  // INT 22h, 23h, 24h as they were
  };
  std::vector<ParentProcess> parents;
  // Set by a console service that read Ctrl-C while INT 23h leads to a
  // handler of the program's own: the executor calls it, with the service's
  // INT 21h to run again when it returns. Cleared by the executor.
  bool break_requested = false;
  // How the last child ended (AH: 0 normal, 1 Ctrl-C, 3 resident) and its
  // return code (AL), which 4Dh gives once.
  std::optional<word> child_status;

  // The running program's prefix, which 51h and 62h give.
  segment current_psp = first_program_segment;
  // Whether DOS checks for Ctrl-Break at every call (33h), not only at
  // character input and output: kept and reported.
  bool break_checking = false;
  // The disk transfer area (1Ah), and the folders that searches (4Eh) run in,
  // which a transfer area names by their place here.
  FarPointer transfer_area{first_program_segment, 0x80};
  std::vector<DosPath> search_folders;

 private:
  Memory memory_;
  Devices devices_;
  HandleTable handles_;
  // The dispatch itself, before a child's end is turned into its parent's return.
  Service serve(byte vector, Registers& regs);
  void end_child(Termination how, byte return_code);
  std::optional<Registers> resume_;  // the parent's registers, once its child has ended
  Termination termination_ = Termination::running;
  byte return_code_ = 0;
};

// The exit status a host process reports for the program's end: its return
// code, or 130 (as for SIGINT) when Ctrl-C ended it.
int host_exit_status(const Machine& m);

// The dispatchers: each decodes the registers and calls typed services.
// INT 21h, DOS, by function number in AH.
Service dos_dispatch(Machine& machine, Registers& regs);
// INT 10h, the BIOS video service, by service number in AH.
Service bios_video_dispatch(Machine& machine, Registers& regs);
// INT 16h, the BIOS keyboard service, by service number in AH.
Service bios_keyboard_dispatch(Machine& machine, Registers& regs);
// INT 17h, the BIOS printer service, by service number in AH.
Service bios_printer_dispatch(Machine& machine, Registers& regs);
// INT 11h, 12h and 1Ah: the equipment list, the memory size, the timer.
Service bios_equipment_dispatch(Machine& machine, Registers& regs);
Service bios_memory_size_dispatch(Machine& machine, Registers& regs);
Service bios_timer_dispatch(Machine& machine, Registers& regs);

}  // namespace pc
