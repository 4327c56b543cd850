#include "pc/dos/psp.h"

#include <algorithm>
#include <cstring>

namespace pc {

std::vector<byte> command_tail(std::span<const std::string> words) {
  std::vector<byte> tail;
  for (const std::string& w : words) {
    tail.push_back(' ');
    tail.insert(tail.end(), w.begin(), w.end());
  }
  if (tail.size() > max_tail_length) tail.resize(max_tail_length);
  return tail;
}

void write_prefix(Memory& memory, segment psp, segment memory_top, std::span<const byte> tail, segment environment) {
  ProgramSegmentPrefix prefix{};
  prefix.int20[0] = 0xCD;
  prefix.int20[1] = 0x20;
  prefix.memory_top = memory_top;
  prefix.environment = environment;
  prefix.dos_call[0] = 0xCD;
  prefix.dos_call[1] = 0x21;
  prefix.dos_call[2] = 0xCB;
  std::size_t n = std::min(tail.size(), max_tail_length);
  prefix.tail_length = static_cast<byte>(n);
  std::copy_n(tail.begin(), n, prefix.tail);
  prefix.tail[n] = carriage_return;

  byte raw[sizeof prefix];
  std::memcpy(raw, &prefix, sizeof prefix);
  memory.write_bytes(psp, 0, raw);
}

}  // namespace pc
