// The command interpreter over any batch file: the input is X.BAT, run by
// "COMMAND /C X" on a drive of its own with a program and a folder in it,
// and a few keys typed for whatever asks. Every run must end (the budget,
// large enough for a batch file that CALLs itself to run out of memory,
// bounds it, the interpreter's own work included) with a status a run can
// have, and leave the sandbox's folder in place.
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "dosrun/launch.h"
#include "fuzz_machine.h"

namespace fs = std::filesystem;

namespace {

fuzz::Sandbox& sandbox() {
  static fuzz::Sandbox s("fuzz_interpreter");
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Sandbox& box = sandbox();
  box.reset({{"A.TXT", "text\r\n\x1A"}, {"RET.COM", "\xC3"}});
  std::ofstream(box.root() / "X.BAT", std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  pc::Devices devices = fuzz::captured_devices(box.root().string());
  devices.drives[pc::drive_index::c] = std::make_unique<pc::FolderDrive>(box.root().string(), 1 << 20);
  auto keyboard = std::make_unique<pc::ScriptedKeyboard>();
  const std::uint8_t keys[] = {'y', '\r', 'n', '\r', 0x03, '\r'};
  keyboard->type_text(keys);
  devices.keyboard = std::move(keyboard);
  pc::Machine m(std::move(devices));
  const std::vector<std::string> args = {"/C", "X"};
  dosrun::Launch l = dosrun::launch(m, "COMMAND.COM", args, {5'000'000});
  FUZZ_CHECK((l.status >= 0 && l.status <= 255), "status %d", l.status);
  FUZZ_CHECK(fs::is_directory(box.root()), "the drive's folder is still there");
  return 0;
}
