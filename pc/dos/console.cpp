// The DOS console services.
#include <array>

#include "pc/bios/services.h"
#include "pc/core/vector_table.h"
#include "pc/dos/services.h"

namespace pc {

namespace {

constexpr byte string_end = '$';
constexpr byte ctrl_c = 0x03;
constexpr byte carriage_return = 0x0D;
constexpr byte end_of_file = 0x1A;

// Through handle 1, as DOS's character services write.
void show(Dos& m, std::initializer_list<byte> bytes) {
  write_standard_output(m, std::span<const byte>(bytes.begin(), bytes.size()));
}

}  // namespace

// While the vector leads to the model's entry that ends the program, as
// DOS's default does; a handler of the program's own is called instead (by
// the executor), and the service is asked again when it returns.
void break_by_ctrl_c(Dos& m) {
  show(m, {'^', 'C', carriage_return, '\n'});
  FarPointer handler = dos_get_vector(m, interrupt_vector::ctrl_c);
  if (handler == FarPointer{service_area_segment, interrupt_vector::ctrl_c}) {
    m.end_program(Termination::ctrl_c, 0);
  } else {
    m.break_requested = true;
  }
}

bool dos_check_break(Dos& m) {
  if (!m.keyboard().take_break() && !bios_take_ctrl_c(m)) return false;
  break_by_ctrl_c(m);
  return true;
}

byte dos_character_output(Dos& m, byte c) {
  show(m, {c});
  return c;
}

namespace {

struct Character {
  byte value = end_of_file;  // Ctrl-Z at the end of input
  bool typed = false;        // a typed key's character, which alone can be a Ctrl-C
  bool taken = false;        // something was read: not the end of input
};

// The next character as 07h and 08h give it: the scan code owed after an
// extended key's 0; a typed key's character; or handle 0's next byte as it is.
Character next_character(Dos& m) {
  m.work().charge(1);
  if (m.pending_scan_code) {
    byte scan = *m.pending_scan_code;
    m.pending_scan_code.reset();
    return {scan, false, true};
  }
  if (!standard_input_typed(m)) {
    std::optional<byte> b = read_standard_input(m);
    return b ? Character{*b, false, true} : Character{};
  }
  std::optional<word> key = bios_wait_key(m);
  if (!key) return {};
  byte c = low_byte(*key);
  if (c == 0) m.pending_scan_code = high_byte(*key);
  return {c, true, true};
}

// The next character with no Ctrl-C check: 06h and 07h.
byte raw_character(Dos& m) { return next_character(m).value; }

// The next character with the Ctrl-C check of 01h and 08h.
Character checked_character(Dos& m) {
  Character c = next_character(m);
  if (c.typed && c.value == ctrl_c) break_by_ctrl_c(m);
  return c;
}

}  // namespace

byte dos_character_input(Dos& m) { return checked_character(m).value; }

byte dos_character_input_echo(Dos& m) {
  // What is taken is echoed, typed or redirected, as MS-DOS echoes it.
  Character c = checked_character(m);
  if (c.taken && !m.ended() && !m.break_requested) show(m, {c.value});
  return c.value;
}

// Whether a key waits: typed keys in the BIOS keyboard buffer, or a byte
// of handle 0 read as a file.
bool key_waiting(Dos& m) { return standard_input_typed(m) ? bios_peek_key(m).has_value() : standard_input_ready(m); }

std::optional<byte> dos_direct_console_input(Dos& m) {
  if (!m.pending_scan_code && !key_waiting(m)) return std::nullopt;
  return raw_character(m);
}

void dos_direct_console_output(Dos& m, byte c) { show(m, {c}); }

byte dos_direct_character_input(Dos& m) { return raw_character(m); }

bool dos_input_waiting(Dos& m) { return m.pending_scan_code.has_value() || key_waiting(m); }

void dos_flush_input(Dos& m) {
  m.pending_scan_code.reset();
  m.console_line.clear();
  bios_flush_keys(m);
  m.keyboard().flush();
}

namespace {

void show_character(Dos& m, byte c) {
  if (m.ansi_sys_loaded) {
    m.ansi_sys.write(m, c);
  } else {
    teletype_to_screen(m, bios_video_state(m).page, c);
  }
}

}  // namespace

void show_on_screen(Dos& m, std::span<const byte> bytes, bool raw) {
  constexpr byte tab = 0x09;
  constexpr int tab_stop = 8;
  for (byte c : bytes) {
    if (c != tab || raw) {
      show_character(m, c);
      continue;
    }
    int column = bios_cursor(m, bios_video_state(m).page).column;
    for (int n = tab_stop - column % tab_stop; n > 0; --n) show_character(m, ' ');
  }
}

byte dos_ask_critical_error(Dos& m) {
  constexpr byte ignore = 0, retry = 1, abort = 2, fail = 3;
  const std::string error = m.critical_answering ? m.critical_answering->message : "Write fault error writing device";
  const byte allowed =
      m.critical_answering ? m.critical_answering->flags
                           : static_cast<byte>(critical::fail_allowed | critical::retry_allowed | critical::ignore_allowed);
  std::string question = "Abort";
  if (allowed & critical::retry_allowed) question += ", Retry";
  if (allowed & critical::ignore_allowed) question += ", Ignore";
  if (allowed & critical::fail_allowed) question += ", Fail";
  question += "?";
  auto say = [&](const std::string& text) { show_on_screen(m, std::span<const byte>(reinterpret_cast<const byte*>(text.data()), text.size()), false); m.console().write(std::span<const byte>(reinterpret_cast<const byte*>(text.data()), text.size())); };
  say("\r\n" + error + "\r\n");
  for (;;) {
    say(question);
    std::optional<word> key = m.keyboard().is_terminal() ? bios_wait_key(m) : std::nullopt;
    if (!key) {
      say("\r\n");
      return fail;
    }
    char c = static_cast<char>(std::toupper(low_byte(*key)));
    say(std::string(1, c) + "\r\n");
    switch (c) {
      case 'A': return abort;
      case 'R':
        if (allowed & critical::retry_allowed) return retry;
        break;
      case 'I':
        if (allowed & critical::ignore_allowed) return ignore;
        break;
      case 'F':
        if (allowed & critical::fail_allowed) return fail;
        break;
      default: break;  // asked again
    }
  }
}

void dos_display_string(Dos& m, segment seg, near_ptr text) {
  // A text with no "$" in its segment is shown for one whole segment: from
  // its offset on, wrapping to the segment's start as an 8086 offset does,
  // and ending just before the offset it began at.
  Memory::Text shown = m.memory().read_until(seg, text, string_end);
  if (!shown.bytes.empty()) write_standard_output(m, shown.bytes);  // which counts the bytes
}

void dos_buffered_input(Dos& m, segment seg, near_ptr record) {
  byte capacity = m.memory().read_byte(seg, record);
  if (capacity == 0) return;
  // The record's last line is the template, when its count and CR say it
  // holds one: a program that reads into the same record gets F1-F5 over
  // its last line, as at the prompt.
  byte previous = m.memory().read_byte(seg, static_cast<word>(record + 1));
  std::vector<byte> template_line;
  if (previous < capacity && m.memory().read_byte(seg, static_cast<word>(record + 2 + previous)) == carriage_return)
    template_line = m.memory().read_bytes(seg, static_cast<word>(record + 2), previous);
  ConsoleLine line = read_input_line(m, capacity, template_line);
  if (m.ended() || m.break_requested) return;  // ended, or to be asked again after INT 23h
  m.memory().write_byte(seg, static_cast<word>(record + 1), static_cast<byte>(line.characters.size()));
  m.memory().write_bytes(seg, static_cast<word>(record + 2), line.characters);
  m.memory().write_byte(seg, static_cast<word>(record + 2 + line.characters.size()), carriage_return);
}

}  // namespace pc
