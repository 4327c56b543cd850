// The display: what the video card shows of a text screen, and the host's
// terminal drawing it.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "pc/core/types.h"
#include "pc/host/console.h"

namespace pc {

// A text screen as the video card presents it: its cells row by row,
// character low and attribute high, the cursor, and how the attribute is
// read.
struct TextScreen {
  int columns = 80, rows = 25;
  std::vector<word> cells = std::vector<word>(80 * 25, 0x0720);
  int cursor_row = 0, cursor_column = 0;
  bool cursor_visible = true;
  bool blink = true;        // attribute bit 7 blinks; false: it brightens the background
  bool monochrome = false;  // mode 07h: the monochrome adapter's attributes
  bool operator==(const TextScreen&) const = default;

  word cell(int row, int column) const { return cells[static_cast<std::size_t>(row * columns + column)]; }
};

// The colours (palette indexes 0-15) in which a cell's attribute shows.
// Monochrome: 00h, 08h, 80h and 88h show nothing, x0h with x of 7 is
// reverse video, foreground 1 is underlined, bit 3 bright.
struct CellLook {
  byte foreground = 7, background = 0;
  bool blinking = false, underline = false;
  bool operator==(const CellLook&) const = default;
};
CellLook look_of(byte attribute, bool blink, bool monochrome);

struct Rgb {
  byte red, green, blue;
};
// The 16 colours of the VGA's text modes.
constexpr std::array<Rgb, 16> vga_palette = {{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
}};

// The ECMA-48 select graphic rendition that shows a look: SGR 0, then the
// colours as 30-37 and 90-97 (40-47, 100-107 behind) or, with truecolor,
// as 38;2 and 48;2 with the palette's values; 4 underlined, 5 blinking.
std::string sgr_of(const CellLook& look, bool truecolor);

// How far a terminal reaches, and the part of the screen it shows: rows
// and columns from first_row and first_column on, as many as it has.
struct TerminalSize {
  int rows = 25, columns = 80;
  int first_row = 0, first_column = 0;
};

// The part of `screen` a terminal of `size` shows: all of it when it is
// big enough; else, moved from `shown` as little as keeps the cursor in
// view (rows and columns past the screen's ends are never shown).
TerminalSize view_for(const TextScreen& screen, TerminalSize size, TerminalSize shown);

// The bytes that bring a terminal showing `before` (nullopt: anything) to
// `after`: the cells that differ, in runs, each placed by CUP and coloured
// by SGR, in UTF-8; then the cursor placed and shown or hidden. `before`
// must have been drawn with the same view.
std::string terminal_update(const TextScreen& after, const std::optional<TextScreen>& before, bool truecolor,
                            TerminalSize size = {});

class Display {
 public:
  virtual ~Display() = default;
  virtual void show(const TextScreen& screen) = 0;
  // The run is over: the last screen stays in view.
  virtual void close() {}
};

// The host's terminal, on standard output: the first screen clears it,
// each later one draws only what changed. A terminal smaller than the
// screen shows the part around the cursor (view_for); one that changes
// size is drawn afresh at its new size. Closing leaves the last screen in
// view with the cursor on the line below it, colours off.
class TerminalDisplay final : public Display {
 public:
  // truecolor: the palette's exact colours (COLORTERM says the terminal
  // takes them), else the terminal's own 16.
  explicit TerminalDisplay(bool truecolor);
  ~TerminalDisplay() override;
  void show(const TextScreen& screen) override;
  void close() override;
  // The terminal's rows and columns.
  TerminalSize size() const { return size_; }

 private:
  bool truecolor_;
  TerminalSize size_;
  TerminalSize view_;  // the part of the screen drawn
  std::optional<TextScreen> shown_;
  bool closed_ = false;
  HostConsoleOutput out_;
};

// Whether standard output's terminal says it takes 24-bit colours.
bool terminal_takes_truecolor();

}  // namespace pc
