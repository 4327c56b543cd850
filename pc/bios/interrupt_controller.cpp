#include "pc/bios/interrupt_controller.h"

#include <bit>

namespace pc {

namespace {
constexpr byte mask_at_power_on = 0xBC;  // lines 0, 1 and 6 enabled
}  // namespace

InterruptController::InterruptController() : mask_(mask_at_power_on) {}

byte InterruptController::in(word port) const {
  if (port == interrupt_controller_port::data) return mask_;
  return read_in_service_ ? in_service_ : requested_;
}

void InterruptController::out(word port, byte value) {
  if (port == interrupt_controller_port::command) {
    if (value & 0x10) {  // ICW1: initialization begins; masks and service cleared
      init_step_ = 2;
      expects_icw3_ = !(value & 0x02);
      expects_icw4_ = value & 0x01;
      mask_ = in_service_ = 0;
      read_in_service_ = false;
      return;
    }
    if (value & 0x08) {  // OCW3: which register port 20h reads
      if (value & 0x02) read_in_service_ = value & 0x01;
      return;
    }
    // OCW2: an end of interrupt, specific (bit 6, line in bits 0-2) or the
    // highest in service; the rotating forms end it the same way here.
    if (value & 0x20) {
      if (value & 0x40) {
        in_service_ &= static_cast<byte>(~(1u << (value & 7)));
      } else if (in_service_) {
        in_service_ &= static_cast<byte>(in_service_ - 1);  // the lowest bit set: the highest priority
      }
    }
    return;
  }
  switch (init_step_) {
    case 2:
      vector_base_ = value & 0xF8;
      init_step_ = expects_icw3_ ? 3 : expects_icw4_ ? 4 : 0;
      return;
    case 3:
      init_step_ = expects_icw4_ ? 4 : 0;
      return;
    case 4:
      init_step_ = 0;
      return;
    default:
      mask_ = value;  // OCW1
      return;
  }
}

std::optional<unsigned> InterruptController::pending() const {
  byte ready = static_cast<byte>(requested_ & ~mask_);
  if (!ready) return std::nullopt;
  unsigned line = static_cast<unsigned>(std::countr_zero(ready));
  // A line in service of the same or higher priority holds it back.
  if (in_service_ && static_cast<unsigned>(std::countr_zero(in_service_)) <= line) return std::nullopt;
  return line;
}

byte InterruptController::acknowledge() {
  // A request withdrawn before the acknowledge gives line 7's vector, as
  // the 8259 does for a spurious interrupt.
  std::optional<unsigned> line = pending();
  if (!line) return static_cast<byte>(vector_base_ + 7);
  requested_ &= static_cast<byte>(~(1u << *line));
  in_service_ |= static_cast<byte>(1u << *line);
  return static_cast<byte>(vector_base_ + *line);
}

}  // namespace pc
