#include "pc/bios/keyboard_controller.h"

namespace pc {

namespace {

namespace command {
constexpr byte read_output_port = 0xD0, write_output_port = 0xD1, a20_off = 0xDD, a20_on = 0xDF;
}  // namespace command
constexpr byte output_buffer_full = 0x01, system_flag = 0x04;

}  // namespace

byte KeyboardController::in(word port) {
  if (port == system_control_port) return system_control_;
  if (port == command_port) return static_cast<byte>(system_flag | (output_ ? output_buffer_full : 0));
  byte value = output_.value_or(0);
  output_.reset();
  return value;
}

void KeyboardController::out(word port, byte value) {
  if (port == system_control_port) {
    constexpr byte fast_reset = 0x01;
    system_control_ = static_cast<byte>(value & ~fast_reset);  // the processor is never reset
    return;
  }
  if (port == command_port) {
    command_ = 0;
    switch (value) {
      case command::read_output_port: output_ = output_port_; break;
      case command::write_output_port: command_ = value; break;
      case command::a20_off: output_port_ = static_cast<byte>(output_port_ & ~a20_bit); break;
      case command::a20_on: output_port_ = static_cast<byte>(output_port_ | a20_bit); break;
      default: break;
    }
    return;
  }
  // Data for the last command; without one it is the keyboard's, which
  // takes nothing here.
  if (command_ == command::write_output_port) output_port_ = static_cast<byte>(value | not_in_reset);
  command_ = 0;
}

}  // namespace pc
