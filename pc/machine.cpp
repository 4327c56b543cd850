#include "pc/machine.h"

#include "pc/bios/services.h"
#include "pc/dos/command_com.h"
#include "pc/dos/services.h"

namespace pc {

Service Machine::interrupt(byte number, Registers& regs) {
  Service s = serve(number, regs);
  if (has_parent_return()) regs = *take_parent_return();
  return s;
}

KeyWait Machine::key_wait(byte vector, const Registers& regs) {
  if (vector == interrupt_vector::bios_keyboard) return bios_key_wait(*this, regs);
  if (vector == interrupt_vector::dos) return dos_key_wait(*this, regs);
  if (vector == interrupt_vector::command_interpreter && keyboard().is_terminal()) {
    // The prompt waiting for its line's first key.
    auto it = interpreters_.find(current_psp);
    if (it == interpreters_.end() || !it->second.prompts_next(*this)) return KeyWait::none;
    return bios_peek_key(*this) ? KeyWait::none : KeyWait::blocks;
  }
  return KeyWait::none;
}

Service Machine::serve(byte number, Registers& regs) {
  switch (number) {
    case interrupt_vector::dos:
      return dos_dispatch(*this, regs);
    case interrupt_vector::program_terminate:
      dos_terminate(*this, 0);
      return Service::handled;
    case interrupt_vector::ctrl_c:  // the default Ctrl-C handler, chained to: the program ends
      end_program(Termination::ctrl_c, 0);
      return Service::handled;
    case interrupt_vector::bios_video:
      return bios_video_dispatch(*this, regs);
    case interrupt_vector::bios_keyboard:
      return bios_keyboard_dispatch(*this, regs);
    case interrupt_vector::bios_printer:
      return bios_printer_dispatch(*this, regs);
    case interrupt_vector::bios_disk:
      return bios_disk_dispatch(*this, regs);
    case interrupt_vector::bios_equipment:
      return bios_equipment_dispatch(*this, regs);
    case interrupt_vector::bios_memory_size:
      return bios_memory_size_dispatch(*this, regs);
    case interrupt_vector::bios_timer:
      return bios_timer_dispatch(*this, regs);
    case interrupt_vector::timer_tick:  // the far call from the handler in ROM
      return bios_timer_tick_dispatch(*this, regs);
    case interrupt_vector::user_timer_tick:  // nothing hooked: back at once
      return Service::handled;
    case interrupt_vector::bios_system:
      return bios_system_dispatch(*this, regs);
    case interrupt_vector::multiplex:
      return dos_multiplex_dispatch(*this, regs);
    case interrupt_vector::mouse:
      return mouse_dispatch(*this, regs);
    case interrupt_vector::command_interpreter:
      return command_interpreter_step(regs);
    case interrupt_vector::ctrl_c_return:
      return ctrl_c_returned(regs);
    case interrupt_vector::critical_error:  // the default handler: COMMAND.COM's question
      regs.set_al(dos_ask_critical_error(*this));
      return Service::handled;
    case interrupt_vector::critical_return:
      return critical_returned(regs);
    case interrupt_vector::absolute_read:
    case interrupt_vector::absolute_write: {
      const FarPointer buffer{regs.ds, regs.bx};
      regs.ax = number == interrupt_vector::absolute_read ? dos_absolute_read(*this, regs.al(), regs.dx, regs.cx, buffer)
                                                          : dos_absolute_write(*this, regs.al(), regs.dx, regs.cx, buffer);
      regs.set_carry(regs.ax != 0);
      return Service::handled;
    }
    default:
      return Service::not_offered;
  }
}

Service Machine::command_interpreter_step(Registers& regs) {
  // Only C:\COMMAND.COM's loop, in its own process, comes here.
  if (regs.cs != current_psp || regs.ip != command_com::after_step) return Service::not_offered;
  if (memory().read_word(current_psp, command_com::started) == 0) {
    interpreters_.erase(current_psp);  // one that ended before at this prefix
    interpreters_.emplace(current_psp, Interpreter(current_psp));
  }
  auto it = interpreters_.find(current_psp);
  if (it == interpreters_.end()) return Service::not_offered;
  // COMMAND.COM is the handler of the critical errors of its own work.
  asks_critical_errors_at_once = true;
  it->second.step(*this, regs);
  asks_critical_errors_at_once = false;
  if (it->second.ended()) interpreters_.erase(it);
  return Service::handled;
}

Service Machine::ctrl_c_returned(Registers& regs) {
  if (!break_resume) return Service::not_offered;
  Registers resume = *break_resume;
  break_resume.reset();
  // SP as at the call: IRET (or RETF 2); a word less: RETF, which left the
  // flags on the stack, and with carry set asks for the program's end.
  if (regs.sp != resume.sp && regs.carry()) {
    end_program(Termination::ctrl_c, 0);
    return Service::handled;
  }
  // The call runs again with the registers as the handler left them.
  regs.cs = resume.cs;
  regs.ip = resume.ip;
  regs.sp = resume.sp;
  return Service::handled;
}

Service Machine::critical_returned(Registers& regs) {
  if (!critical_resume || !critical_answering) return Service::not_offered;
  Registers resume = *critical_resume;
  CriticalError error = *critical_answering;
  critical_resume.reset();
  critical_answering.reset();
  constexpr byte ignore = 0, retry = 1, abort = 2;
  constexpr word int_size = 2;
  // An answer the error did not allow: Ignore is taken as Fail, and Fail,
  // when that is not allowed either, as Abort, as MS-DOS takes them.
  byte answer = regs.al();
  constexpr byte fail = 3;
  if (answer == ignore && !(error.flags & critical::ignore_allowed)) answer = fail;
  if (answer == retry && !(error.flags & critical::retry_allowed)) answer = fail;
  if (answer == fail && !(error.flags & critical::fail_allowed)) answer = abort;
  if (answer == abort) {
    end_program(Termination::aborted, 0);
    return Service::handled;
  }
  regs = resume;
  if (answer == retry) {
    // The call again, for what the device did not take.
    regs.dx = static_cast<word>(regs.dx + error.taken);
    regs.cx = static_cast<word>(regs.cx - error.taken);
    return Service::handled;
  }
  regs.ip = static_cast<word>(regs.ip + int_size);
  if (answer == ignore) {
    regs.ax = error.taken;  // the count the device took
    regs.set_carry(false);
  } else {  // Fail
    last_error = DosError::fail_on_critical_error;
    regs.ax = static_cast<word>(DosError::fail_on_critical_error);
    regs.set_carry(true);
  }
  return Service::handled;
}

int host_exit_status(const Machine& m) {
  // A program that stays resident ends the run with its return code.
  constexpr int interrupted = 130, halted = 125;
  if (m.termination() == Termination::halted) return halted;
  return m.termination() == Termination::ctrl_c ? interrupted : m.return_code();
}

}  // namespace pc
