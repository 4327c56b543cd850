// The dosrun command as a user runs it: options and settings, output bytes
// passed through unchanged, and its own failures as one line and 125 to 127.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/bytes.h"
#include "support/host_tree.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace test {
namespace {

std::string fixture(const std::string& name) { return std::string(DOS_FIXTURE_DIR) + "/" + name; }

std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

struct CommandRow {
  std::string name;
  std::vector<std::string> args;
  std::map<std::string, std::string> env;
  int status;
  std::string out;
  std::string err;  // a part of standard error; "" for none at all
};

TEST(DosrunCommand, OptionsSettingsAndStatuses) {
  const std::vector<CommandRow> rows = {
      {"output passes through", {fixture("TAIL.COM"), "\x1b[32;40m"}, {}, 9, " \x1b[32;40m", ""},
      {"options end at the program", {"--strict", fixture("TAIL.COM"), "--trace", "-x"}, {}, 11, " --trace -x", ""},
      {"budget option", {"--budget", "50", fixture("SPIN.COM")}, {}, 125, "", "budget of 50 rounds ran out"},
      {"budget setting", {fixture("SPIN.COM")}, {{"PC_INSTRUCTION_BUDGET", "70"}}, 125, "", "budget of 70 rounds ran out"},
      {"strict option", {"--strict", fixture("LATER.COM")}, {}, 125, "", "runs differently on later processors"},
      {"strict setting", {fixture("LATER.COM")}, {{"PC_STRICT_8086", "1"}}, 125, "", "runs differently on later processors"},
      {"trace option", {"--trace", fixture("TAIL.COM")}, {}, 0, "", "INT 21h 40h write handle AX=4000"},
      {"trace setting", {fixture("TAIL.COM")}, {{"PC_TRACE", "1"}}, 0, "", "INT 21h 4Ch terminate with code AX=4C00"},
      {"count option, the end's walk of the memory chain in its rounds", {"--count", fixture("RET.COM")}, {}, 0, "",
       "dosrun: 2 instructions, 12 rounds, 67 clocks (0.000014 s at 4.77 MHz)\n"},
      // 10 rounds of 65,536 LOOPs, 11.15 million clocks: 42 ticks of the
      // timer at 4.77 MHz, 25 at 8; the same every run.
      {"the timer's ticks through INT 1Ch and at 0040:006Ch", {fixture("TICKS.COM")}, {}, 0, "counted 42, BIOS 42\r\n", ""},
      {"clock rate option: the same clocks take less time", {"--clock-rate", "8", fixture("TICKS.COM")}, {}, 0,
       "counted 25, BIOS 25\r\n", ""},
      // In exact mode each LOOP waits for its target's fetch, as on the chip:
      // the same loop takes more clocks, and more ticks.
      {"exact option: the loop's clocks on the bus", {"--exact", fixture("TICKS.COM")}, {}, 0,
       "counted 47, BIOS 47\r\n", ""},
      // A write into the bytes the prefetch queue already holds: run as
      // changed at once, or, in exact mode, as fetched, which the check
      // takes for an 8086's 6-byte queue.
      {"code runs as memory holds it", {fixture("QUEUE.COM")}, {}, 0, "8088\r\n", ""},
      {"exact option: code runs from the prefetch queue", {"--exact", fixture("QUEUE.COM")}, {}, 0, "8086\r\n", ""},
      {"bad clock rate", {"--clock-rate", "0", fixture("RET.COM")}, {}, 125, "", "--clock-rate needs a rate in MHz"},
      {"cpu option", {"--cpu", "286", fixture("WHICHCPU.COM")}, {}, 0, "PUSH SP: later\r\nFLAGS: later\r\nSHL by 33: later\r\n", ""},
      {"cpu setting", {fixture("WHICHCPU.COM")}, {{"PC_CPU", "186"}}, 0, "PUSH SP: 8086\r\nFLAGS: 8086\r\nSHL by 33: later\r\n", ""},
      {"A20 switched on a PC AT, by its keyboard controller and port 92h", {"--cpu", "286", fixture("A20.COM")}, {}, 0,
       "WHWHW\r\n", ""},
      {"no A20 line on a PC: the megabyte always wraps", {fixture("A20.COM")}, {{"PC_CPU", "186"}}, 0, "WWWWW\r\n", ""},
      // REP MOVSB onto its own source a byte up, the target and then the
      // source named through FFFF:xxxx: the same bytes under two addresses,
      // copied round by round, never as one block.
      {"a move onto its source through the A20 line's alias", {"--cpu", "286", fixture("ALIASMOV.COM")}, {}, 0, "RR\r\n", ""},
      {"a move onto its source through the megabyte's wrap", {fixture("ALIASMOV.COM")}, {}, 0, "RR\r\n", ""},
      {"the 286 at the PC AT's 6 MHz", {"--cpu=286", "--count", fixture("RET.COM")}, {}, 0, "", "at 6 MHz)"},
      {"bad cpu", {"--cpu", "386", fixture("RET.COM")}, {}, 125, "", "--cpu needs 8086, 186 or 286"},
      {"the exact mode is the 8086's", {"--cpu", "186", "--exact", fixture("RET.COM")}, {}, 125, "", "--exact runs the 8086 alone"},
      {"missing program", {"/nonexistent/X.COM"}, {}, 127, "", "dosrun: /nonexistent/X.COM: No such file or directory\n"},
      {"not executable", {fixture("TAIL.COM.lst")}, {}, 126, "", "not a DOS executable"},
      {"no program", {"--strict"}, {}, 125, "", "dosrun: no PROGRAM given"},
      {"unknown option", {"--fast", fixture("RET.COM")}, {}, 125, "", "dosrun: unknown option --fast"},
      {"bad budget", {"--budget", "lots", fixture("RET.COM")}, {}, 125, "", "--budget needs a count"},
      {"bad drive letter", {"--drive", "1=/tmp", fixture("RET.COM")}, {}, 125, "", "--drive needs X=PATH"},
      {"a drive with no folder", {"--drive", "d=/no/such/dir", fixture("RET.COM")}, {}, 125, "",
       "the root of drive D:, /no/such/dir, is not a folder"},
      {"a drive setting with no folder", {fixture("RET.COM")}, {{"PC_DRIVE_Z", "/no/such/dir:ro"}}, 125, "",
       "the root of drive Z:, /no/such/dir, is not a folder"},
      {"bad setting", {fixture("RET.COM")}, {{"PC_STRICT_8086", "yes"}}, 125, "", "invalid setting PC_STRICT_8086=yes"},
      {"dash dash", {"--", fixture("TAIL.COM"), "--help"}, {}, 7, " --help", ""},
      {"piped, only what the program wrote to the console", {fixture("SCREEN.COM")}, {}, 0, "HERE", ""},
      {"bad setting PC_ANSI_SYS", {fixture("RET.COM")}, {{"PC_ANSI_SYS", "on"}}, 125, "", "invalid setting PC_ANSI_SYS=on"},
      {"--screen needs a known form", {"--screen", "x.gif", fixture("RET.COM")}, {}, 125, "", "--screen needs a file ending in .txt"},
      // Options as Unix tools take them.
      {"--opt=value", {"--budget=50", fixture("SPIN.COM")}, {}, 125, "", "budget of 50 rounds ran out"},
      {"an option's missing value", {"--lpt1"}, {}, 125, "", "dosrun: --lpt1 needs a value"},
      {"an unknown short option", {"-q", fixture("RET.COM")}, {}, 125, "", "dosrun: unknown option -q"},
      {"a bad budget names what it takes", {"--budget=-3", fixture("RET.COM")}, {}, 125, "", "a count of rounds, 0 for no limit"},
      // The screen file is checked before the program runs (TAIL.COM would write).
      {"--screen in a missing folder", {"--screen", "/no/such/dir/x.png", fixture("TAIL.COM"), "ran"}, {}, 125, "",
       "/no/such/dir/x.png: its folder /no/such/dir does not exist"},
      {"--screen with no font", {"--screen", "/tmp/dosrun-no-font.png", fixture("TAIL.COM"), "ran"},
       {{"PC_SCREEN_FONT", "/no/such/font.psf"}}, 125, "", "the screen's font: /no/such/font.psf"},
  };
  for (const CommandRow& r : rows) {
    SCOPED_TRACE(r.name);
    ProcessResult p = run_process(DOSRUN_PATH, r.args, r.env);
    EXPECT_EQ(p.exit_status, r.status);
    EXPECT_EQ(show(p.out), show(bytes(r.out)));
    if (r.err.empty()) {
      EXPECT_EQ(text(p.err), "");
    } else {
      EXPECT_NE(text(p.err).find(r.err), std::string::npos) << text(p.err);
      if (r.status >= 125) {
        EXPECT_EQ(std::count(p.err.begin(), p.err.end(), '\n'), 1) << "one line";
      }
    }
  }
}

TEST(DosrunCommand, HelpListsEveryOption) {
  ProcessResult p = run_process(DOSRUN_PATH, {"--help"});
  EXPECT_EQ(p.exit_status, 0);
  EXPECT_EQ(text(run_process(DOSRUN_PATH, {"-h"}).out), text(p.out)) << "-h is --help";
  EXPECT_EQ(text(p.out).find("instructions the program"), std::string::npos) << "the budget counts rounds";
  for (const char* option : {"--lpt1", "--drive-c", "--budget", "--strict", "--trace", "--count", "PC_LPT1",
                             "PC_DRIVE_C", "PC_INSTRUCTION_BUDGET", "PC_STRICT_8086", "PC_TRACE", "PC_PRINTER_TIMEOUT",
                             "PC_DRIVE_C_CAPACITY", "PC_ANSI_SYS", "--screen", "--version", "--no-redirection",
                             "--clock-rate", "--cpu", "PC_CPU", "--drive X=PATH", "PC_DRIVE_X", ":ro"})
    EXPECT_NE(text(p.out).find(option), std::string::npos) << option;
}

TEST(DosrunCommand, PrinterAndDriveOptions) {
  TempDir dir;
  std::filesystem::path lpt1 = dir.path() / "lpt1.bin";
  ProcessResult p = run_process(DOSRUN_PATH, {"--lpt1", lpt1.string(), fixture("PRINT.COM")});
  EXPECT_EQ(p.exit_status, 0x90);
  EXPECT_EQ(show(file_bytes(lpt1)), "OK");

  ProcessResult unreachable =
      run_process(DOSRUN_PATH, {fixture("PRINT.COM")}, {{"PC_LPT1", (dir.path() / "no" / "lpt1").string()}});
  EXPECT_EQ(unreachable.exit_status, 0x09);

  std::filesystem::create_directory(dir.path() / "c");
  std::ofstream(dir.path() / "c" / "OLD.TXT") << "old";
  ProcessResult files = run_process(DOSRUN_PATH, {"--drive-c", (dir.path() / "c").string(), fixture("FILES.COM")});
  EXPECT_EQ(files.exit_status, 0);
  EXPECT_EQ(show(files.out), "diskhello");
  EXPECT_EQ(show(file_bytes(dir.path() / "c" / "NOTES.TXT")), "hello, disk!");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "c" / "OLD.TXT"));

  // Other drives by option and by setting; ":ro" refuses every change.
  std::filesystem::create_directory(dir.path() / "d");
  std::ofstream(dir.path() / "d" / "X.TXT") << "x";
  std::string d = (dir.path() / "d").string();
  ProcessResult typed = run_process(DOSRUN_PATH, {"--drive", "d=" + d, "COMMAND.COM", "/C", "type d:x.txt"});
  EXPECT_EQ(show(typed.out), "x");
  ProcessResult set = run_process(DOSRUN_PATH, {"COMMAND.COM", "/C", "type q:\\x.txt"}, {{"PC_DRIVE_Q", d}});
  EXPECT_EQ(show(set.out), "x");
  ProcessResult refused = run_process(DOSRUN_PATH, {"--drive=D=" + d + ":ro", "COMMAND.COM", "/C", "del d:x.txt"});
  EXPECT_EQ(show(refused.out), "Access denied<0D><0A>");
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "d" / "X.TXT"));
}

