#include "pc/host/terminal.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstdlib>

namespace pc {

// The terminal's settings from before raw mode, for the signal handler and
// the exit hook, which have no object to reach: the one piece of static
// state in the model, since a process has one terminal.
namespace {

struct TerminalRestore {
  termios saved{};
  termios reading{};  // raw, Ctrl-C a key
  termios between{};  // raw, but Ctrl-C and Ctrl-\ signal
  volatile sig_atomic_t raw = 0;
  volatile sig_atomic_t screen = 0;
  volatile sig_atomic_t interrupt_typed = 0;  // Ctrl-C between reads, not yet taken
  volatile sig_atomic_t second_interrupt_ends = 1;
  volatile sig_atomic_t resized = 0;
  volatile sig_atomic_t in_order = 0;  // ending signals ask for a stop
  volatile sig_atomic_t stop_signal = 0;
};
TerminalRestore terminal;

// Colours and attributes off, the cursor shown, on a line of its own.
constexpr char screen_end[] = "\x1b[0m\x1b[?25h\r\n";

void restore_terminal() {
  if (terminal.raw) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &terminal.saved);
    terminal.raw = 0;
  }
  if (terminal.screen) {
    terminal.screen = 0;
    ssize_t n = write(STDOUT_FILENO, screen_end, sizeof screen_end - 1);
    (void)n;
  }
}

// Every signal whose default ends the process: each restores the terminal
// first (the real-time signals too, below).
constexpr std::array<int, 22> ending_signals{SIGTERM, SIGHUP,  SIGINT,  SIGQUIT,   SIGABRT, SIGSEGV, SIGBUS,  SIGFPE,
                                             SIGILL,  SIGTRAP, SIGSYS,  SIGUSR1,   SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                                             SIGXCPU, SIGXFSZ, SIGPIPE, SIGIO,     SIGPWR,  SIGSTKFLT};

void restore_and_reraise(int sig) {
  bool stoppable = sig == SIGTERM || sig == SIGHUP || sig == SIGINT;
  if (terminal.in_order && stoppable && !terminal.stop_signal) {
    terminal.stop_signal = sig;
    return;
  }
  restore_terminal();
  signal(sig, SIG_DFL);
  raise(sig);
}

// Ctrl-C in raw mode is kept for the machine; before raw mode, or a second
// one the machine has not taken where that ends the run, ends it.
void on_interrupt(int sig) {
  if (terminal.raw && !(terminal.interrupt_typed && terminal.second_interrupt_ends)) {
    terminal.interrupt_typed = 1;
    return;
  }
  restore_and_reraise(sig);
}

// Ctrl-Z between key reads stops dosrun as a shell's job: the terminal as
// it was while stopped, raw again when it goes on.
void on_stop(int) {
  const bool was_raw = terminal.raw;
  if (was_raw) tcsetattr(STDIN_FILENO, TCSANOW, &terminal.saved);
  signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);  // stopped here until SIGCONT
  signal(SIGTSTP, on_stop);
  if (was_raw) tcsetattr(STDIN_FILENO, TCSANOW, &terminal.between);
}

// A signal whose handler a program of the host left as it found it: not
// one that is ignored (a shell's nohup, say), which stays ignored.
void catch_signal(int sig, void (*handler)(int)) {
  struct sigaction old{};
  if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
  struct sigaction sa{};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
}

void install_hooks() {
  static bool installed = false;
  if (installed) return;
  std::atexit(restore_terminal);
  for (int sig : ending_signals) catch_signal(sig, sig == SIGINT ? on_interrupt : restore_and_reraise);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) catch_signal(sig, restore_and_reraise);
  catch_signal(SIGTSTP, on_stop);
  installed = true;
}

}  // namespace

void enter_raw_input() {
  if (terminal.raw || !isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &terminal.saved) != 0) return;
  install_hooks();
  termios raw = terminal.saved;
  raw.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT));
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  raw.c_lflag |= NOFLSH;  // keys typed ahead of a Ctrl-C stay
  terminal.between = raw;
  raw.c_lflag &= static_cast<tcflag_t>(~ISIG);
  terminal.reading = raw;
  if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &terminal.between) == 0) terminal.raw = 1;
}

// Ctrl-C is a key while one is read, a signal between reads. TCSANOW keeps
// what was typed ahead.
void set_key_reading(bool reading) {
  if (terminal.raw) tcsetattr(STDIN_FILENO, TCSANOW, reading ? &terminal.reading : &terminal.between);
}

bool take_interrupt() {
  if (!terminal.interrupt_typed) return false;
  terminal.interrupt_typed = 0;
  return true;
}

bool interrupt_waiting() { return terminal.interrupt_typed != 0; }

void set_second_interrupt_ends_run(bool ends) { terminal.second_interrupt_ends = ends ? 1 : 0; }

// The three signals that stop a run in order are caught now; the others
// only once the terminal has a state to put back (install_hooks), so that a
// short run spends no more than six calls on them.
void stop_runs_in_order() {
  static bool caught = false;
  if (!caught) {
    catch_signal(SIGTERM, restore_and_reraise);
    catch_signal(SIGHUP, restore_and_reraise);
    catch_signal(SIGINT, on_interrupt);
    caught = true;
  }
  terminal.in_order = 1;
}

int stop_requested() { return terminal.stop_signal; }

void watch_terminal_size() {
  static bool watching = false;
  if (watching) return;
  struct sigaction sa{};
  sa.sa_handler = [](int) { terminal.resized = 1; };
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no restart: a read waiting for a key is woken, to redraw
  sigaction(SIGWINCH, &sa, nullptr);
  watching = true;
}

bool take_resize() {
  if (!terminal.resized) return false;
  terminal.resized = 0;
  return true;
}

void set_screen_drawn(bool drawn) {
  if (drawn) install_hooks();
  terminal.screen = drawn ? 1 : 0;
}

void restore_host_terminal() { restore_terminal(); }

}  // namespace pc
