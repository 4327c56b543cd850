#include "pc/host/keyboard.h"

#include "pc/host/cp437.h"
#include "pc/host/terminal.h"

#include <poll.h>
#include <sys/stat.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

namespace pc {

namespace {

// Scan codes of the main keys, by the characters they give unshifted and
// shifted (US layout).
struct KeyRow {
  byte scan;
  byte plain;
  byte shifted;
};
constexpr std::array<KeyRow, 47> main_keys{{
    {0x02, '1', '!'}, {0x03, '2', '@'}, {0x04, '3', '#'}, {0x05, '4', '$'}, {0x06, '5', '%'},
    {0x07, '6', '^'}, {0x08, '7', '&'}, {0x09, '8', '*'}, {0x0A, '9', '('}, {0x0B, '0', ')'},
    {0x0C, '-', '_'}, {0x0D, '=', '+'}, {0x10, 'q', 'Q'}, {0x11, 'w', 'W'}, {0x12, 'e', 'E'},
    {0x13, 'r', 'R'}, {0x14, 't', 'T'}, {0x15, 'y', 'Y'}, {0x16, 'u', 'U'}, {0x17, 'i', 'I'},
    {0x18, 'o', 'O'}, {0x19, 'p', 'P'}, {0x1A, '[', '{'}, {0x1B, ']', '}'}, {0x1E, 'a', 'A'},
    {0x1F, 's', 'S'}, {0x20, 'd', 'D'}, {0x21, 'f', 'F'}, {0x22, 'g', 'G'}, {0x23, 'h', 'H'},
    {0x24, 'j', 'J'}, {0x25, 'k', 'K'}, {0x26, 'l', 'L'}, {0x27, ';', ':'}, {0x28, '\'', '"'},
    {0x29, '`', '~'}, {0x2B, '\\', '|'}, {0x2C, 'z', 'Z'}, {0x2D, 'x', 'X'}, {0x2E, 'c', 'C'},
    {0x2F, 'v', 'V'}, {0x30, 'b', 'B'}, {0x31, 'n', 'N'}, {0x32, 'm', 'M'}, {0x33, ',', '<'},
    {0x34, '.', '>'}, {0x35, '/', '?'},
}};

// Expects a lowercase letter, since only the plain column is searched; 0 when no key gives the
// character.
constexpr byte scan_of_letter(byte lower) {
  for (const KeyRow& k : main_keys)
    if (k.plain == lower) return k.scan;
  return 0;
}

// Terminal sequences after ESC, and the keys they stand for.
struct Sequence {
  std::string_view bytes;
  word key;
};
// No entry is the beginning of another, which lets next_key return at the first full match. A new
// entry that began a longer one would make the longer one unreachable.
constexpr std::array<Sequence, 30> sequences{{
    {"[A", key::up},        {"[B", key::down},      {"[C", key::right},     {"[D", key::left},
    {"[H", key::home},      {"[F", key::end},       {"OH", key::home},      {"OF", key::end},
    {"[1~", key::home},     {"[2~", key::insert},   {"[3~", key::del},      {"[4~", key::end},
    {"[5~", key::page_up},  {"[6~", key::page_down}, {"OP", 0x3B00},        {"OQ", 0x3C00},
    {"OR", 0x3D00},         {"OS", 0x3E00},         {"[11~", 0x3B00},       {"[12~", 0x3C00},
    {"[13~", 0x3D00},       {"[14~", 0x3E00},       {"[15~", 0x3F00},       {"[17~", 0x4000},
    {"[18~", 0x4100},       {"[19~", 0x4200},       {"[20~", 0x4300},       {"[21~", 0x4400},
    {"[7~", key::home},     {"[8~", key::end},
}};

}  // namespace

word key_for_character(byte c) {
  switch (c) {
    case 0x0D:
      return key::enter;
    case 0x0A:
      return key::ctrl_enter;
    case 0x08:
    case 0x7F:
      return key::backspace;
    case 0x09:
      return key::tab;
    case 0x1B:
      return key::escape;
    case ' ':
      return key::space;
    // Ctrl with \, ], 6 and -, as the PC's keyboard gives them.
    case 0x1C:
      return 0x2B1C;
    case 0x1D:
      return key::ctrl_right_bracket;
    case 0x1E:
      return 0x071E;
    case 0x1F:
      return 0x0C1F;
    default:
      break;
  }
  if (c >= 0x01 && c <= 0x1A) return make_word(scan_of_letter(static_cast<byte>('a' + c - 1)), c);
  for (const KeyRow& k : main_keys)
    if (k.plain == c || k.shifted == c) return make_word(k.scan, c);
  return c;
}

// Only the scan code is borrowed, because key_for_character may change the character: LF becomes
// Enter (1C0Dh) there, but 1C0Ah here.
word key_for_byte(byte b) { return make_word(high_byte(key_for_character(b)), b); }

namespace {

// How many bytes a UTF-8 form that begins with `lead` has; 0 for a byte
// that begins none.
int utf8_length(byte lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

std::optional<word> KeyDecoder::next_key(const ByteSource& source, std::deque<byte>& pushed_back,
                                         const std::function<void()>& bell) {
  auto take = [&](bool wait) -> std::optional<byte> {
    if (!pushed_back.empty()) {
      byte b = pushed_back.front();
      pushed_back.pop_front();
      return b;
    }
    return source(wait);
  };
  std::optional<byte> first = take(true);
  while (first && *first >= 0x80) {
    // A character beyond ASCII: its code page 437 code, or a bell.
    int length = utf8_length(*first);
    char32_t character = *first & (0x7F >> length);
    bool complete = length > 0;
    for (int i = 1; complete && i < length; ++i) {
      std::optional<byte> next = take(false);
      if (!next || (*next & 0xC0) != 0x80) {
        if (next) pushed_back.push_front(*next);
        complete = false;
      } else {
        character = character << 6 | (*next & 0x3F);
      }
    }
    std::optional<byte> code = complete ? unicode_to_cp437(character) : std::nullopt;
    if (code) return *code;
    if (bell) bell();
    first = take(true);
  }
  if (!first) return std::nullopt;
  if (*first != 0x1B) return key_for_character(*first);

  // ESC: gather what follows at once, as long as it can still be a sequence.
  std::string got;
  for (;;) {
    bool could_grow = false;
    for (const Sequence& s : sequences) {
      if (s.bytes == got) return s.key;
      if (s.bytes.size() > got.size() && s.bytes.starts_with(got)) could_grow = true;
    }
    if (!could_grow) break;
    std::optional<byte> b = take(false);
    if (!b) break;
    got.push_back(static_cast<char>(*b));
  }
  // Not a sequence: the Esc key, and what followed it comes as keys of its own.
  for (auto it = got.rbegin(); it != got.rend(); ++it) pushed_back.push_front(static_cast<byte>(*it));
  return key::escape;
}

void ScriptedKeyboard::type_text(std::span<const byte> text) {
  for (byte c : text) keys_.push_back(key_for_character(c));
}

// Repeated calls append. From the first one on, read_key takes from bytes_ and no longer from
// keys_.
void ScriptedKeyboard::redirect(std::span<const byte> bytes) {
  redirected_ = true;
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

std::size_t ScriptedKeyboard::read_bytes(std::span<byte> out) {
  std::size_t n = 0;
  for (; n < out.size() && !bytes_.empty(); ++n) {
    out[n] = bytes_.front();
    bytes_.pop_front();
  }
  return n;
}

bool ScriptedKeyboard::take_break() {
  constexpr byte ctrl_c_character = 0x03;
  if (redirected_ || keys_.empty() || low_byte(keys_.front()) != ctrl_c_character) return false;
  keys_.pop_front();
  return true;
}

std::optional<word> ScriptedKeyboard::read_key() {
  if (redirected_) {
    byte b;
    if (read_bytes(std::span<byte>(&b, 1)) == 0) return std::nullopt;
    return key_for_byte(b);
  }
  std::deque<word>& from = keys_.empty() ? waited_ : keys_;
  if (from.empty()) return std::nullopt;
  word k = from.front();
  from.pop_front();
  return k;
}

namespace {

// How long the rest of an escape sequence may take to arrive.
constexpr int sequence_gap_ms = 30;

}  // namespace

HostKeyboard::HostKeyboard() : terminal_(isatty(STDIN_FILENO) == 1) {
  struct stat st{};
  from_file_ = fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode);
}

HostKeyboard::~HostKeyboard() { restore_host_terminal(); }

// A nullopt after the gap runs out leaves ended_ unset, so it ends only the sequence being
// gathered, not the input.
std::optional<byte> HostKeyboard::next_byte(bool wait) {
  if (ended_) return std::nullopt;
  if (!wait) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, sequence_gap_ms) <= 0) return std::nullopt;
  }
  byte b;
  return read_bytes(std::span<byte>(&b, 1)) == 1 ? std::optional<byte>(b) : std::nullopt;
}

