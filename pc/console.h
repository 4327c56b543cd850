// The console device behind standard output.
#pragma once

#include <span>
#include <vector>

#include "pc/types.h"

namespace pc {

class ConsoleOutput {
 public:
  virtual ~ConsoleOutput() = default;
  virtual void write(std::span<const byte> bytes) = 0;
};

// The host's standard output: raw bytes to file descriptor 1, in order, each
// write passed on at once. A closed or broken output loses the bytes, as a
// console that is not there would.
class HostConsoleOutput final : public ConsoleOutput {
 public:
  void write(std::span<const byte> bytes) override;
};

// Keeps every byte written, and how many writes brought them, for tests.
class CapturedConsoleOutput final : public ConsoleOutput {
 public:
  void write(std::span<const byte> bytes) override {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    ++writes_;
  }
  const std::vector<byte>& bytes() const { return bytes_; }
  std::size_t writes() const { return writes_; }

 private:
  std::vector<byte> bytes_;
  std::size_t writes_ = 0;
};

}  // namespace pc
