#include "pc/host/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace pc {

HostPrinters::~HostPrinters() {
  if (fd_ >= 0) ::close(fd_);
}

byte HostPrinters::print(word printer, byte character) {
  if (printer != 0) return printer_status::absent;
  if (fd_ < 0 && !open_failed_) {
    // Non-blocking, so that a device with no reader or a busy port answers
    // at once instead of holding the program. A file is appended to, as
    // paper accumulates, and made when missing; a device is never made.
    bool device = path_.starts_with("/dev/");
    int flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (device ? 0 : O_CREAT);
    fd_ = ::open(path_.c_str(), flags, 0666);
    open_failed_ = fd_ < 0;
  }
  if (fd_ < 0) return printer_status::absent;
  for (;;) {
    ssize_t n = ::write(fd_, &character, 1);
    if (n == 1) {
      not_ready_ = false;
      return printer_status::ready;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Busy: wait for the port, or only look at it once it has timed out.
      pollfd port{fd_, POLLOUT, 0};
      int ready;
      do {
        ready = poll(&port, 1, not_ready_ ? 0 : timeout_ms_);
      } while (ready < 0 && errno == EINTR);
      if (ready > 0 && (port.revents & POLLOUT)) continue;
      if (ready > 0) return printer_status::absent;  // POLLERR, POLLHUP: the reader is gone
      not_ready_ = true;
      return printer_status::time_out;
    }
    return printer_status::absent;
  }
}

byte CapturedPrinters::print(word printer, byte character) {
  requests_.push_back({character, printer});
  return script_(requests_.size() - 1, printer);
}

std::vector<byte> CapturedPrinters::bytes_for(word printer) const {
  std::vector<byte> out;
  for (const PrintRequest& r : requests_)
    if (r.printer == printer) out.push_back(r.character);
  return out;
}

}  // namespace pc