// A batch file on drive C: runs under the model's COMMAND.COM, its exit
// status its last ERRORLEVEL; one elsewhere is refused; COMMAND.COM /C runs
// one command.
TEST(DosrunCommand, BatchFilesAndTheInterpreter) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "c");
  std::filesystem::copy_file(fixture("TAIL.COM"), dir.path() / "c" / "TAIL.COM");
  std::ofstream(dir.path() / "c" / "RUN.BAT") << "@echo off\r\necho %1\r\ntail abc\r\n";
  std::ofstream(dir.path() / "OUT.BAT") << "echo x\r\n";
  std::string c = (dir.path() / "c").string();
  ProcessResult batch = run_process(DOSRUN_PATH, {"--drive-c", c, (dir.path() / "c" / "RUN.BAT").string(), "first"});
  EXPECT_EQ(batch.exit_status, 4);
  EXPECT_EQ(show(batch.out), "first<0D><0A> abc");

  ProcessResult outside = run_process(DOSRUN_PATH, {"--drive-c", c, (dir.path() / "OUT.BAT").string()});
  EXPECT_EQ(outside.exit_status, 125);
  EXPECT_NE(text(outside.err).find("is not on drive C:"), std::string::npos) << text(outside.err);

  // A long host name runs by its short name, as DOS sees it.
  std::ofstream(dir.path() / "c" / "too-long-a-name.bat") << "@echo x\r\n";
  ProcessResult long_name =
      run_process(DOSRUN_PATH, {"--drive-c", c, (dir.path() / "c" / "too-long-a-name.bat").string()});
  EXPECT_EQ(long_name.exit_status, 0) << text(long_name.err);
  EXPECT_EQ(show(long_name.out), "x<0D><0A>");

  ProcessResult missing = run_process(DOSRUN_PATH, {"--drive-c", c, (dir.path() / "c" / "NONE.BAT").string()});
  EXPECT_EQ(missing.exit_status, 127);

  ProcessResult one = run_process(DOSRUN_PATH, {"--drive-c", c, "COMMAND.COM", "/C", "tail", "xy"});
  EXPECT_EQ(one.exit_status, 3);
  EXPECT_EQ(show(one.out), " xy");
}

