// The 8259 programmable interrupt controller at ports 20h and 21h: eight
// request lines, edge-triggered as the PC's BIOS sets it, each with its
// mask bit; the highest-priority request (line 0 first) goes to the CPU
// unless a line of the same or higher priority is still in service (no
// end of interrupt yet). Only line 0, the timer, is wired here.
#pragma once

#include <optional>

#include "pc/core/types.h"

namespace pc {

namespace interrupt_controller_port {
constexpr word command = 0x20;
constexpr word data = 0x21;
}  // namespace interrupt_controller_port

// The non-specific end of interrupt (OCW2) that a handler writes to port 20h.
constexpr byte end_of_interrupt = 0x20;

class InterruptController {
 public:
  // As the BIOS leaves it: vectors 08h-0Fh, lines 0 (timer), 1 (keyboard)
  // and 6 (diskette) unmasked.
  InterruptController();

  bool answers(word port) const {
    return port == interrupt_controller_port::command || port == interrupt_controller_port::data;
  }
  byte in(word port) const;
  void out(word port, byte value);

  // An edge on request line `line`.
  void request(unsigned line) { requested_ |= static_cast<byte>(1u << line); }
  // The line the CPU would be interrupted for now, if any.
  std::optional<unsigned> pending() const;
  // The CPU's acknowledge: the pending line goes in service; its vector.
  byte acknowledge();

  byte in_service() const { return in_service_; }
  byte mask() const { return mask_; }

 private:
  byte vector_base_ = 0x08;
  byte mask_ = 0;
  byte requested_ = 0;
  byte in_service_ = 0;
  bool read_in_service_ = false;  // OCW3: port 20h reads ISR rather than IRR
  // The initialization words still to come after ICW1: ICW2, then ICW3
  // when cascaded, then ICW4 when ICW1 asked for it.
  int init_step_ = 0;
  bool expects_icw3_ = false, expects_icw4_ = false;
};

}  // namespace pc
