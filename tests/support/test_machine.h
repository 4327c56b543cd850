// A fresh machine whose devices are captures, for one test.
#pragma once

#include <memory>

#include "pc/console.h"
#include "pc/machine.h"

namespace test {

struct CaptureMachine {
  CaptureMachine() : CaptureMachine(std::make_unique<pc::CapturedConsoleOutput>()) {}

  pc::CapturedConsoleOutput* console;
  pc::Machine machine;

 private:
  explicit CaptureMachine(std::unique_ptr<pc::CapturedConsoleOutput> c)
      : console(c.get()), machine(devices(std::move(c))) {}
  static pc::Devices devices(std::unique_ptr<pc::CapturedConsoleOutput> c) {
    pc::Devices d;
    d.console = std::move(c);
    return d;
  }
};

}  // namespace test
