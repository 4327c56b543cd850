// The devices that stand behind the model on the host, as one set.
#pragma once

#include <array>
#include <memory>

#include "pc/core/settings.h"
#include "pc/host/clock.h"
#include "pc/host/console.h"
#include "pc/host/display.h"
#include "pc/host/drive.h"
#include "pc/host/fat_image.h"
#include "pc/host/keyboard.h"
#include "pc/host/printer.h"

namespace pc {

// A machine owns its devices; a test keeps a plain pointer to a capture it
// handed over.
struct Devices {
  // The console device CON: the screen's byte stream.
  std::unique_ptr<ConsoleOutput> console;
  // The host's standard output when it is a file or a pipe rather than the
  // console: DOS's handle 1 is then that file, as a command line's ">"
  // leaves it, while handle 2 and CON stay on the console. None: handle 1
  // is the console too.
  std::unique_ptr<ConsoleOutput> standard_output;
  // Whether the keyboard's input is a file or a pipe that DOS's handle 0 is
  // then, as a command line's "<" leaves it. When not, handle 0 is the
  // console, which takes input that is not a terminal as its keys.
  bool standard_input_redirected = false;
  // Whether the host's standard output is a terminal, which the console
  // then writes to.
  bool standard_output_terminal = false;
  std::unique_ptr<Keyboard> keyboard;
  std::unique_ptr<Printers> printers;
  // By index (A: is 0); drive C: is always there.
  std::array<std::unique_ptr<Drive>, drive_count> drives;
  std::unique_ptr<Clock> clock;  // the host's when none is given
  // Where the screen is shown as it changes; none: it is only kept in video
  // memory, and the console's byte stream is what the host sees.
  std::unique_ptr<Display> display;
};

// The devices of the host: the keyboard on standard input (a terminal, or
// else redirected input); the console on standard output when that is a
// terminal, else on standard error, with standard output as the file that
// handle 1 is redirected to; printer 0 and the drives where the settings say.
// Opens closed descriptors 0-2 on /dev/null first, and ignores SIGPIPE.
Devices host_devices(const Settings& settings);

}  // namespace pc
