#include "pc/bios/hardware.h"

#include "pc/core/vector_table.h"

namespace pc {

Hardware::Hardware(Devices devices) : devices_(std::move(devices)) {
  if (!devices_.clock) devices_.clock = std::make_unique<HostClock>();
  write_vector_table(memory_);
}

}  // namespace pc
