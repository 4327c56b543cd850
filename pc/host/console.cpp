#include "pc/host/console.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

#include "pc/host/clock.h"
#include "pc/host/terminal.h"

namespace pc {

void end_by_broken_pipe() {
  restore_host_terminal();
  std::signal(SIGPIPE, SIG_DFL);
  std::raise(SIGPIPE);
  _exit(128 + SIGPIPE);  // a blocked SIGPIPE still ends the process
}

HostConsoleOutput::HostConsoleOutput(int fd) : fd_(fd), collects_(!isatty(fd)) {}

void HostConsoleOutput::write(std::span<const byte> bytes) {
  if (bytes.empty()) return;
  if (!collects_) return write_out(bytes);
  if (held_size_ + bytes.size() > block_size) flush();
  if (bytes.size() >= block_size) return write_out(bytes);
  if (held_size_ == 0) held_since_ = steady_milliseconds();
  // Taken at the first byte, and unfilled: a run that writes little
  // touches one page of it, a run that writes nothing none.
  if (!held_) held_ = std::make_unique_for_overwrite<byte[]>(block_size);
  if (bytes.size() == 1) {
    held_[held_size_++] = bytes[0];  // a character a call (02h, the teletype): no call to memcpy
    return;
  }
  std::memcpy(held_.get() + held_size_, bytes.data(), bytes.size());
  held_size_ += bytes.size();
}

void HostConsoleOutput::flush() {
  if (held_size_ == 0) return;
  const std::size_t n = std::exchange(held_size_, 0);
  write_out(std::span<const byte>(held_.get(), n));
}

void HostConsoleOutput::flush_when_due() {
  if (held_size_ != 0 && steady_milliseconds() - held_since_ >= longest_wait_ms) flush();
}

void HostConsoleOutput::write_out(std::span<const byte> bytes) {
  const byte* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd_, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd out{fd_, POLLOUT, 0};
      poll(&out, 1, -1);
      continue;
    }
    if (n < 0 && errno == EPIPE) end_by_broken_pipe();
    if (n <= 0) return;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

}  // namespace pc