// A PROGRAM that is no host file is found as DOS finds a command on drive
// C:: any case, .COM before .EXE before .BAT, in a folder too; COMMAND is
// the model's interpreter; a name found nowhere is not found (127).
TEST(DosrunCommand, ProgramFoundAsDosFindsACommand) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "tools");
  std::filesystem::copy_file(fixture("TAIL.COM"), dir.path() / "tail.com");
  std::filesystem::copy_file(fixture("RET.COM"), dir.path() / "TAIL.EXE");
  std::filesystem::copy_file(fixture("TAIL.COM"), dir.path() / "tools" / "Tail.Com");
  std::ofstream(dir.path() / "HELLO.BAT") << "@echo off\r\necho hello %1\r\n";
  std::string c = dir.path().string();
  struct Row {
    std::vector<std::string> command;
    int status;
    std::string out;
  };
  const std::vector<Row> rows = {
      {{"TAIL", "x"}, 2, " x"},                // TAIL.COM, not TAIL.EXE
      {{"tail.exe"}, 0, ""},                   // the name as given
      {{"tools/tail", "yz"}, 3, " yz"},        // in a folder, any case
      {{"TOOLS\\TAIL.COM", "w"}, 2, " w"},
      {{"hello", "you"}, 0, "hello you\r\n"},  // a batch file
      {{"command", "/c", "echo hi"}, 0, "hi\r\n"},
      {{"nosuch"}, 127, ""},
      {{"../tail"}, 127, ""},  // never above the root
  };
  for (const Row& r : rows) {
    std::vector<std::string> args = {"--drive-c", c};
    args.insert(args.end(), r.command.begin(), r.command.end());
    ProcessResult p = run_process(DOSRUN_PATH, args);
    EXPECT_EQ(p.exit_status, r.status) << r.command[0] << ": " << text(p.err);
    EXPECT_EQ(show(p.out), show(bytes(r.out))) << r.command[0];
  }
}

