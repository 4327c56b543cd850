// DOS's line editor, behind 0Ah, a read of CON and the command prompt: the
// same keys edit a typed line and a line of handle 0's file, as MS-DOS's
// buffered input takes them (its documented editing keys and template).
#include <algorithm>

#include "pc/bios/services.h"
#include "pc/dos/services.h"

namespace pc {

namespace {

constexpr byte ctrl_c = 0x03;
constexpr byte ctrl_f = 0x06;
constexpr byte bell = 0x07;
constexpr byte backspace = 0x08;
constexpr byte tab = 0x09;
constexpr byte line_feed = 0x0A;
constexpr byte carriage_return = 0x0D;
constexpr byte ctrl_z = 0x1A;
constexpr byte escape = 0x1B;
constexpr byte rubout = 0x7F;
constexpr byte extended_lead = 0x00;  // before an extended key's scan code
constexpr int tab_stop = 8;

// The extended keys that edit, by scan code.
namespace scan {
constexpr byte f1 = 0x3B;  // copy one character of the template
constexpr byte f2 = 0x3C;  // copy the template up to a character
constexpr byte f3 = 0x3D;  // copy the rest of the template
constexpr byte f4 = 0x3E;  // skip the template up to a character
constexpr byte f5 = 0x3F;  // the line becomes the template, and editing starts again
constexpr byte f6 = 0x40;  // Ctrl-Z
constexpr byte left = 0x4B;
constexpr byte right = 0x4D;
constexpr byte insert = 0x52;
constexpr byte del = 0x53;  // skip one character of the template
}  // namespace scan

// One input of the editor: a character, or an extended key's scan code.
struct Input {
  byte value = 0;
  bool extended = false;
  bool typed = false;  // from the keyboard, where alone Ctrl-C breaks
};

class LineEditor {
 public:
  LineEditor(Dos& m, std::size_t capacity, std::span<const byte> template_line, bool typed)
      : m_(m), capacity_(capacity), template_(template_line.begin(), template_line.end()), typed_(typed) {
    start_column_ = column_ = bios_cursor(m, bios_video_state(m).page).column;
  }

  ConsoleLine run() {
    for (bool first = true;; first = false) {
      // A line that never ends (input that brings no CR) ends with the budget.
      m_.work().charge(1);
      if (m_.work().exhausted()) return line_;
      std::optional<Input> in = next();
      if (!in) {
        line_.ended_by_input_end = true;
        return line_;
      }
      if (in->extended) {
        extended(in->value);
        continue;
      }
      byte c = in->value;
      if (c == ctrl_c && in->typed) {
        break_by_ctrl_c(m_);
        return line_;
      }
      if (c == carriage_return) {
        show({carriage_return});
        return line_;
      }
      if (c == line_feed) {
        // One that comes first is the end of the line before, as in a file
        // of CR LF lines; any later one only moves to a new line.
        if (!first) {
          show({carriage_return, line_feed});
          column_ = 0;
        }
        continue;
      }
      if (c == backspace || c == rubout) {
        take_back();
      } else if (c == escape) {
        start_again('\\');
        template_at_ = 0;
      } else if (c != ctrl_f) {
        put(c);
        if (!insert_) ++template_at_;
      }
    }
  }

 private:
  std::optional<Input> next() {
    if (typed_) {
      std::optional<word> key = bios_wait_key(m_);
      if (!key) return std::nullopt;
      if (low_byte(*key) == extended_lead) return Input{high_byte(*key), true, true};
      return Input{low_byte(*key), false, true};
    }
    std::optional<byte> b = read_standard_input(m_);
    if (!b) return std::nullopt;
    if (*b != extended_lead) return Input{*b, false, false};
    std::optional<byte> code = read_standard_input(m_);
    if (!code) return std::nullopt;
    return Input{*code, true, false};
  }

