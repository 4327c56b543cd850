#include "pc/dos/ansi_sys.h"

#include <algorithm>
#include <cstdio>

#include "pc/bios/services.h"

namespace pc {

namespace {

constexpr byte escape = 0x1B;
constexpr byte bell = 0x07, backspace = 0x08, line_feed = 0x0A, carriage_return = 0x0D;
constexpr std::size_t most_parameters = 16;
constexpr int largest_parameter = 9999;

// The screen as the BIOS keeps it.
byte active_page(Hardware& hw) { return bios_video_state(hw).page; }
int columns(Hardware& hw) { return std::max<int>(1, bios_video_state(hw).columns); }
int rows(Hardware& hw) { return bios_video_state(hw).rows; }

// The terminal's colour numbers (black, red, green, yellow, blue, magenta,
// cyan, white) as the PC's.
constexpr byte pc_colour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct Cursor {
  int row, column;
};

Cursor cursor(Hardware& hw) {
  CursorState c = bios_cursor(hw, active_page(hw));
  return {c.row, c.column};
}

void move_to(Hardware& hw, int row, int column) {
  row = std::clamp(row, 0, rows(hw) - 1);
  column = std::clamp(column, 0, columns(hw) - 1);
  bios_set_cursor(hw, active_page(hw), static_cast<byte>(row), static_cast<byte>(column));
}

Window whole_screen(Hardware& hw) {
  return {0, 0, static_cast<byte>(rows(hw) - 1), static_cast<byte>(columns(hw) - 1)};
}

}  // namespace

void AnsiSys::write(Hardware& hw, byte c) {
  switch (state_) {
    case State::text:
      if (c == escape) {
        state_ = State::escape;
      } else {
        show(hw, c);
      }
      return;
    case State::escape:
      state_ = State::text;
      if (c == '[') {
        state_ = State::sequence;
        parameters_.assign(1, -1);
        return;
      }
      show(hw, escape);
      write(hw, c);
      return;
    case State::quoted:
      if (c == quote_) state_ = State::sequence;
      return;
    case State::sequence:
      break;
  }
  if (c >= '0' && c <= '9') {
    int& p = parameters_.back();
    p = std::min(largest_parameter, (p < 0 ? 0 : p * 10) + (c - '0'));
  } else if (c == ';') {
    if (parameters_.size() < most_parameters) parameters_.push_back(-1);
  } else if ((c == '=' || c == '?') && parameters_.size() == 1 && parameters_[0] < 0) {
    // The prefix of the mode sequences: =7h and 7h set the same mode.
  } else if (c == '"' || c == '\'') {
    quote_ = c;
    state_ = State::quoted;
  } else if (c >= 0x40 && c <= 0x7E) {
    state_ = State::text;
    perform(hw, c);
  } else {
    state_ = State::text;  // not a sequence ANSI.SYS knows: dropped
  }
}

int AnsiSys::parameter(std::size_t i, int absent) const {
  return i < parameters_.size() && parameters_[i] >= 0 ? parameters_[i] : absent;
}

// A character on the screen in the current colours, or a control it acts on.
void AnsiSys::show(Hardware& hw, byte c) {
  byte page = active_page(hw);
  Cursor at = cursor(hw);
  auto next_line = [&] {
    if (at.row + 1 < rows(hw)) {
      ++at.row;
    } else {
      bios_scroll(hw, Scroll::up, 1, attribute_, whole_screen(hw));
    }
  };
  switch (c) {
    case bell:
      return;
    case backspace:
      if (at.column > 0) --at.column;
      break;
    case carriage_return:
      at.column = 0;
      break;
    case line_feed:
      next_line();
      break;
    default:
      bios_write_cells(hw, page, c, attribute_, 1);
      if (at.column + 1 < columns(hw)) {
        ++at.column;
      } else if (wrap_) {
        at.column = 0;
        next_line();
      }
      break;
  }
  move_to(hw, at.row, at.column);
}

void AnsiSys::perform(Hardware& hw, byte final_byte) {
  Cursor at = cursor(hw);
  int n = std::max(1, parameter(0, 1));
  switch (final_byte) {
    case 'H':
    case 'f':
      move_to(hw, parameter(0, 1) - 1, parameter(1, 1) - 1);
      return;
    case 'A':
      move_to(hw, at.row - n, at.column);
      return;
    case 'B':
      move_to(hw, at.row + n, at.column);
      return;
    case 'C':
      move_to(hw, at.row, at.column + n);
      return;
    case 'D':
      move_to(hw, at.row, at.column - n);
      return;
    case 's':
      saved_row_ = at.row;
      saved_column_ = at.column;
      return;
    case 'u':
      move_to(hw, saved_row_, saved_column_);
      return;
    case 'J':
      bios_scroll(hw, Scroll::up, 0, attribute_, whole_screen(hw));
      move_to(hw, 0, 0);
      return;
    case 'K':
      bios_write_cells(hw, active_page(hw), ' ', attribute_, static_cast<word>(columns(hw) - at.column));
      return;
    case 'm':
      select_graphic_rendition(hw);
      return;
    case 'h':
    case 'l':
      set_mode(hw, final_byte == 'h');
      return;
    case 'n':
      if (parameter(0, 0) == 6) {
        // The cursor position report, as keys typed: ESC [ row ; column R.
        char report[16];
        std::snprintf(report, sizeof report, "\x1b[%02d;%02dR", at.row + 1, at.column + 1);
        for (const char* p = report; *p; ++p) bios_store_key(hw, static_cast<byte>(*p));
      }
      return;
    default:
      return;  // key reassignment (p) and the rest: taken and dropped
  }
}

void AnsiSys::select_graphic_rendition(Hardware& hw) {
  constexpr byte bright = 0x08, blink = 0x80, foreground = 0x07, background = 0x70;
  for (std::size_t i = 0; i < parameters_.size(); ++i) {
    int p = parameter(i, 0);
    if (p == 0) {
      attribute_ = 0x07;
    } else if (p == 1) {
      attribute_ |= bright;
    } else if (p == 4) {
      if (hw.video().mode().monochrome) attribute_ = static_cast<byte>((attribute_ & ~foreground) | 0x01);
    } else if (p == 5) {
      attribute_ |= blink;
    } else if (p == 7) {
      byte fg = attribute_ & foreground, bg = (attribute_ & background) >> 4;
      attribute_ = static_cast<byte>((attribute_ & (bright | blink)) | bg | fg << 4);
    } else if (p == 8) {
      attribute_ = static_cast<byte>((attribute_ & (background | blink)) | ((attribute_ & background) >> 4));
    } else if (p >= 30 && p <= 37) {
      attribute_ = static_cast<byte>((attribute_ & ~foreground) | pc_colour[p - 30]);
    } else if (p >= 40 && p <= 47) {
      attribute_ = static_cast<byte>((attribute_ & ~background) | pc_colour[p - 40] << 4);
    }
  }
}

void AnsiSys::set_mode(Hardware& hw, bool set) {
  constexpr int line_wrap = 7;
  int n = parameter(0, -1);
  if (n == line_wrap) {
    wrap_ = set;
  } else if ((n >= 0 && n <= 6) || (n >= 13 && n <= 19)) {
    bios_set_video_mode(hw, static_cast<byte>(n));
  }
}

}  // namespace pc
