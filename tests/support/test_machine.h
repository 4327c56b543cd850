// A fresh machine whose devices are captures, for one test.
#pragma once

#include <memory>

#include "pc/console.h"
#include "pc/machine.h"
#include "pc/printer.h"

namespace test {

struct CaptureMachine {
  CaptureMachine() : CaptureMachine(capture_devices()) {}

  pc::CapturedConsoleOutput* console;
  pc::CapturedPrinters* printers;
  pc::Machine machine;

 private:
  struct Captures {
    pc::Devices devices;
    pc::CapturedConsoleOutput* console;
    pc::CapturedPrinters* printers;
  };
  static Captures capture_devices() {
    Captures c;
    auto console = std::make_unique<pc::CapturedConsoleOutput>();
    auto printers = std::make_unique<pc::CapturedPrinters>();
    c.console = console.get();
    c.printers = printers.get();
    c.devices.console = std::move(console);
    c.devices.printers = std::move(printers);
    return c;
  }
  explicit CaptureMachine(Captures c) : console(c.console), printers(c.printers), machine(std::move(c.devices)) {}
};

}  // namespace test
