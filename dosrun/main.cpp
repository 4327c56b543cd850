// dosrun [options] PROGRAM [ARGS...]: runs a DOS executable on an emulated
// 8086 over the PC model, with the host's terminal as its console.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dosrun/launch.h"
#include "pc/core/settings.h"

namespace {

constexpr const char* usage_text =
    "usage: dosrun [options] PROGRAM [ARGS...]\n"
    "Runs a DOS executable (MZ .EXE or .COM) on an emulated 8086; ARGS become its command tail.\n"
    "\n"
    "  --lpt1 PATH     printer 0 (LPT1): a file, appended to and made when missing,\n"
    "                  or a device under /dev/                       [PC_LPT1, /dev/lp0]\n"
    "                  It may take PC_PRINTER_TIMEOUT seconds (20) per byte before\n"
    "                  the BIOS answers time-out.\n"
    "  --drive-c DIR   the host folder that is the root of drive C:  [PC_DRIVE_C, .]\n"
    "                  Its files may hold PC_DRIVE_C_CAPACITY bytes (2 GiB) in all.\n"
    "  --budget N      instructions the program may execute, each repetition of a\n"
    "                  repeated string instruction counted; 0 for no limit\n"
    "                                                  [PC_INSTRUCTION_BUDGET, 100000000]\n"
    "  --strict        stop at the first instruction that a later processor runs\n"
    "                  differently (the 8086's aliases and undocumented forms)\n"
    "                                                                [PC_STRICT_8086=1]\n"
    "  --trace         trace every service call to standard error    [PC_TRACE=1]\n"
    "  --count         report the instructions and rounds executed on standard error\n"
    "  --help          show this and exit\n"
    "  --version       show the version and exit\n"
    "  --              the next word is PROGRAM, even if it begins with -\n"
    "\n"
    "Exit status: the program's return code; 125 when the run fails, 126 when\n"
    "PROGRAM cannot be executed, 127 when it does not exist.\n";

int usage_error(const std::string& message) {
  std::fprintf(stderr, "dosrun: %s (see dosrun --help)\n", message.c_str());
  return dosrun::exit_status::failed;
}

int run_refused(const std::string& message) {
  std::fprintf(stderr, "dosrun: %s\n", message.c_str());
  return dosrun::exit_status::failed;
}

}  // namespace

int main(int argc, char** argv) {
  pc::Settings settings = pc::Settings::from_environment();
  if (!settings.invalid.empty()) return usage_error("invalid setting " + settings.invalid);
  bool count = false;

  int i = 1;
  for (; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "--help") {
      std::fputs(usage_text, stdout);
      return 0;
    } else if (arg == "--version") {
      std::printf("dosrun %s\n", DOS_UTILITIES_VERSION);
      return 0;
    } else if (arg == "--lpt1" || arg == "--drive-c" || arg == "--budget") {
      const char* v = value();
      if (!v) return usage_error(arg + " needs a value");
      if (arg == "--lpt1") settings.lpt1 = v;
      if (arg == "--drive-c") settings.drive_c = v;
      if (arg == "--budget" && !pc::parse_count(v, settings.instruction_budget))
        return usage_error("--budget needs a count of instructions, not \"" + std::string(v) + "\"");
    } else if (arg == "--strict") {
      settings.strict_8086 = true;
    } else if (arg == "--trace") {
      settings.trace = true;
    } else if (arg == "--count") {
      count = true;
    } else if (arg == "--") {
      ++i;
      break;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return usage_error("unknown option " + arg);
    } else {
      break;
    }
  }
  if (i >= argc) return usage_error("no PROGRAM given");
  std::string program = argv[i];
  std::vector<std::string> args(argv + i + 1, argv + argc);

  // A drive whose root is missing would fail every file call with error 3.
  struct stat root;
  if (stat(settings.drive_c.c_str(), &root) != 0 || !S_ISDIR(root.st_mode))
    return run_refused("the root of drive C:, " + settings.drive_c + ", is not a folder");

  pc::Machine machine(pc::host_devices(settings));
  dosrun::RunOptions options{settings.instruction_budget, settings.strict_8086, settings.trace ? stderr : nullptr};
  dosrun::Launch result = dosrun::launch(machine, program, args, options);
  if (!result.error.empty()) std::fprintf(stderr, "dosrun: %s\n", result.error.c_str());
  if (count)
    std::fprintf(stderr, "dosrun: %llu instructions, %llu rounds\n", static_cast<unsigned long long>(result.instructions),
                 static_cast<unsigned long long>(result.rounds));
  return result.status;
}
