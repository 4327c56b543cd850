// console_colour as a host program: its arguments become the DOS command
// tail, and it runs over the host's console.
#include <string>
#include <vector>

#include "console_colour/colour_main.h"
#include "pc/dos/psp.h"
#include "pc/native.h"
#include "runtime/startup.h"

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  pc::Machine machine(pc::host_devices(pc::Settings::from_environment()));
  constexpr auto image = console_colour::initial_data();
  pc::ProgramStart start = pc::load_native(machine, pc::command_tail(words), image);
  auto code = pc::run_native(machine, [&] { runtime::startup(machine, start, console_colour::main); });
  return code ? pc::host_exit_status(machine) : 0;
}
