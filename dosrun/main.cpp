// dosrun [options] PROGRAM [ARGS...]: runs a DOS executable on an emulated
// 8086 over the PC model, with the host's terminal as its console.
#include <getopt.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <string>
#include <vector>

#include "dosrun/launch.h"
#include "dosrun/screen_file.h"
#include "pc/bios/video_card.h"
#include "pc/core/settings.h"
#include "pc/host/short_names.h"
#include "pc/host/terminal.h"

namespace {

constexpr const char* usage_text =
    "usage: dosrun [options] PROGRAM [ARGS...]\n"
    "Runs a DOS executable (MZ .EXE or .COM) on an emulated 8086; ARGS become its command tail.\n"
    "A batch file (.BAT, on drive C:) runs under the model's COMMAND.COM, and COMMAND.COM\n"
    "itself is the model's command interpreter: a DOS prompt, or /C COMMAND for one command.\n"
    "A PROGRAM that names no host file is looked for on drive C: as DOS looks for a\n"
    "command: its name in any case, with .COM, .EXE or .BAT added when it has none.\n"
    "Options may come as --option VALUE or --option=VALUE, before PROGRAM.\n"
    "\n"
    "  --lpt1 PATH     printer 0 (LPT1): a file, appended to and made when missing,\n"
    "                  or a device under /dev/                       [PC_LPT1, /dev/lp0]\n"
    "                  It may take PC_PRINTER_TIMEOUT seconds (20) per byte before\n"
    "                  the BIOS answers time-out.\n"
    "  --drive-c DIR   the host folder that is the root of drive C:  [PC_DRIVE_C, .]\n"
    "                  Its files may hold PC_DRIVE_C_CAPACITY bytes (2 GiB) in all.\n"
    "  --drive X=PATH  drive X:, A to Z, given once for each drive  [PC_DRIVE_X]:\n"
    "                  a host folder, or a disk image holding FAT12 or FAT16 (a\n"
    "                  floppy's, or a hard disk's first partition). PATH:ro makes\n"
    "                  it read-only: every change is refused, as on a\n"
    "                  write-protected disk. A: and B: are empty diskette drives\n"
    "                  unless given.\n"
    "  --budget N      rounds the program may run: each instruction, each repetition\n"
    "                  of a repeated string instruction, and each step of the\n"
    "                  services' own work; 0 for no limit  [PC_INSTRUCTION_BUDGET, 0]\n"
    "  --strict        stop at the first instruction that a later processor runs\n"
    "                  differently (the 8086's aliases and undocumented forms)\n"
    "                                                                [PC_STRICT_8086=1]\n"
    "  --trace         trace every service call to standard error    [PC_TRACE=1]\n"
    "  --count         report the instructions, rounds and clocks executed (the\n"
    "                  processor's own: the 8086's, or the 80286's under --cpu 286),\n"
    "                  and the time they take at the clock rate, on standard error\n"
    "  --clock-rate MHZ  the 8086's clock rate: 4.77 (the IBM PC's, the default),\n"
    "                  or another such as 8; the timer keeps its 1.193182 MHz\n"
    "  --cpu CPU       the processor: 8086 (the IBM PC's, the default), 186, or 286\n"
    "                  (the PC AT's, at 6 MHz unless --clock-rate says), in real mode\n"
    "                                                                 [PC_CPU, 8086]\n"
    "  --exact         run the 8086 clock by clock on its bus: code from its 6-byte\n"
    "                  prefetch queue, as fetched, so that a write to the bytes it\n"
    "                  already holds changes nothing until a jump; slower\n"
    "  --no-redirection\n"
    "                  handles 0-2 all on the console whatever standard input and\n"
    "                  output are, as at a DOS prompt with no < or >: the console's\n"
    "                  bytes go to standard output, and the screen shows them\n"
    "  --screen FILE   write the screen as it stands at the end to FILE: .txt (UTF-8),\n"
    "                  .ans (with ECMA-48 colours) or .png (a VGA's picture)\n"
    "  -h, --help      show this and exit\n"
    "  --version       show the version and exit\n"
    "  --              the next word is PROGRAM, even if it begins with -\n"
    "\n"
    "On a terminal, the terminal shows the PC's screen, and Ctrl-] then Q ends the\n"
    "run. A standard input or output that is not a terminal is the program's handle\n"
    "0 or 1 as a file, as DOS's < and > give it; handle 2 and CON then write to\n"
    "standard error. PC_ANSI_SYS=0 runs it without ANSI.SYS.\n"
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

// The long options, and the values getopt_long gives for them.
enum Option : int {
  help = 'h',
  lpt1 = 256,
  drive_c,
  drive,
  budget,
  strict,
  trace,
  count,
  clock_rate,
  exact,
  cpu,
  no_redirection,
  screen,
  version,
};
constexpr option long_options[] = {
    {"help", no_argument, nullptr, help},
    {"lpt1", required_argument, nullptr, lpt1},
    {"drive-c", required_argument, nullptr, drive_c},
    {"drive", required_argument, nullptr, drive},
    {"budget", required_argument, nullptr, budget},
    {"strict", no_argument, nullptr, strict},
    {"trace", no_argument, nullptr, trace},
    {"count", no_argument, nullptr, count},
    {"clock-rate", required_argument, nullptr, clock_rate},
    {"exact", no_argument, nullptr, exact},
    {"cpu", required_argument, nullptr, cpu},
    {"no-redirection", no_argument, nullptr, no_redirection},
    {"screen", required_argument, nullptr, screen},
    {"version", no_argument, nullptr, version},
    {nullptr, 0, nullptr, 0},
};

}  // namespace

