#include "pc/console.h"

#include <unistd.h>

#include <cerrno>

namespace pc {

void HostConsoleOutput::write(std::span<const byte> bytes) {
  const byte* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(STDOUT_FILENO, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

}  // namespace pc
