// The devices that stand behind the model on the host, as one set.
#pragma once

#include <memory>

#include "pc/core/settings.h"
#include "pc/host/clock.h"
#include "pc/host/console.h"
#include "pc/host/display.h"
#include "pc/host/drive.h"
#include "pc/host/keyboard.h"
#include "pc/host/printer.h"

namespace pc {

// A machine owns its devices; a test keeps a plain pointer to a capture it
// handed over.
struct Devices {
  std::unique_ptr<ConsoleOutput> console;
  std::unique_ptr<Keyboard> keyboard;
  std::unique_ptr<Printers> printers;
  std::unique_ptr<Drive> drive_c;
  std::unique_ptr<Clock> clock;  // the host's when none is given
  // Where the screen is shown as it changes; none: it is only kept in video
  // memory, and the console's byte stream is what the host sees.
  std::unique_ptr<Display> display;
};

// The devices of the host: the terminal or whatever standard output and
// input are, printer 0 and drive C: where the settings say. Opens closed
// descriptors 0-2 on /dev/null first, and ignores SIGPIPE.
Devices host_devices(const Settings& settings);

}  // namespace pc