// --screen writes the screen as it stands at the end, whatever drew it;
// what went to a redirected standard output is not on it, as under a DOS
// command line's ">". Without ANSI.SYS the colour sequence shows as glyphs.
TEST(DosrunCommand, ScreenFile) {
  TempDir dir;
  std::string screen = (dir.path() / "screen.txt").string();
  ProcessResult p = run_process(DOSRUN_PATH, {"--screen", screen, fixture("SCREEN.COM")});
  EXPECT_EQ(p.exit_status, 0);
  EXPECT_EQ(show(p.out), "HERE");
  EXPECT_EQ(text(file_bytes(screen)), std::string(11, '\n') + "BIOS\nMEM\n" + std::string(12, '\n'));

  std::string glyphs = (dir.path() / "glyphs.txt").string();
  ProcessResult plain =
      run_process(DOSRUN_PATH, {"--screen", glyphs, fixture("TAILCON.COM"), "\x1b[32m"}, {{"PC_ANSI_SYS", "0"}});
  EXPECT_EQ(show(plain.err), show(bytes(" \x1b[32m"))) << "CON's byte stream is the same either way";
  EXPECT_EQ(text(file_bytes(glyphs)).substr(0, 8), " \xE2\x86\x90[32m");
}

// Handles 0-2 as a DOS command line leaves them: a host stream that is not
// a terminal is a file for its DOS handle (44h 00h: drive C:, not yet
// written), while handle 2 and CON stay on the console, whose byte stream
// is standard error once standard output is redirected.
TEST(DosrunCommand, StandardHandlesUnderRedirection) {
  ProcessResult p = run_process(DOSRUN_PATH, {fixture("HANDLES.COM")}, {}, bytes("in"));
  EXPECT_EQ(p.exit_status, 0);
  EXPECT_EQ(show(p.out), "x");
  EXPECT_EQ(show(p.err), "0042 0042 80D3 80C0 A0C0 0002 <0D><0A>") << "handle 1 written";

  ProcessResult prompt = run_process(DOSRUN_PATH, {"--no-redirection", fixture("HANDLES.COM")}, {}, bytes("in"));
  EXPECT_EQ(prompt.exit_status, 0);
  EXPECT_EQ(show(prompt.out), "80D3 80D3 80D3 80C0 A0C0 x80D3 <0D><0A>") << "all the console, on standard output";
  EXPECT_EQ(show(prompt.err), "");

  ProcessResult con = run_process(DOSRUN_PATH, {fixture("TAILCON.COM"), "to the console"});
  EXPECT_EQ(con.exit_status, 15);
  EXPECT_EQ(show(con.out), "");
  EXPECT_EQ(show(con.err), " to the console");
}

}  // namespace
}  // namespace test

