#include "support/bytes.h"

#include <cstdio>

namespace test {

std::string show(const Bytes& b) {
  std::string s;
  for (byte c : b) {
    if (c >= 0x20 && c < 0x7F && c != '<') {
      s += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "<%02X>", c);
      s += buf;
    }
  }
  return s;
}

std::string hex(const Bytes& b) {
  std::string s;
  for (byte c : b) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02X ", c);
    s += buf;
  }
  if (!s.empty()) s.pop_back();
  return s;
}

std::string hex_word(word w) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04Xh", w);
  return buf;
}

}  // namespace test
