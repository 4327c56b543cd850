// A fresh machine whose devices are captures, for one test: drive C: in a
// folder the test gives, or in a temporary folder of its own.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "pc/host/clock.h"
#include "pc/host/console.h"
#include "pc/host/keyboard.h"
#include "pc/host/printer.h"
#include "pc/machine.h"
#include "support/temp_dir.h"

namespace test {

// The time a test machine's clock stands at: Tuesday 22 December 2026, 15:35:07.42.
constexpr pc::LocalTime test_time{2026, 12, 22, 2, 15, 35, 7, 42};

// The host's standard streams as a test machine's DOS finds them: input
// from a terminal (keys the test types) unless bytes are given for it as a
// redirected file; output to the console unless redirected, then captured
// apart from it.
struct Streams {
  std::optional<std::vector<pc::byte>> input;
  bool output_redirected = false;
};

class CaptureMachine {
 public:
  CaptureMachine() : CaptureMachine(std::nullopt) {}
  explicit CaptureMachine(std::optional<std::filesystem::path> drive_root,
                          std::uint64_t drive_capacity = pc::default_drive_capacity, Streams streams = {})
      : own_root_(drive_root ? std::nullopt : std::make_optional<TempDir>()),
        root_(drive_root ? *drive_root : own_root_->path()),
        captures_(capture_devices(root_, drive_capacity, streams)),
        console(captures_.console),
        standard_output(captures_.standard_output),
        keyboard(captures_.keyboard),
        printers(captures_.printers),
        machine(std::move(captures_.devices)) {}
  explicit CaptureMachine(Streams streams) : CaptureMachine(std::nullopt, pc::default_drive_capacity, streams) {}

  const std::filesystem::path& drive_root() const { return root_; }

 private:
  struct Captures {
    pc::Devices devices;
    pc::CapturedConsoleOutput* console;
    pc::CapturedConsoleOutput* standard_output = nullptr;
    pc::ScriptedKeyboard* keyboard;
    pc::CapturedPrinters* printers;
  };
  static Captures capture_devices(const std::filesystem::path& root, std::uint64_t drive_capacity,
                                  const Streams& streams) {
    Captures c;
    auto console = std::make_unique<pc::CapturedConsoleOutput>();
    auto keyboard = std::make_unique<pc::ScriptedKeyboard>();
    if (streams.input) {
      keyboard->redirect(*streams.input);
      c.devices.standard_input_redirected = true;
    }
    if (streams.output_redirected) {
      auto out = std::make_unique<pc::CapturedConsoleOutput>();
      c.standard_output = out.get();
      c.devices.standard_output = std::move(out);
    }
    auto printers = std::make_unique<pc::CapturedPrinters>();
    c.console = console.get();
    c.keyboard = keyboard.get();
    c.printers = printers.get();
    c.devices.console = std::move(console);
    c.devices.keyboard = std::move(keyboard);
    c.devices.printers = std::move(printers);
    c.devices.drives[pc::drive_index::c] = std::make_unique<pc::FolderDrive>(root.string(), drive_capacity);
    c.devices.clock = std::make_unique<pc::FixedClock>(test_time);
    return c;
  }

  std::optional<TempDir> own_root_;
  std::filesystem::path root_;
  Captures captures_;

 public:
  pc::CapturedConsoleOutput* console;
  pc::CapturedConsoleOutput* standard_output;  // when output is redirected
  pc::ScriptedKeyboard* keyboard;
  pc::CapturedPrinters* printers;
  pc::Machine machine;
};

}  // namespace test
