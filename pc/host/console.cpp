#include "pc/host/console.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>

#include "pc/host/terminal.h"

namespace pc {

void end_by_broken_pipe() {
  restore_host_terminal();
  std::signal(SIGPIPE, SIG_DFL);
  std::raise(SIGPIPE);
  _exit(128 + SIGPIPE);  // a blocked SIGPIPE still ends the process
}

namespace {

std::int64_t steady_milliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

HostConsoleOutput::HostConsoleOutput(int fd) : fd_(fd), collects_(!isatty(fd)) {
  if (collects_) held_.reserve(block_size);
}

void HostConsoleOutput::write(std::span<const byte> bytes) {
  if (!collects_) return write_out(bytes);
  if (held_.size() + bytes.size() > block_size) flush();
  if (bytes.size() >= block_size) return write_out(bytes);
  if (held_.empty()) held_since_ = steady_milliseconds();
  held_.insert(held_.end(), bytes.begin(), bytes.end());
}

// The block keeps its room for the next bytes.
void HostConsoleOutput::flush() {
  if (held_.empty()) return;
  write_out(held_);
  held_.clear();
}

void HostConsoleOutput::flush_when_due() {
  if (!held_.empty() && steady_milliseconds() - held_since_ >= longest_wait_ms) flush();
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
