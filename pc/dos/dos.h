// MS-DOS on the PC: the hardware and what DOS keeps between calls, for the
// running program and the parents it will return to.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "pc/bios/hardware.h"
#include "pc/core/registers.h"
#include "pc/core/types.h"
#include "pc/dos/ansi_sys.h"
#include "pc/dos/handles.h"
#include "pc/dos/program_start.h"

namespace pc {

// How the program ended.
enum class Termination {
  running,
  exit,      // it asked DOS to end it, with its return code
  ctrl_c,    // Ctrl-C read by a console service ended it, as DOS does by default
  resident,  // it ended staying resident (INT 21h 31h): the run ends with it
  halted,    // DOS halted the system (halt_message says why), as MS-DOS does
             // when the memory chain it frees a program's blocks over is destroyed
  aborted,   // INT 24h's handler answered Abort to a device error
};

// A device's error that a service met (a printer that timed out): what
// INT 24h is told of it, and what the call did before it.
struct CriticalError {
  byte flags;         // AH: a character device's or a disk's, a write, Fail, Retry and Ignore allowed
  byte code;          // DI's low byte: 02h drive not ready, 09h out of paper, 0Ah write fault
  FarPointer device;  // BP:SI: the device's header
  std::string message;  // as COMMAND.COM's handler shows it: "Write fault error writing device PRN"
  word taken;         // the bytes the device took
  byte drive = 0;     // AL: a disk's drive (A: is 0)
};
// The bits of CriticalError::flags.
namespace critical {
constexpr byte write = 0x01, directory_area = 0x04, fail_allowed = 0x08, retry_allowed = 0x10, ignore_allowed = 0x20;
constexpr byte character_device = 0x80;
constexpr byte drive_not_ready = 0x02;  // the code
}  // namespace critical

class Dos : public Hardware {
 public:
  explicit Dos(Devices devices);

 private:
  // DOS's disk buffers, first of the members so that they outlive every
  // open file, whose last bytes they write as it closes.
  FileBuffers file_buffers_;

 public:
  FileBuffers& file_buffers() { return file_buffers_; }

  HandleTable& handles() { return handles_; }

  // Set once the first program has ended; the executor then stops it. A
  // child's end instead returns to its parent (take_parent_return).
  bool ended() const { return termination_ != Termination::running; }
  Termination termination() const { return termination_; }
  byte return_code() const { return return_code_; }
  void end_program(Termination how, byte return_code);
  const std::string& halt_message() const { return halt_message_; }
  // Once a child has ended: the registers its parent goes on with, carry
  // clear; nullopt otherwise, and after the first call.
  std::optional<Registers> take_parent_return();
  bool has_parent_return() const { return parent_return_.has_value(); }

  // Console input state DOS keeps between calls: the scan code still owed
  // after function 08h gave the 0 of an extended key, and the rest of a line
  // read for handle 0, and the line before it, the template of the next.
  std::optional<byte> pending_scan_code;
  std::deque<byte> console_line;
  std::vector<byte> console_template;

