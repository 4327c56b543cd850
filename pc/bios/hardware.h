// The PC's hardware, which the BIOS drives: the megabyte of memory, with the
// interrupt vectors and the model's service entries in place as at power-on,
// and the devices.
#pragma once

#include "pc/core/memory.h"
#include "pc/host/devices.h"

namespace pc {

class Hardware {
 public:
  explicit Hardware(Devices devices);
  Hardware(const Hardware&) = delete;
  Hardware& operator=(const Hardware&) = delete;

  Memory& memory() { return memory_; }
  const Memory& memory() const { return memory_; }
  ConsoleOutput& console() { return *devices_.console; }
  Keyboard& keyboard() { return *devices_.keyboard; }
  Printers& printers() { return *devices_.printers; }
  Drive& drive_c() { return *devices_.drive_c; }
  Clock& clock() { return *devices_.clock; }

 private:
  Memory memory_;
  Devices devices_;
};

}  // namespace pc
