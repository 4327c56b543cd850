// A machine over captured devices for one fuzz run, and the check that
// stops the run when an oracle fails.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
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
  d.drives[pc::drive_index::c] = std::make_unique<pc::FolderDrive>(drive_root);
  // A clock that stands still: each run's machine starts the same, its
  // timer ticks in the BIOS data area included.
  d.clock = std::make_unique<pc::FixedClock>(pc::LocalTime{});
  return d;
}

// A host folder of its own for drive C:, made once for the fuzz process and
// removed at its end; each run starts it afresh with the same files.
class Sandbox {
 public:
  explicit Sandbox(const std::string& name) {
    std::string pattern = "/tmp/" + name + ".XXXXXX";
    root_ = mkdtemp(pattern.data());
  }
  ~Sandbox() { std::filesystem::remove_all(root_); }
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  // Empties the folder, then makes SUB and the files given (name, bytes).
  void reset(const std::map<std::string, std::string>& files) {
    for (const auto& e : std::filesystem::directory_iterator(root_)) std::filesystem::remove_all(e.path());
    std::filesystem::create_directories(root_ / "SUB");
    for (const auto& [name, bytes] : files) std::ofstream(root_ / name, std::ios::binary) << bytes;
  }
  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
};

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
