#include "pc/host/file_io.h"

#include <unistd.h>

#include <cerrno>

namespace pc {

std::size_t read_fully(int fd, std::uint64_t at, std::span<byte> out, bool* refused) {
  std::size_t done = 0;
  while (done < out.size()) {
    ssize_t n = pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(at + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && refused) *refused = true;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::size_t write_fully(int fd, std::uint64_t at, std::span<const byte> data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = pwrite(fd, data.data() + done, data.size() - done, static_cast<off_t>(at + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

}  // namespace pc
