// The console device behind standard output.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "pc/core/types.h"

namespace pc {

// Ends the process as a host program whose output's reader is gone: by
// SIGPIPE, with the terminal restored.
[[noreturn]] void end_by_broken_pipe();

class ConsoleOutput {
 public:
  virtual ~ConsoleOutput() = default;
  virtual void write(std::span<const byte> bytes) = 0;
  // Bytes an output holds back go out: now, or once the oldest has waited
  // longest_wait_ms.
  virtual void flush() {}
  virtual void flush_when_due() {}
  static constexpr std::int64_t longest_wait_ms = 250;
};

// A host output stream, standard output (descriptor 1) unless another is
// given: raw bytes, in order, none dropped: a non-blocking output is waited
// on until it takes them. To a terminal each write is passed on at once; to
// a file or a pipe the bytes are collected and written in blocks (flush()
// is called before a key is read, before the display is drawn and at the
// end; flush_when_due() as the run goes on). When the reader of the output
// is gone, the process ends at once the way a host program does, killed by
// SIGPIPE (status 141), with the terminal restored and no message. An
// output that is not open (on /dev/null, or failing otherwise) loses the
// bytes.
class HostConsoleOutput final : public ConsoleOutput {
 public:
  explicit HostConsoleOutput(int fd = 1);
  // With what isatty(fd) gives, when the caller has asked already.
  HostConsoleOutput(int fd, bool terminal) : fd_(fd), collects_(!terminal) {}
  ~HostConsoleOutput() override { flush(); }
  void write(std::span<const byte> bytes) override;
  void flush() override;
  void flush_when_due() override;

 private:
  static constexpr std::size_t block_size = 16 * 1024;
  void write_out(std::span<const byte> bytes);
  int fd_;
  bool collects_;                 // not a terminal
  std::unique_ptr<byte[]> held_;  // block_size bytes, from the first it collects
  std::size_t held_size_ = 0;
  std::int64_t held_since_ = 0;   // a steady-clock reading, in milliseconds
};

// Takes the bytes and shows them nowhere: the stream while the host's
// terminal shows the screen instead.
class DiscardedConsoleOutput final : public ConsoleOutput {
 public:
  void write(std::span<const byte>) override {}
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