bool HostKeyboard::key_ready() {
  if (key_after_prefix_ || !pushed_back_.empty()) return true;
  if (terminal_ && interrupt_waiting()) return true;
  if (ended_) return false;
  if (terminal_) enter_raw_input();  // typed keys reach a poll only in raw mode
  pollfd p{STDIN_FILENO, POLLIN, 0};
  if (poll(&p, 1, 0) <= 0) return false;
  if (terminal_) return true;
  // Redirected: readable may mean its end; look at the next byte.
  byte b;
  if (read_bytes(std::span<byte>(&b, 1)) == 0) return false;
  pushed_back_.push_back(b);
  return true;
}

bool HostKeyboard::wait_for_key(std::chrono::nanoseconds timeout) {
  if (!terminal_ || ended_ || key_ready()) return true;
  if (read_hook_) read_hook_();
  // Waiting is reading a key: Ctrl-C arrives as one.
  set_key_reading(true);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  bool ready = false;
  for (;;) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    int n = poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 1'000'000)));
    if (n > 0) {
      ready = true;
      break;
    }
    if (n < 0 && errno == EINTR) {
      if (stop_requested() || interrupt_waiting()) {
        ready = true;
        break;
      }
      if (wait_hook_) wait_hook_();
    } else if (n < 0) {
      ready = true;  // the read will find out what is wrong
      break;
    }
  }
  set_key_reading(false);
  return ready;
}

