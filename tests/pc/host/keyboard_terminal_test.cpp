// dosrun on a terminal: keys reach the program in raw mode, and the
// terminal's settings come back on every way out, Ctrl-C, a stopped run and
// a signal included.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace test {
namespace {

std::string fixture(const std::string& name) { return std::string(DOS_FIXTURE_DIR) + "/" + name; }

struct TerminalRun {
  int status = -1;     // exit status, or 128 + signal
  std::string output;  // what the program wrote to the terminal
  bool restored = false;
};

// Runs dosrun on a new pseudo terminal, types `keys` once it is reading a key
// (or sends `signal` instead), and compares the terminal's settings
// after it ended with those before.
// `later`, when given, is typed after the keys, each text of it 300 ms
// after the one before (so that each Ctrl-C is a signal of its own). A program that reads
// no keys is run with `reads_keys` false: nothing waits for raw mode, and
// its standard input may be a file (/dev/null) instead of the terminal.
TerminalRun run_on_terminal(const std::vector<std::string>& args, const std::string& keys, int signal = 0,
                            const std::vector<std::string>& later = {}, bool reads_keys = true,
                            bool input_from_null = false) {
  TerminalRun run;
  int master = -1;
  termios cooked{};
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    if (input_from_null) {
      int null = open("/dev/null", O_RDONLY);
      dup2(null, 0);
      close(null);
    }
    std::vector<char*> argv;
    std::string program = DOSRUN_PATH;
    argv.push_back(program.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  if (pid < 0) return run;
  tcgetattr(master, &cooked);
  // Wait until the program is reading a key: raw mode, and Ctrl-C a key
  // rather than the terminal's signal (raw mode alone comes a moment
  // earlier, and a Ctrl-C typed then would be a signal).
  for (int i = 0; reads_keys && i < 2500; ++i) {
    termios now{};
    tcgetattr(master, &now);
    if (!(now.c_lflag & (ICANON | ISIG))) break;
    usleep(2000);
  }
  if (signal) {
    kill(pid, signal);
  } else {
    ssize_t n = write(master, keys.data(), keys.size());
    for (const std::string& text : later) {
      usleep(300'000);
      n = write(master, text.data(), text.size());
    }
    (void)n;
  }
  // What it writes is read as it comes: a screen drawn just before the end
  // must not wait in the terminal's buffer for the child's exit.
  int status = 0;
  char buf[4096];
  for (bool ended = false; !ended;) {
    ended = waitpid(pid, &status, WNOHANG) == pid;
    pollfd p{master, POLLIN, 0};
    while (poll(&p, 1, ended ? 0 : 20) > 0) {
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      run.output.append(buf, static_cast<std::size_t>(n));
    }
  }
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  termios after{};
  tcgetattr(master, &after);
  run.restored = after.c_lflag == cooked.c_lflag && after.c_iflag == cooked.c_iflag &&
                 after.c_cc[VMIN] == cooked.c_cc[VMIN] && after.c_cc[VTIME] == cooked.c_cc[VTIME];
  close(master);
  return run;
}

TEST(Terminal, RestoredOnEveryWayOut) {
  struct Row {
    std::string name;
    std::vector<std::string> args;
    std::string keys;
    int signal;
    int status;
    std::string output_part;
    std::vector<std::string> later = {};
  };
  const std::vector<Row> rows = {
      {"a key, then the program's end", {fixture("KEY.COM")}, "q", 0, 'q', "q"},
      {"Ctrl-C read by DOS", {fixture("CONIN.COM")}, "\x03", 0, 130, "^C"},
      {"the budget stops the run", {"--budget", "2000000", fixture("KEY.COM"), "spin"}, "z", 0, 125, "z"},
      {"a signal ends dosrun", {fixture("KEY.COM")}, "", SIGTERM, 128 + SIGTERM, ""},
      {"SIGUSR1 while a key is awaited", {fixture("KEY.COM")}, "", SIGUSR1, 128 + SIGUSR1, ""},
      {"SIGALRM while a key is awaited", {fixture("KEY.COM")}, "", SIGALRM, 128 + SIGALRM, ""},
      // The host's own keys end a run whose program takes Ctrl-C as a key.
      {"Ctrl-] Q ends the run", {fixture("KEY.COM")}, "\x1dq", 0, 128 + SIGTERM, ""},
      {"Ctrl-] twice is one Ctrl-] for the program", {fixture("KEY.COM")}, "\x1d\x1d", 0, 0x1D, ""},
      // Between key reads a Ctrl-C is kept for DOS to find; a second one
      // before DOS took the first ends the run, as Ctrl-\ always does.
      {"Ctrl-C twice while the program spins after a key", {"--budget", "0", fixture("KEY.COM"), "spin"}, "z", 0,
       128 + SIGINT, "z", {"\x03", "\x03"}},
      {"Ctrl-\\ while the program spins after a key", {"--budget", "0", fixture("KEY.COM"), "spin"}, "z", 0,
       128 + SIGQUIT, "z", {"\x1C"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TerminalRun run = run_on_terminal(r.args, r.keys, r.signal, r.later);
    EXPECT_EQ(run.status, r.status);
    EXPECT_NE(run.output.find(r.output_part), std::string::npos) << run.output;
    EXPECT_TRUE(run.restored) << "the terminal was left in raw mode";
  }
}

// A run stopped from outside (SIGTERM, or a second Ctrl-C that DOS did not
// take) still writes --screen's picture, and its status names the signal.
TEST(Terminal, StoppedRunStillWritesTheScreen) {
  struct Row {
    std::string name;
    std::vector<std::string> program;
    int signal;
    std::vector<std::string> later;
    int status;
    std::string screen_part;
  };
  const std::vector<Row> rows = {
      {"SIGTERM while a key is awaited", {fixture("KEY.COM")}, SIGTERM, {}, 128 + SIGTERM, ""},
      {"Ctrl-C twice while the program spins", {fixture("KEY.COM"), "spin"}, 0, {"\x03", "\x03"}, 128 + SIGINT, "z"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TempDir dir;
    std::filesystem::path screen = dir.path() / "screen.txt";
    std::vector<std::string> args = {"--budget", "0", "--screen", screen.string()};
    args.insert(args.end(), r.program.begin(), r.program.end());
    TerminalRun run = run_on_terminal(args, r.signal ? "" : "z", r.signal, r.later);
    EXPECT_EQ(run.status, r.status);
    EXPECT_TRUE(run.restored);
    ASSERT_TRUE(std::filesystem::exists(screen)) << "no picture of the screen";
    std::ifstream in(screen);
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first.substr(0, first.find_last_not_of(' ') + 1), r.screen_part);
  }
}

// Time runs on while a program waits for a key at a terminal, as on a PC:
// INT 1Ch comes 18.2 times a second of waiting, whether the program is
// blocked in a read or polls, never faster. Each program here is given its
// key about 1.2 seconds after it began to wait, and ends with the ticks
// its INT 1Ch handler counted.
TEST(Terminal, TimerTicksAsTheHostsClockWhileAProgramWaitsForAKey) {
  struct Row {
    std::string name;
    std::string how;
  };
  const std::vector<Row> rows = {
      {"blocked in INT 16h 00h", "w"},
      {"polling INT 16h 01h", "p"},
      {"blocked in INT 21h 08h", "d"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TerminalRun run = run_on_terminal({fixture("KEYTICKS.COM"), r.how}, "", 0, {"", "", "", "x"});
    EXPECT_GE(run.status, 15) << run.output;
    EXPECT_LE(run.status, 25) << run.output;
    EXPECT_TRUE(run.restored);
  }
}

// At the DOS prompt too the clock runs on while it waits for a line: TIME
// asked twice about 1.5 seconds apart tells so.
TEST(Terminal, TimeRunsOnAtThePrompt) {
  TempDir dir;
  std::string screen = (dir.path() / "screen.txt").string();
  TerminalRun run = run_on_terminal({"--screen", screen, "COMMAND.COM"}, "time\r\r", 0,
                                    {"", "", "", "", "", "time\r\r", "exit\r"});
  EXPECT_EQ(run.status, 0);
  std::ifstream in(screen);
  std::vector<double> seconds;
  for (std::string line; std::getline(in, line);) {
    unsigned h = 0, m = 0, sec = 0, hundredths = 0;
    if (std::sscanf(line.c_str(), "Current time is %u:%u:%u.%u", &h, &m, &sec, &hundredths) == 4)
      seconds.push_back(h * 3600.0 + m * 60.0 + sec + hundredths / 100.0);
  }
  ASSERT_EQ(seconds.size(), 2u);
  EXPECT_GT(seconds[1] - seconds[0], 1.0);
  EXPECT_LT(seconds[1] - seconds[0], 3.0);
}

// On a terminal every standard handle is the console (44h 00h: 80D3h), and
// what handles 1 and 2 write shows on the screen; input from a file makes
// handle 0 that file (0042h) and leaves 1 and 2 on the console.
TEST(Terminal, StandardHandlesOnTheConsole) {
  struct Row {
    std::string name;
    bool input_from_null;
    std::string first_line;
  };
  const std::vector<Row> rows = {
      {"all on the terminal", false, "80D3 80D3 80D3 80C0 A0C0 x80D3"},
      {"input from a file", true, "0042 80D3 80D3 80C0 A0C0 x80D3"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TempDir dir;
    std::string screen = (dir.path() / "screen.txt").string();
    TerminalRun run = run_on_terminal({"--screen", screen, fixture("HANDLES.COM")}, "", 0, {}, false, r.input_from_null);
    EXPECT_EQ(run.status, 0);
    std::ifstream in(screen);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line.substr(0, line.find_last_not_of(' ') + 1), r.first_line);
  }
}

// COMMAND.COM on a terminal is a DOS prompt: the keys typed are its
// lines, shown on the screen with their output, until EXIT; Ctrl-C drops
// the line being typed and the prompt comes again.
TEST(Terminal, DosPrompt) {
  TempDir dir;
  std::string screen = (dir.path() / "screen.txt").string();
  TerminalRun run = run_on_terminal({"--screen", screen, "COMMAND.COM"}, "echo hi\rver\rdir\x03" "exit\r");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.restored);
  std::ifstream in(screen);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
  const std::vector<std::string> want = {"", "C:\\>echo hi", "hi", "", "C:\\>ver", "", "MS-DOS Version 3.30", "",
                                         "C:\\>dir^C", "", "C:\\>exit"};
  ASSERT_GE(lines.size(), want.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(want.size())), want);
}

// Ctrl-C in a COMMAND.COM session ends what runs, never the session: a
// program busy at work (back at the prompt, SET and the current folder
// kept) and a batch file's PAUSE ("Terminate batch job (Y/N)?", N goes on).
TEST(Terminal, CtrlCInASession) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "SUB");
  std::filesystem::copy_file(fixture("BUSY.COM"), dir.path() / "BUSY.COM");
  { std::ofstream(dir.path() / "P.BAT") << "@echo off\r\npause\r\necho after\r\n"; }
  std::string screen = (dir.path() / "screen.txt").string();
  TerminalRun run = run_on_terminal({"--screen", screen, "--drive-c", dir.path().string(), "COMMAND.COM"},
                                    "set x=1\rcd sub\rbusy\r", 0, {"\x03", "set\rcd\rp\r", "\x03", "n", "exit\r"});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.restored);
  std::ifstream in(screen);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
  const std::vector<std::string> want = {"",
                                         "C:\\>set x=1",
                                         "",
                                         "C:\\>cd sub",
                                         "",
                                         "C:\\SUB>busy",
                                         "^C",
                                         "",
                                         "C:\\SUB>set",
                                         "COMSPEC=C:\\COMMAND.COM",
                                         "PATH=C:\\",
                                         "PROMPT=$P$G",
                                         "X=1",
                                         "",
                                         "C:\\SUB>cd",
                                         "C:\\SUB",
                                         "",
                                         "C:\\SUB>p",
                                         "Strike a key when ready . . . ^C",
                                         "Terminate batch job (Y/N)? N",
                                         "after",
                                         "",
                                         "C:\\SUB>exit"};
  ASSERT_GE(lines.size(), want.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(want.size())), want);
}

}  // namespace
}  // namespace test