int main(int argc, char** argv) {
  pc::Settings settings = pc::Settings::from_environment();
  if (!settings.invalid.empty()) return usage_error("invalid setting " + settings.invalid);
  bool count_run = false;
  bool exact_run = false;
  bool keep_console = false;
  std::uint64_t clock_hz = pc::Hardware::default_cpu_hz;
  std::string clock_text = "4.77";
  bool clock_given = false;
  std::string screen_file;

  // Options as Unix tools take them (--opt=value or --opt value, -h); the
  // first word that is none is PROGRAM, and every word after it is its.
  opterr = 0;
  for (int c; (c = getopt_long(argc, argv, "+:h", long_options, nullptr)) != -1;) {
    std::string value = optarg ? optarg : "";
    switch (c) {
      case help:
        std::fputs(usage_text, stdout);
        return 0;
      case version:
        std::printf("dosrun %s\n", DOS_UTILITIES_VERSION);
        return 0;
      case clock_rate: {
        char* end = nullptr;
        double mhz = std::strtod(value.c_str(), &end);
        if (end == value.c_str() || *end != '\0' || !(mhz >= 0.1 && mhz <= 1000))
          return usage_error("--clock-rate needs a rate in MHz from 0.1 to 1000, such as 4.77 or 8, not \"" + value +
                             "\"");
        clock_hz = static_cast<std::uint64_t>(mhz * 1e6 + 0.5);
        clock_text = value;
        clock_given = true;
        break;
      }
      case screen:
        screen_file = value;
        if (!dosrun::screen_format(screen_file))
          return usage_error("--screen needs a file ending in .txt, .ans or .png, not \"" + screen_file + "\"");
        break;
      case lpt1: settings.lpt1 = value; break;
      case drive_c: pc::parse_drive_root(value, settings.drives[pc::drive_index::c]); break;
      case drive: {
        pc::byte index = 0;
        pc::DriveSetting d;
        if (!pc::parse_drive(value, index, d))
          return usage_error("--drive needs X=PATH or X=PATH:ro, X a letter from A to Z, not \"" + value + "\"");
        d.capacity = settings.drives[index].capacity;
        settings.drives[index] = d;
        break;
      }
      case budget:
        if (!pc::parse_count(value.c_str(), settings.instruction_budget))
          return usage_error("--budget needs a count of rounds, 0 for no limit, not \"" + value + "\"");
        break;
      case strict: settings.strict_8086 = true; break;
      case trace: settings.trace = true; break;
      case count: count_run = true; break;
      case exact: exact_run = true; break;
      case cpu:
        if (!pc::parse_cpu(value, settings.cpu))
          return usage_error("--cpu needs 8086, 186 or 286, not \"" + value + "\"");
        break;
      case no_redirection: keep_console = true; break;
      case ':': return usage_error(std::string(argv[optind - 1]) + " needs a value");
      default: return usage_error("unknown option " + std::string(argv[optind - 1]));
    }
  }
  if (optind >= argc) return usage_error("no PROGRAM given");
  std::string program = argv[optind];
  std::vector<std::string> args(argv + optind + 1, argv + argc);

  // A name that is no host file is a command, found on drive C: as DOS
  // finds one; COMMAND is the model's own.
  const std::string& drive_c_root = settings.drives[pc::drive_index::c].root;
  struct stat st;
  if (stat(program.c_str(), &st) != 0) {
    std::string name = pc::upper(std::filesystem::path(program).filename().string());
    if (std::optional<std::string> found = dosrun::find_on_drive(program, drive_c_root)) {
      program = *found;
    } else if (name == "COMMAND" || name == "COMMAND.COM") {
      program = "COMMAND.COM";
    }
  }
  if (dosrun::is_batch_file(program)) {
    // A batch file runs under the command interpreter, which reads it from
    // drive C:, as "COMMAND /C FILE.BAT ARGS" runs it.
    std::optional<std::string> name = dosrun::dos_name_on_drive(program, drive_c_root);
    if (stat(program.c_str(), &st) != 0) {
      std::fprintf(stderr, "dosrun: %s: No such file or directory\n", program.c_str());
      return dosrun::exit_status::not_found;
    }
    if (!name)
      return run_refused(program + " is not on drive C: (its root is " + drive_c_root + ")");
    args.insert(args.begin(), {"/C", *name});
    program = "COMMAND.COM";
  }

  // The screen file is made ready before anything runs: its folder, and a
  // picture's font; then every way the run ends writes it.
  const char* font_setting = std::getenv("PC_SCREEN_FONT");
  std::string font_path = font_setting && *font_setting ? font_setting : dosrun::default_font_path;
  dosrun::ScreenFile screen_out;
  if (!screen_file.empty()) {
    std::string error = dosrun::prepare_screen_file(screen_file, font_path, screen_out);
    if (!error.empty()) return run_refused(error);
  }
  // SIGTERM, SIGHUP and a SIGINT that ends the run stop it in order, so
  // that the bytes the files' buffers hold (and the screen's picture) are
  // written before it ends by that signal.
  pc::stop_runs_in_order();

  // The exact mode is the 8086's bus alone; the PC AT's 286 ran at 6 MHz.
  if (exact_run && settings.cpu != 8086) return usage_error("--exact runs the 8086 alone, not the " + std::to_string(settings.cpu));
  if (settings.cpu == 286 && !clock_given) {
    clock_hz = 6'000'000;
    clock_text = "6";
  }

  // A Ctrl-C never ends a command interpreter's session; in any other run a
  // second one that DOS did not take ends it.
  if (pc::upper(std::filesystem::path(program).filename().string()) == "COMMAND.COM")
    pc::set_second_interrupt_ends_run(false);

  pc::Devices devices = pc::host_devices(settings);
  // A drive whose root is missing would fail every file call with error 3.
  for (pc::byte i = 0; i < pc::drive_count; ++i)
    if (devices.drives[i] && !devices.drives[i]->has_root())
      return run_refused(std::string("the root of drive ") + pc::drive_letter(i) + ":, " + settings.drives[i].root +
                         ", is " + devices.drives[i]->fault());
  if (keep_console) {
    devices.standard_input_redirected = false;
    if (devices.standard_output) devices.console = std::move(devices.standard_output);
  }
  if (devices.standard_output_terminal) {
    // The terminal shows the screen; the console's byte stream goes nowhere.
    devices.console = std::make_unique<pc::DiscardedConsoleOutput>();
    auto display = std::make_unique<pc::TerminalDisplay>(pc::terminal_takes_truecolor());
    pc::TerminalSize size = display->size();
    if (size.rows < 25 || size.columns < 80)
      std::fprintf(stderr,
                   "dosrun: the terminal's %d by %d is smaller than the PC's screen of 80 by 25: it shows the part "
                   "around the cursor\n",
                   size.columns, size.rows);
    devices.display = std::move(display);
  }
  pc::Machine machine(std::move(devices));
  machine.ansi_sys_loaded = settings.ansi_sys;
  machine.set_cpu_hz(clock_hz);
  dosrun::RunOptions options{settings.instruction_budget, settings.strict_8086, settings.trace ? stderr : nullptr};
  options.exact = exact_run;
  options.processor = settings.cpu;
  dosrun::Launch result = dosrun::launch(machine, program, args, options);
  // Whatever ended the run, the bytes the files' buffers hold go to the
  // host now (the machine itself lasts until the signal, if one ended it).
  machine.file_buffers().flush_all();
  machine.flush_output();
  machine.close_display();
  if (!result.error.empty()) std::fprintf(stderr, "dosrun: %s\n", result.error.c_str());
  if (machine.video().mode().graphics)
    std::fprintf(stderr, "dosrun: the program left the screen in graphics mode %02Xh, which the model does not draw\n",
                 machine.video().mode().number);
  if (!screen_file.empty()) {
    std::string error = dosrun::write_screen(screen_out, machine.screen(),
                                             machine.video().crtc_register(pc::crtc::cursor_start),
                                             machine.video().crtc_register(pc::crtc::cursor_end));
    if (!error.empty()) {
      std::fprintf(stderr, "dosrun: %s\n", error.c_str());
      if (result.status == 0) result.status = dosrun::exit_status::failed;
    }
  }
  if (count_run)
    std::fprintf(stderr, "dosrun: %llu instructions, %llu rounds, %llu clocks (%.6f s at %s MHz)\n",
                 static_cast<unsigned long long>(result.instructions), static_cast<unsigned long long>(result.rounds),
                 static_cast<unsigned long long>(result.clocks), static_cast<double>(result.clocks) / clock_hz,
                 clock_text.c_str());
  // A run a signal stopped ends as the signal would have ended it.
  if (int signal = pc::stop_requested()) {
    pc::restore_host_terminal();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
  }
  return result.status;
}
