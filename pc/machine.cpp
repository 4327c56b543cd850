#include "pc/machine.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "pc/dos/services.h"
#include "pc/core/service_numbers.h"
#include "pc/dos/memory_blocks.h"
#include "pc/core/vector_table.h"

namespace pc {

namespace {

// Descriptors 0-2 that the host left closed are opened on /dev/null, before
// anything else takes their numbers: the console and dosrun's own messages
// then never land in a file the program opened.
void open_missing_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      ::close(null);
    }
  }
}

}  // namespace

Devices host_devices(const Settings& settings) {
  open_missing_standard_descriptors();
  // A reader that is gone is seen as an error where it matters: the console
  // ends the process as a host program would, a printer answers "not
  // ready"; no write kills the process by surprise.
  std::signal(SIGPIPE, SIG_IGN);
  Devices d;
  d.console = std::make_unique<HostConsoleOutput>();
  d.keyboard = std::make_unique<HostKeyboard>();
  d.printers = std::make_unique<HostPrinters>(settings.lpt1, settings.printer_timeout_seconds);
  d.drive_c = std::make_unique<Drive>(settings.drive_c, settings.drive_c_capacity);
  return d;
}

Machine::Machine(Devices devices) : devices_(std::move(devices)) {
  if (!devices_.clock) devices_.clock = std::make_unique<HostClock>();
  write_vector_table(memory_);
}

Service Machine::interrupt(byte number, Registers& regs) {
  Service s = serve(number, regs);
  if (resume_) {
    regs = *resume_;
    resume_.reset();
  }
  return s;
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
    case interrupt_vector::bios_equipment:
      return bios_equipment_dispatch(*this, regs);
    case interrupt_vector::bios_memory_size:
      return bios_memory_size_dispatch(*this, regs);
    case interrupt_vector::bios_timer:
      return bios_timer_dispatch(*this, regs);
    default:
      return Service::not_offered;
  }
}

void Machine::end_program(Termination how, byte return_code) {
  if (!parents.empty()) return end_child(how, return_code);
  termination_ = how;
  return_code_ = return_code;
}

void Machine::end_child(Termination how, byte return_code) {
  constexpr byte normal = 0, by_ctrl_c = 1, resident = 3;
  byte type = how == Termination::ctrl_c ? by_ctrl_c : how == Termination::resident ? resident : normal;
  segment child = current_psp;
  if (how != Termination::resident) free_blocks_of(memory_, child);
  ParentProcess parent = std::move(parents.back());
  parents.pop_back();
  constexpr byte first_vector = 0x22;
  for (byte i = 0; i < 3; ++i) {
    memory_.write_word(0, static_cast<word>((first_vector + i) * vector_size), parent.vectors[i].offset);
    memory_.write_word(0, static_cast<word>((first_vector + i) * vector_size + 2), parent.vectors[i].seg);
  }
  handles_ = std::move(parent.handles);
  current_psp = parent.psp;
  transfer_area = parent.transfer_area;
  pending_scan_code.reset();
  console_line.clear();
  child_status = make_word(type, return_code);
  Registers back = parent.registers;
  back.set_carry(false);
  resume_ = back;
}

int host_exit_status(const Machine& m) {
  // A program that stays resident ends the run with its return code.
  constexpr int interrupted = 130;
  return m.termination() == Termination::ctrl_c ? interrupted : m.return_code();
}

}  // namespace pc
