// The 8086 register file as a service sees it: what the program left in the
// registers when it asked, and what the service leaves there for it.
#pragma once

#include "pc/core/types.h"

namespace pc {

namespace flag {
constexpr word carry = 0x0001;
constexpr word zero = 0x0040;
constexpr word interrupt = 0x0200;
constexpr word direction = 0x0400;
}  // namespace flag

// In the 8086's order of register numbers, as the core keeps them.
struct Registers {
  word ax = 0, cx = 0, dx = 0, bx = 0;
  word sp = 0, bp = 0, si = 0, di = 0;
  segment es = 0, cs = 0, ss = 0, ds = 0;
  word ip = 0;
  word flags = 0;

  byte al() const { return low_byte(ax); }
  byte ah() const { return high_byte(ax); }
  byte bl() const { return low_byte(bx); }
  byte bh() const { return high_byte(bx); }
  byte cl() const { return low_byte(cx); }
  byte dl() const { return low_byte(dx); }
  void set_al(byte v) { ax = make_word(ah(), v); }
  void set_ah(byte v) { ax = make_word(v, al()); }

  bool carry() const { return (flags & flag::carry) != 0; }
  void set_carry(bool on) { flags = static_cast<word>(on ? flags | flag::carry : flags & ~flag::carry); }
  bool zero() const { return (flags & flag::zero) != 0; }
  void set_zero(bool on) { flags = static_cast<word>(on ? flags | flag::zero : flags & ~flag::zero); }
};

}  // namespace pc
