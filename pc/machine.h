// The whole machine: the PC running MS-DOS, and the one door through which
// programs reach its services.
#pragma once

#include <map>

#include "pc/bios/services.h"
#include "pc/command/interpreter.h"
#include "pc/core/registers.h"
#include "pc/core/vector_table.h"
#include "pc/dos/dos.h"

namespace pc {

class Machine : public Dos {
 public:
  explicit Machine(Devices devices) : Dos(std::move(devices)) {}

  // Carries out software interrupt `vector` on the registers as the program
  // left them, and leaves the results in them: the one entry through which
  // native code and an emulated CPU alike reach DOS and the BIOS. When the
  // service ended a child, they are its parent's, as they were at its EXEC.
  Service interrupt(byte vector, Registers& regs);
  // What serving INT `vector` on `regs` now would do about a key.
  KeyWait key_wait(byte vector, const Registers& regs);

 private:
  // Each interrupt to the layer that serves it.
  Service serve(byte vector, Registers& regs);
  // A step of the command interpreter whose resident loop called.
  Service command_interpreter_step(Registers& regs);
  // A program's INT 23h handler returned (break_resume).
  Service ctrl_c_returned(Registers& regs);
  // INT 24h's handler returned its answer (critical_resume).
  Service critical_returned(Registers& regs);
  // The running command interpreters, by their prefix.
  std::map<segment, Interpreter> interpreters_;
};

// The exit status a host process reports for the program's end: its return
// code, or 130 (as for SIGINT) when Ctrl-C ended it.
int host_exit_status(const Machine& m);

}  // namespace pc