  // CON's console driver: ANSI.SYS when it is loaded (the machine setting
  // PC_ANSI_SYS), else what CON shows reaches the BIOS teletype, where ESC
  // is a glyph like any other.
  bool ansi_sys_loaded = true;
  AnsiSys ansi_sys;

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
    segment child = 0;  // the prefix EXEC gave the child
  };
  std::vector<ParentProcess> parents;
  // The prefix of the program the run started with.
  segment first_psp = first_program_segment;
  // A prefix a program made (26h, 55h) and made current (55h, 50h), as a
  // debugger does for the program it loads itself: the registers of the
  // call that left each prefix for another, which the made process's end
  // returns to (at its prefix's 0Ah), as MS-DOS returns through the stack
  // it saved at that call.
  struct LeftProcess {
    segment psp;
    Registers registers;  // as at that INT 21h, IP past it
  };
  std::vector<LeftProcess> left_processes;
  // The running process: the latest EXEC child, or the first program.
  segment process_psp() const { return parents.empty() ? first_psp : parents.back().child; }
  // INT 22h-24h as they stand into the prefix at `psp` (0Ah-15h), which
  // its end puts back: as EXEC, 26h and 55h leave a new prefix.
  void save_exit_vectors(segment psp);
  // Makes `psp` current (50h, 55h), keeping the caller's registers for
  // the made process's end.
  void switch_psp(segment psp, const Registers& caller);
  // Set by a console service that read Ctrl-C while INT 23h leads to a
  // handler of the program's own: the executor calls it, with the service's
  // INT 21h to run again when it returns. Cleared by the executor.
  bool break_requested = false;
  // While a program's INT 23h handler runs: the registers of the INT 21h
  // it broke, CS:IP at that instruction. When the handler returns to the
  // ROM's ctrl_c_return, the call runs again, or, returned by RETF with
  // carry set, the program ends as by Ctrl-C.
  std::optional<Registers> break_resume;
  // Set by a service that met a device's error: the executor calls INT 24h
  // with it, returning to the ROM's code that acts on the handler's answer
  // (critical_resume the INT 21h that met it, CS:IP at the instruction).
  std::optional<CriticalError> critical_error;
  std::optional<CriticalError> critical_answering;
  std::optional<Registers> critical_resume;
  // How the last child ended (AH: 0 normal, 1 Ctrl-C, 3 resident) and its
  // return code (AL), which 4Dh gives once.
  std::optional<word> child_status;

  // The verify flag (2Eh, 54h), the switch character (37h) and 48h's
  // allocation strategy (58h): kept and reported.
  bool verify = false;
  byte switch_character = '/';
  // The current drive (A: is 0), which 0Eh selects and 19h gives.
  byte current_drive = drive_index::c;
  // Set while COMMAND.COM does its own work: a critical error is
  // asked about as it happens, COMMAND.COM being the handler, rather than
  // left for the program's INT 24h after the call.
  bool asks_critical_errors_at_once = false;
  // Such an error answered Abort: the rest of that command's output is
  // dropped, as MS-DOS ends the command there.
  bool critical_abort = false;
  word allocation_strategy = 0;

  // The last error a call failed with, which 59h gives; kept in DOS's own
  // data, as MS-DOS keeps it, across the programs of a run.
  std::optional<DosError> last_error;

  // Whether the loader laid out the chain of memory blocks (a native
  // program has none): DOS then frees each program's blocks over it when
  // the program ends.
  bool memory_chain = false;

  // The running program's prefix, which 51h and 62h give.
  segment current_psp = first_program_segment;
  // Whether DOS checks for Ctrl-Break at every call (33h), not only at
  // character input and output: kept and reported.
  bool break_checking = false;
  // The disk transfer area (1Ah), and the folders that searches (4Eh) run
  // in, which a transfer area names by their place here, each with its
  // entries as 4Eh listed them, which 4Fh goes on through.
  FarPointer transfer_area{first_program_segment, 0x80};
  struct FolderSearch {
    DosPath folder;
    std::vector<Drive::Entry> entries;
  };
  std::vector<FolderSearch> searches;

 private:
  void end_child(Termination how, byte return_code);
  void end_made_process(Termination how, byte return_code);
  // INT 22h-24h put back from the ending program's prefix (0Ah-15h); gives
  // INT 22h's address, where its end goes.
  FarPointer restore_exit_vectors(segment psp);
  // The ended program's parent goes on at `terminate` with `back`'s
  // registers; 4Dh gives how the child ended.
  void return_to_parent(Registers back, FarPointer terminate, byte type, byte return_code);
  HandleTable handles_;
  std::optional<Registers> parent_return_;
  void halt(std::string message);
  std::string halt_message_;
  Termination termination_ = Termination::running;
  byte return_code_ = 0;
};

}  // namespace pc
