#include "pc/host/display.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "pc/host/cp437.h"
#include "pc/host/terminal.h"

namespace pc {

CellLook look_of(byte attribute, bool blink, bool monochrome) {
  CellLook look;
  byte fg = attribute & 0x0F, bg = static_cast<byte>(attribute >> 4);
  if (blink) {
    look.blinking = (bg & 0x08) != 0;
    bg &= 0x07;
  }
  if (!monochrome) {
    look.foreground = fg;
    look.background = bg;
    return look;
  }
  // The monochrome adapter knows no colours: light grey or black, bright
  // white with bit 3.
  constexpr byte grey = 7, white = 15, black = 0;
  byte shade = (fg & 0x08) ? white : grey;
  if ((fg & 0x07) == 0 && (bg & 0x07) == 0x07) {  // reverse video
    look.foreground = black;
    look.background = grey;
  } else if ((fg & 0x07) == 0) {  // nothing shows
    look.foreground = black;
    look.background = black;
  } else {
    look.foreground = shade;
    look.background = black;
    look.underline = (fg & 0x07) == 1;
  }
  return look;
}

std::string sgr_of(const CellLook& look, bool truecolor) {
  // The terminal's colour numbers run black, red, green, yellow, blue,
  // magenta, cyan, white; the PC's black, blue, green, cyan, red, ...
  constexpr std::array<int, 8> ansi = {0, 4, 2, 6, 1, 5, 3, 7};
  std::string s = "\x1b[0";
  if (truecolor) {
    const Rgb& f = vga_palette[look.foreground];
    const Rgb& b = vga_palette[look.background];
    s += ";38;2;" + std::to_string(f.red) + ";" + std::to_string(f.green) + ";" + std::to_string(f.blue);
    s += ";48;2;" + std::to_string(b.red) + ";" + std::to_string(b.green) + ";" + std::to_string(b.blue);
  } else {
    s += ";" + std::to_string((look.foreground & 8 ? 90 : 30) + ansi[look.foreground & 7]);
    s += ";" + std::to_string((look.background & 8 ? 100 : 40) + ansi[look.background & 7]);
  }
  if (look.underline) s += ";4";
  if (look.blinking) s += ";5";
  return s + "m";
}

TerminalSize view_for(const TextScreen& screen, TerminalSize size, TerminalSize shown) {
  auto place = [](int first, int visible, int total, int cursor) {
    if (visible >= total) return 0;
    if (cursor < first) first = cursor;
    if (cursor >= first + visible) first = cursor - visible + 1;
    return std::clamp(first, 0, total - visible);
  };
  size.first_row = place(shown.first_row, size.rows, screen.rows, screen.cursor_row);
  size.first_column = place(shown.first_column, size.columns, screen.columns, screen.cursor_column);
  return size;
}

std::string terminal_update(const TextScreen& after, const std::optional<TextScreen>& before, bool truecolor,
                            TerminalSize size) {
  std::string out;
  bool whole = !before || before->columns != after.columns || before->rows != after.rows ||
               before->blink != after.blink || before->monochrome != after.monochrome;
  if (whole) out += "\x1b[0m\x1b[H\x1b[2J";
  const int top = size.first_row, left = size.first_column;
  int rows = std::min(after.rows - top, size.rows), columns = std::min(after.columns - left, size.columns);
  std::optional<CellLook> current;
  for (int row = 0; row < rows; ++row) {
    int column = 0;
    auto changed = [&](int c) { return whole || after.cell(top + row, left + c) != before->cell(top + row, left + c); };
    while (column < columns) {
      if (!changed(column)) {
        ++column;
        continue;
      }
      out += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
      for (; column < columns && changed(column); ++column) {
        word cell = after.cell(top + row, left + column);
        CellLook look = look_of(high_byte(cell), after.blink, after.monochrome);
        if (look != current) {
          out += sgr_of(look, truecolor);
          current = look;
        }
        append_utf8(out, cp437_to_unicode(low_byte(cell)));
      }
    }
  }
  if (current) out += "\x1b[0m";
  int cursor_row = after.cursor_row - top, cursor_column = after.cursor_column - left;
  bool cursor_in_view = after.cursor_visible && cursor_row >= 0 && cursor_row < rows && cursor_column >= 0 &&
                        cursor_column < columns;
  if (cursor_in_view) {
    out += "\x1b[" + std::to_string(cursor_row + 1) + ";" + std::to_string(cursor_column + 1) + "H";
  }
  if (whole || !before || before->cursor_visible != after.cursor_visible) out += cursor_in_view ? "\x1b[?25h" : "\x1b[?25l";
  return out;
}

bool terminal_takes_truecolor() {
  const char* c = std::getenv("COLORTERM");
  if (!c) return false;
  std::string_view v(c);
  return v == "truecolor" || v == "24bit";
}

namespace {

// The terminal's rows and columns as the kernel has them; the PC's 25 by
// 80 when it cannot say.
TerminalSize terminal_size() {
  TerminalSize size;
  winsize w{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &w) == 0 && w.ws_row > 0 && w.ws_col > 0) {
    size.rows = w.ws_row;
    size.columns = w.ws_col;
  }
  return size;
}

}  // namespace

TerminalDisplay::TerminalDisplay(bool truecolor) : truecolor_(truecolor), size_(terminal_size()) {
  watch_terminal_size();
}

TerminalDisplay::~TerminalDisplay() { close(); }

void TerminalDisplay::show(const TextScreen& screen) {
  if (closed_) return;
  if (take_resize()) {
    size_ = terminal_size();
    shown_.reset();  // drawn afresh
  }
  if (shown_ && *shown_ == screen) return;
  TerminalSize view = view_for(screen, size_, view_);
  if (view.first_row != view_.first_row || view.first_column != view_.first_column) shown_.reset();
  view_ = view;
  std::string bytes = terminal_update(screen, shown_, truecolor_, view_);
  set_screen_drawn(true);
  out_.write(std::span<const byte>(reinterpret_cast<const byte*>(bytes.data()), bytes.size()));
  shown_ = screen;
}

void TerminalDisplay::close() {
  if (closed_) return;
  closed_ = true;
  if (!shown_) return;
  // Below the screen's last row, as a program's output ends on its own line.
  int below = std::min(shown_->rows - view_.first_row, size_.rows);
  std::string end = "\x1b[0m\x1b[" + std::to_string(below) + ";1H\r\n\x1b[?25h";
  out_.write(std::span<const byte>(reinterpret_cast<const byte*>(end.data()), end.size()));
  set_screen_drawn(false);
}

}  // namespace pc