  // The next character, for F2 and F4 to look for.
  std::optional<byte> next_character() {
    std::optional<Input> in = next();
    if (!in || in->extended) return std::nullopt;
    return in->value;
  }

  void extended(byte code) {
    switch (code) {
      case scan::f1:
      case scan::right:
        copy_template(template_at_ + 1);
        break;
      case scan::f2:
        if (std::optional<byte> c = next_character()) {
          if (std::optional<std::size_t> at = find_in_template(*c)) copy_template(*at);
        }
        break;
      case scan::f3: copy_template(template_.size()); break;
      case scan::f4:
        if (std::optional<byte> c = next_character()) {
          if (std::optional<std::size_t> at = find_in_template(*c)) template_at_ = *at;
        }
        break;
      case scan::f5:
        template_.assign(line_.characters.begin(), line_.characters.end());
        start_again('@');
        template_at_ = 0;
        break;
      case scan::f6: put(ctrl_z); break;
      case scan::left: take_back(); break;
      case scan::insert: insert_ = !insert_; break;
      case scan::del:
        if (template_at_ < template_.size()) ++template_at_;
        break;
      default: break;  // no other key edits the line
    }
  }

  // Where c is next in the template, after the character at its place.
  std::optional<std::size_t> find_in_template(byte c) const {
    for (std::size_t i = template_at_ + 1; i < template_.size(); ++i)
      if (template_[i] == c) return i;
    return std::nullopt;
  }

  // The template's characters from its place up to `end`, as if typed.
  void copy_template(std::size_t end) {
    end = std::min(end, template_.size());
    while (template_at_ < end && line_.characters.size() + 1 < capacity_) put(template_[template_at_++]);
  }

  void put(byte c) {
    if (line_.characters.size() + 1 >= capacity_) {
      show({bell});
      return;
    }
    line_.characters.push_back(c);
    echo(c);
  }

  // Shows a character as DOS echoes it: a control character as ^X, a tab
  // as it is (CON expands it); keeps the columns it took, for Backspace.
  void echo(byte c) {
    std::size_t width = c == tab ? tab_stop - column_ % tab_stop : c < 0x20 ? 2 : 1;
    if (c != tab && c < 0x20) {
      show({'^', static_cast<byte>(c + 0x40)});
    } else {
      show({c});
    }
    column_ += width;
    widths_.push_back(width);
  }

  // Backspace: the last character goes, and the columns its echo took.
  void take_back() {
    if (line_.characters.empty()) return;
    line_.characters.pop_back();
    if (template_at_ > 0) --template_at_;
    std::size_t width = widths_.back();
    widths_.pop_back();
    column_ -= std::min(width, column_);
    for (; width > 0; --width) show({backspace, ' ', backspace});
  }

  // Esc and F5: the mark, a new line, and the cursor under where the line
  // began; the line is empty again.
  void start_again(byte mark) {
    show({mark, carriage_return, line_feed});
    for (column_ = 0; column_ < start_column_; ++column_) show({' '});
    line_.characters.clear();
    widths_.clear();
  }

  void show(std::initializer_list<byte> bytes) {
    write_standard_output(m_, std::span<const byte>(bytes.begin(), bytes.size()));
  }

  Dos& m_;
  std::size_t capacity_;
  std::vector<byte> template_;
  std::size_t template_at_ = 0;
  bool typed_;
  bool insert_ = false;
  std::size_t start_column_ = 0, column_ = 0;
  std::vector<std::size_t> widths_;  // the columns each character's echo took
  ConsoleLine line_;
};

}  // namespace

ConsoleLine read_console_line(Dos& m, std::size_t capacity, std::span<const byte> template_line) {
  return LineEditor(m, capacity, template_line, true).run();
}

ConsoleLine read_input_line(Dos& m, std::size_t capacity, std::span<const byte> template_line) {
  return LineEditor(m, capacity, template_line, standard_input_typed(m)).run();
}

}  // namespace pc