bool HostKeyboard::take_break() { return terminal_ && take_interrupt(); }

void HostKeyboard::flush() {
  // Redirected bytes are the program's data, and one may be waiting in pushed_back_. On a
  // terminal, both that queue and the host's own are emptied.
  if (!terminal_) return;
  pushed_back_.clear();
  tcflush(STDIN_FILENO, TCIFLUSH);
}

std::size_t HostKeyboard::read_bytes(std::span<byte> out) {
  std::size_t done = 0;
  // A byte looked at by key_ready comes first.
  while (!terminal_ && done < out.size() && !pushed_back_.empty()) {
    out[done++] = pushed_back_.front();
    pushed_back_.pop_front();
  }
  while (done < out.size() && !ended_) {
    if (stop_requested()) {  // asked while no read was waiting
      ended_ = true;
      break;
    }
    if (read_hook_ && !from_file_) read_hook_();
    ssize_t n = ::read(STDIN_FILENO, out.data() + done, out.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      if (terminal_) break;  // a terminal gives what was typed
      continue;
    }
    if (n < 0 && errno == EINTR) {
      if (stop_requested()) {  // the run is to stop: nothing more comes
        ended_ = true;
        break;
      }
      if (wait_hook_) wait_hook_();
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Opened non-blocking: wait for the data, which is not the end.
      pollfd p{STDIN_FILENO, POLLIN, 0};
      poll(&p, 1, -1);
      continue;
    }
    ended_ = true;
  }
  return done;
}

std::optional<word> HostKeyboard::read_key() {
  if (!terminal_) {
    byte b;
    if (read_bytes(std::span<byte>(&b, 1)) == 0) return std::nullopt;
    return key_for_byte(b);
  }
  enter_raw_input();
  if (std::optional<word> kept = std::exchange(key_after_prefix_, std::nullopt)) return kept;
  // A Ctrl-C typed between reads comes first, as the key it was.
  if (take_interrupt()) return key::ctrl_c;
  set_key_reading(true);
  auto decode = [this] {
    return KeyDecoder::next_key([this](bool wait) { return next_byte(wait); }, pushed_back_, [] {
      // A character the PC cannot type: the terminal's bell.
      ssize_t n = ::write(STDIN_FILENO, "\a", 1);
      (void)n;
    });
  };
  std::optional<word> key = decode();
  // The host's own keys, as a terminal program's: Ctrl-] then Q ends the
  // run (as SIGTERM does), whatever the program makes of Ctrl-C; Ctrl-]
  // twice is one Ctrl-], and before any other key it is a key as it stands.
  if (key && *key == key::ctrl_right_bracket) {
    std::optional<word> next = decode();
    if (next && (low_byte(*next) == 'q' || low_byte(*next) == 'Q')) {
      set_key_reading(false);
      kill(getpid(), SIGTERM);
      ended_ = stop_requested() != 0;
      return std::nullopt;
    }
    if (next && *next != key::ctrl_right_bracket) key_after_prefix_ = next;
  }
  set_key_reading(false);
  return key;
}

}  // namespace pc
