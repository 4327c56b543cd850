// ANSI.SYS, the console driver CONFIG.SYS loads: what CON shows passes
// through it, and its escape sequences (ESC [ ... final) move the cursor,
// erase, set the colours, the video mode and line wrap, and report where
// the cursor is. It writes to the active page through the BIOS.
//
//   ESC[r;cH, ESC[r;cf  cursor to row r, column c (from 1; 1 if left out)
//   ESC[nA, B, C, D     up, down, forward, back n (1 if left out), stopping at the edge
//   ESC[s, ESC[u        save and restore the cursor
//   ESC[2J              clear the screen in the current colours, cursor home
//                       (any parameter does the same, as MS-DOS's does)
//   ESC[K               erase from the cursor to the line's end
//   ESC[...m            0 normal (07h), 1 bright, 4 underline (monochrome
//                       only), 5 blink, 7 reverse, 8 concealed,
//                       30-37 foreground, 40-47 background
//   ESC[=nh, ESC[=nl    n = 7: line wrap on (h) or off (l); n = 0-6, 13-19:
//                       that video mode ("?" is taken for "=")
//   ESC[6n              the cursor's place answered as typed keys: ESC[rr;ccR
//   ESC[...p            key reassignment: refused, the sequence is taken and dropped
//
// Any other sequence is taken and dropped; ESC not followed by "[" shows as
// its glyph.
#pragma once

#include <string>
#include <vector>

#include "pc/bios/hardware.h"
#include "pc/core/types.h"

namespace pc {

class AnsiSys {
 public:
  // One byte of what CON shows.
  void write(Hardware& hw, byte c);

  byte attribute() const { return attribute_; }
  bool line_wrap() const { return wrap_; }

 private:
  void show(Hardware& hw, byte c);
  void perform(Hardware& hw, byte final_byte);
  void select_graphic_rendition(Hardware& hw);
  void set_mode(Hardware& hw, bool set);
  int parameter(std::size_t i, int absent) const;

  enum class State { text, escape, sequence, quoted } state_ = State::text;
  std::vector<int> parameters_;  // -1 where one was left out
  byte quote_ = 0;
  byte attribute_ = 0x07;
  bool wrap_ = true;
  int saved_row_ = 0, saved_column_ = 0;
};

}  // namespace pc
