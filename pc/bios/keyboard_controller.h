// The PC AT's keyboard controller (an 8042) as far as programs use it to
// switch the A20 line, and the AT's port 92h ("fast A20"): there only on a
// PC AT. Command D1h at port 64h, then the output port's new value at port
// 60h (bit 1 the A20 line); D0h puts the output port at port 60h to read;
// DDh and DFh switch the line off and on, as most controllers take them.
// Port 92h's bit 1 switches it too. Off at power-on.
#pragma once

#include <optional>

#include "pc/core/types.h"

namespace pc {

class KeyboardController {
 public:
  static constexpr word data_port = 0x60, command_port = 0x64, system_control_port = 0x92;
  static bool answers(word port) { return port == data_port || port == command_port || port == system_control_port; }
  byte in(word port);
  void out(word port, byte value);
  bool a20() const { return (output_port_ & a20_bit) || (system_control_ & a20_bit); }

 private:
  static constexpr byte a20_bit = 0x02;
  static constexpr byte not_in_reset = 0x01;  // the output port's bit 0, which stays set
  byte output_port_ = not_in_reset;
  byte system_control_ = 0x00;
  byte command_ = 0;  // the command whose data byte port 60h takes next
  std::optional<byte> output_;  // what port 60h gives next
};

}  // namespace pc
