#include "pc/host/devices.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace pc {

namespace {

// Descriptors 0-2 that the host left closed are opened on /dev/null, before
// anything else takes their numbers: the console and dosrun's own messages
// then never land in a file the program opened. One poll, which marks a
// closed descriptor invalid, asks after all three (a system call costs a
// short run more than its own work); should it fail, each is asked alone.
void open_missing_standard_descriptors() {
  pollfd standard[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  const bool polled = poll(standard, 3, 0) >= 0;
  for (int fd = 0; fd <= 2; ++fd) {
    const bool closed = polled ? (standard[fd].revents & POLLNVAL) != 0 : fcntl(fd, F_GETFD) == -1 && errno == EBADF;
    if (!closed) continue;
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
  d.standard_output_terminal = isatty(STDOUT_FILENO);
  if (d.standard_output_terminal) {
    d.console = std::make_unique<HostConsoleOutput>(STDOUT_FILENO, true);
  } else {
    d.console = std::make_unique<HostConsoleOutput>(STDERR_FILENO);
    d.standard_output = std::make_unique<HostConsoleOutput>(STDOUT_FILENO, false);
  }
  d.keyboard = std::make_unique<HostKeyboard>();
  d.standard_input_redirected = !d.keyboard->is_terminal();
  d.printers = std::make_unique<HostPrinters>(settings.lpt1, settings.printer_timeout_seconds);
  for (byte i = 0; i < drive_count; ++i) {
    const DriveSetting& s = settings.drives[i];
    if (s.root.empty()) continue;
    // A regular file is a disk image; anything else a folder.
    struct stat st{};
    if (stat(s.root.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      d.drives[i] = std::make_unique<ImageDrive>(s.root, s.read_only);
    } else {
      d.drives[i] = std::make_unique<FolderDrive>(s.root, s.capacity, s.read_only);
    }
  }
  return d;
}

}  // namespace pc
