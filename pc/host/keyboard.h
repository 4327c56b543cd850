// The keyboard behind the BIOS keyboard service and the DOS console input.
//
// A key is the word the BIOS gives: scan code in the high byte, character in
// the low byte (0 for keys without a character, such as the arrows).
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "pc/core/types.h"

namespace pc {

namespace key {
constexpr word enter = 0x1C0D;
constexpr word ctrl_enter = 0x1C0A;  // LF, as Ctrl-J gives it too
constexpr word escape = 0x011B;
constexpr word backspace = 0x0E08;
constexpr word tab = 0x0F09;
constexpr word ctrl_c = 0x2E03;
constexpr word ctrl_z = 0x2C1A;
constexpr word ctrl_right_bracket = 0x1B1D;  // Ctrl-], the host's prefix key
constexpr word space = 0x3920;
constexpr word f1 = 0x3B00;
constexpr word f10 = 0x4400;
constexpr word home = 0x4700;
constexpr word up = 0x4800;
constexpr word page_up = 0x4900;
constexpr word left = 0x4B00;
constexpr word right = 0x4D00;
constexpr word end = 0x4F00;
constexpr word down = 0x5000;
constexpr word page_down = 0x5100;
constexpr word insert = 0x5200;
constexpr word del = 0x5300;
}  // namespace key

// The key a PC keyboard (US layout) sends for a host character: printable
// ASCII with the scan code of its key, Ctrl-A to Ctrl-Z with their letter's,
// CR as Enter and LF as Ctrl-Enter, BS and DEL as Backspace, TAB, ESC. Other bytes come
// with scan code 0.
word key_for_character(byte c);

// Decodes host input into keys. Terminal escape sequences for the arrows,
// Home, End, Insert, Delete, Page Up/Down and F1 to F10 become those keys;
// an ESC not followed at once by a sequence is the Esc key. A character in
// UTF-8 beyond ASCII is its code page 437 code, with scan code 0, as the
// PC's keyboard gives a character typed by its code; one that code page
// lacks (or bytes that are no UTF-8) is dropped, and `bell` rung.
class KeyDecoder {
 public:
  // next(true) waits for a byte; next(false) gives one only if it comes at
  // once. Both give nullopt at the end of input.
  using ByteSource = std::function<std::optional<byte>(bool wait)>;

  // The next key, or nullopt at the end of input.
  static std::optional<word> next_key(const ByteSource& source, std::deque<byte>& pushed_back,
                                      const std::function<void()>& bell = {});
};

// The key for a byte of redirected input: the byte itself as the
// character, with the scan code key_for_character gives it.
word key_for_byte(byte b);

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Waits for the next key; nullopt once input has ended (redirected input
  // read to its end), and every time after that. Redirected, each byte is a
  // key (key_for_byte).
  virtual std::optional<word> read_key() = 0;
  // False when standard input is a file or a pipe rather than a terminal:
  // DOS then reads it as the file it is, its bytes unchanged.
  virtual bool is_terminal() const { return true; }
  // Redirected input: up to out.size() bytes, waiting for each; fewer only
  // at the end of the input.
  virtual std::size_t read_bytes(std::span<byte> out) {
    (void)out;
    return 0;
  }
  // Whether a key (or a byte of redirected input) is there to be read now;
  // the end of redirected input is none.
  virtual bool key_ready() = 0;
  // Drops what was typed ahead on a terminal; redirected input keeps its bytes.
  virtual void flush() {}
  // Whether a Ctrl-C was typed while no key was being read, which DOS's
  // check for Ctrl-C finds: true once for each, and never for a byte of
  // redirected input.
  virtual bool take_break() { return false; }
  // Whether its keys come at the host's pace, so that time must move on
  // while a program waits for one: a terminal's.
  virtual bool live() const { return false; }
  // Waits at most `timeout` for a key to be ready: true when one is (or a
  // read would not wait: input ended, redirected, a run asked to stop),
  // false when the time ran out first. The wait hook is called as in
  // read_key. A scripted keyboard never waits.
  virtual bool wait_for_key(std::chrono::nanoseconds timeout) {
    (void)timeout;
    return true;
  }
  // Called while read_key waits, each time a signal wakes it (such as a
  // terminal's change of size), until it is cleared with an empty one.
  void set_wait_hook(std::function<void()> hook) { wait_hook_ = std::move(hook); }
  // Called before a read that may wait on the input's other end (a
  // terminal's or a pipe's, not a file's): the machine's held output goes
  // out first, so that whoever answers has seen it.
  void set_read_hook(std::function<void()> hook) { read_hook_ = std::move(hook); }

 protected:
  std::function<void()> wait_hook_;
  std::function<void()> read_hook_;
};

// The host's standard input. A terminal is put in raw mode at the first key
// read (no echo, no line editing) and restored however the process ends:
// normally, by exit, by an exception unwinding, by a fatal or termination
// signal. While a key is being read, Ctrl-C arrives as a key (its DOS
// meaning); between reads, Ctrl-C and Ctrl-\ are the terminal's signals
// again, which end the process at any moment with the terminal restored.
// Any other standard input is redirected input, read as bytes; one opened
// non-blocking is waited on, never taken as ended.
class HostKeyboard final : public Keyboard {
 public:
  HostKeyboard();
  ~HostKeyboard() override;
  HostKeyboard(const HostKeyboard&) = delete;
  HostKeyboard& operator=(const HostKeyboard&) = delete;

  std::optional<word> read_key() override;
  bool is_terminal() const override { return terminal_; }
  std::size_t read_bytes(std::span<byte> out) override;
  bool key_ready() override;
  bool wait_for_key(std::chrono::nanoseconds timeout) override;
  bool live() const override { return terminal_; }
  void flush() override;
  bool take_break() override;

 private:
  std::optional<byte> next_byte(bool wait);
  std::deque<byte> pushed_back_;
  std::optional<word> key_after_prefix_;  // typed after a lone Ctrl-], read next
  bool ended_ = false;
  bool terminal_;
  bool from_file_;  // a regular file, which no one answers
};


// Keys given by a test, then the end of input; or, redirected, bytes.
class ScriptedKeyboard final : public Keyboard {
 public:
  void type(std::span<const word> keys) { keys_.insert(keys_.end(), keys.begin(), keys.end()); }
  // Keys typed only once the program waits for a key, after every other
  // key: no poll and no check for Ctrl-C sees them before.
  void type_when_waited(std::span<const word> keys) { waited_.insert(waited_.end(), keys.begin(), keys.end()); }
  // Each byte as key_for_character gives it.
  void type_text(std::span<const byte> text);
  // Standard input becomes redirected input holding these bytes.
  void redirect(std::span<const byte> bytes);
  std::optional<word> read_key() override;
  bool is_terminal() const override { return !redirected_; }
  std::size_t read_bytes(std::span<byte> out) override;
  bool key_ready() override { return !keys_.empty() || !bytes_.empty(); }
  // A Ctrl-C next in the script was typed while the program ran.
  bool take_break() override;
  std::size_t keys_left() const { return keys_.size() + bytes_.size() + waited_.size(); }

 private:
  std::deque<word> keys_;
  std::deque<word> waited_;
  std::deque<byte> bytes_;
  bool redirected_ = false;
};

}  // namespace pc
