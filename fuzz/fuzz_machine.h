// A machine over captured devices for one fuzz run, and the check that
// stops the run when an oracle fails.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "pc/host/clock.h"
#include "pc/host/console.h"
#include "pc/host/keyboard.h"
#include "pc/host/printer.h"
#include "pc/machine.h"

namespace fuzz {

inline pc::Devices captured_devices(const std::string& drive_root) {
  pc::Devices d;
  d.console = std::make_unique<pc::CapturedConsoleOutput>();
  d.keyboard = std::make_unique<pc::ScriptedKeyboard>();
  d.printers = std::make_unique<pc::CapturedPrinters>();
  d.drive_c = std::make_unique<pc::Drive>(drive_root);
  // A clock that stands still: each run's machine starts the same, its
  // timer ticks in the BIOS data area included.
  d.clock = std::make_unique<pc::FixedClock>(pc::LocalTime{});
  return d;
}

// An oracle that failed: the fuzzer keeps the input that led here.
#define FUZZ_CHECK(condition, ...)                                        \
  do {                                                                    \
    if (!(condition)) {                                                   \
      std::fprintf(stderr, "oracle failed: %s: ", #condition);            \
      std::fprintf(stderr, __VA_ARGS__);                                  \
      std::fprintf(stderr, "\n");                                         \
      std::abort();                                                       \
    }                                                                     \
  } while (0)

}  // namespace fuzz