namespace test {
namespace {

// Every byte DOS took is in the host file when the run ends, however it
// ends but by SIGKILL: the program's end with the file still open, and a
// SIGTERM while the program runs on with it open.
TEST(DosrunCommand, BytesWrittenAreOnTheHostAtEveryEnd) {
  const std::string expected = [] {
    std::string s;
    for (int i = 0; i < 100; ++i) s += "record\r\n";
    return s;
  }();
  {
    TempDir dir;
    ProcessResult r = run_process(DOSRUN_PATH, {"--drive-c", dir.path().string(), fixture("LEFTOPEN.COM")});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(text(file_bytes(dir.path() / "OPEN.TXT")), expected) << "ended with the file open";
  }
  {
    TempDir dir;
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      std::string drive = dir.path().string(), program = fixture("LEFTOPEN.COM");
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      execl(DOSRUN_PATH, DOSRUN_PATH, "--drive-c", drive.c_str(), program.c_str(), "spin", static_cast<char*>(nullptr));
      _exit(127);
    }
    // Until the program has written and spins; then the signal.
    for (int i = 0; i < 200 && !std::filesystem::exists(dir.path() / "OPEN.TXT"); ++i) usleep(5000);
    usleep(20000);
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM) << "it ends as the signal ends it";
    EXPECT_EQ(text(file_bytes(dir.path() / "OPEN.TXT")), expected) << "stopped by SIGTERM with the file open";
  }
}

}  // namespace
}  // namespace test

namespace test {
namespace {

// Output to a pipe is written in blocks, but all of it before a read of
// input that may wait: a program at the other end of both pipes sees the
// prompt before it answers.
TEST(DosrunCommand, OutputHeldBackGoesOutBeforeInputIsRead) {
  int to_run[2], from_run[2];
  ASSERT_EQ(pipe(to_run), 0);
  ASSERT_EQ(pipe(from_run), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(to_run[0], 0);
    dup2(from_run[1], 1);
    for (int fd : {to_run[0], to_run[1], from_run[0], from_run[1]}) close(fd);
    execl(DOSRUN_PATH, DOSRUN_PATH, "COMMAND.COM", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(to_run[0]);
  close(from_run[1]);
  // Whatever arrives within `seconds`, until `wanted` is in it.
  std::string got;
  auto read_until = [&](const std::string& wanted, int seconds) {
    for (int waited = 0; got.find(wanted) == std::string::npos && waited < seconds * 100; ++waited) {
      pollfd p{from_run[0], POLLIN, 0};
      if (poll(&p, 1, 10) <= 0) continue;
      char buf[256];
      ssize_t n = read(from_run[0], buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    return got.find(wanted) != std::string::npos;
  };
  EXPECT_TRUE(read_until("C:\\>", 5)) << "the prompt was held back while the line was read: " << got;
  const std::string answer = "ECHO answered\r\nEXIT\r\n";
  ASSERT_EQ(write(to_run[1], answer.data(), answer.size()), static_cast<ssize_t>(answer.size()));
  close(to_run[1]);
  EXPECT_TRUE(read_until("answered\r\n", 5)) << got;
  read_until("(the end)", 5);  // the rest, to the run's end, so that no write of it finds the pipe closed
  close(from_run[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace test
