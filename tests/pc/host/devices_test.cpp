// The PC model's host side as odd set-ups meet it: output pipes that are
// non-blocking or whose reader goes away, closed standard descriptors, a
// FIFO named as the program, a missing drive root, and a printer port that
// takes its bytes slowly or not at all. No byte is lost, nothing hangs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "support/bytes.h"
#include "support/host_tree.h"
#include "support/process.h"
#include "support/temp_dir.h"

extern char** environ;

namespace test {
namespace {

std::string fixture(const std::string& name) { return std::string(DOS_FIXTURE_DIR) + "/" + name; }

struct Child {
  pid_t pid = -1;
};

// Starts argv with the given descriptors as 0, 1 and 2 (-1: closed) and the
// environment's entries added.
Child spawn(const std::vector<std::string>& args, int in, int out, int err,
            const std::vector<std::string>& extra_env = {}) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int fds[3] = {in, out, err};
  for (int target = 0; target < 3; ++target) {
    if (fds[target] < 0) {
      posix_spawn_file_actions_addclose(&actions, target);
    } else if (fds[target] != target) {
      posix_spawn_file_actions_adddup2(&actions, fds[target], target);
    }
  }
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.push_back(*e);
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  Child c;
  if (posix_spawn(&c.pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) c.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return c;
}

// The child's wait status; kills it and fails the test when it takes longer than the deadline.
int wait_for(Child c, std::chrono::seconds deadline = std::chrono::seconds(20)) {
  auto until = std::chrono::steady_clock::now() + deadline;
  int status = 0;
  while (waitpid(c.pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      kill(c.pid, SIGKILL);
      waitpid(c.pid, &status, 0);
      ADD_FAILURE() << "the process did not end in time";
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return status;
}

int null_fd(int flags) { return open("/dev/null", flags | O_CLOEXEC); }

// Input redirected into dosrun is a file: a 3Fh/40h copier gives back every
// byte unchanged, NULs, 03h, 08h, 1Bh, 7Fh and a 300-character line
// included, with nothing echoed and the run not ended by the 03h.
TEST(HostInput, RedirectedInputIsCopiedByteForByte) {
  Bytes input;
  for (int i = 0; i < 256; ++i) input.push_back(static_cast<byte>(i));
  input = input + repeat('x', 300) + bytes("\r\n") + Bytes{3, 8, 0x1B, 0x7F, 0, 'e', 'n', 'd'};
  ProcessResult r = run_process(DOSRUN_PATH, {fixture("COPY.COM")}, {}, input);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(hex(r.out), hex(input));
}

// A non-blocking pipe as standard input whose data comes late is waited on,
// not taken as the end of the input.
TEST(HostInput, NonBlockingInputIsWaitedOn) {
  int in[2], out[2];
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  fcntl(in[0], F_SETFL, fcntl(in[0], F_GETFL) | O_NONBLOCK);
  Child c = spawn({DOSRUN_PATH, fixture("COPY.COM")}, in[0], out[1], null_fd(O_WRONLY));
  close(in[0]);
  close(out[1]);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const std::string late = "late, but every byte";
  ASSERT_EQ(write(in[1], late.data(), late.size()), static_cast<ssize_t>(late.size()));
  close(in[1]);
  std::string got;
  char buf[256];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  int status = wait_for(c);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(got, late);
}

// A non-blocking pipe as standard output, read slowly: every one of the
// 200,000 bytes arrives, and the run ends with the program's status.
TEST(HostOutput, NonBlockingPipeGetsEveryByte) {
  int p[2];
  ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
  fcntl(p[1], F_SETFL, fcntl(p[1], F_GETFL) | O_NONBLOCK);
  fcntl(p[1], F_SETPIPE_SZ, 4096);  // small, so that the writer meets a full pipe
  int err = null_fd(O_WRONLY);
  Child c = spawn({DOSRUN_PATH, fixture("FLOOD.COM")}, null_fd(O_RDONLY), p[1], err);
  close(p[1]);
  std::size_t got = 0;
  char buf[4096];
  for (ssize_t n; (n = read(p[0], buf, sizeof buf)) > 0;) {
    got += static_cast<std::size_t>(n);
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  close(p[0]);
  int status = wait_for(c);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(got, 200'000u);
}

// When the reader of standard output is gone the run ends at once, the way
// a host program does: by SIGPIPE, with nothing said.
TEST(HostOutput, ReaderGoneEndsTheRunBySigpipe) {
  int p[2];
  ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
  int err[2];
  ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
  Child c = spawn({DOSRUN_PATH, "--budget", "0", fixture("FLOOD.COM")}, null_fd(O_RDONLY), p[1], err[1]);
  close(p[1]);
  close(err[1]);
  char first;
  EXPECT_EQ(read(p[0], &first, 1), 1);
  close(p[0]);
  int status = wait_for(c);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
  char said[64];
  EXPECT_EQ(read(err[0], said, sizeof said), 0) << "no message";
  close(err[0]);
}

// The native programs end the same way when their console's reader is gone.
TEST(HostOutput, NativeProgramEndsBySigpipeToo) {
  int p[2];
  ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
  close(p[0]);
  Child c = spawn({CONSOLE_COLOUR_PATH}, null_fd(O_RDONLY), p[1], null_fd(O_WRONLY));
  close(p[1]);
  int status = wait_for(c);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
}

// printer_setup keeps its promise of exit 0 when printer 0 is a pipe whose
// reader is gone.
TEST(HostOutput, PrinterSetupSurvivesAPrinterWithoutReader) {
  int p[2];
  ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
  close(p[0]);
  Child c = spawn({PRINTER_SETUP_PATH}, null_fd(O_RDONLY), p[1], null_fd(O_WRONLY), {"PC_LPT1=/dev/stdout"});
  close(p[1]);
  int status = wait_for(c);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// With descriptors 0-2 closed, the program's first file does not take
// descriptor 2: dosrun's trace lines go nowhere, not into the file.
TEST(HostStartUp, ClosedStandardDescriptorsAreOpenedOnDevNull) {
  TempDir dir;
  make_tree(dir.path(), {file("OLD.TXT", "old")});
  Child c = spawn({DOSRUN_PATH, "--trace", "--drive-c", dir.path().string(), fixture("FILES.COM")}, -1, -1, -1);
  int status = wait_for(c);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(show(file_bytes(dir.path() / "NOTES.TXT")), "hello, disk!");
}

// A FIFO named as the program is refused at once; a drive root that is not
// a folder stops dosrun before the run.
TEST(HostStartUp, ProgramAndDriveRootAreChecked) {
  TempDir dir;
  std::string fifo = (dir.path() / "PROG.COM").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ProcessResult r = run_process(DOSRUN_PATH, {fifo});
  EXPECT_EQ(r.exit_status, 126);
  EXPECT_NE(std::string(r.err.begin(), r.err.end()).find("not a regular file"), std::string::npos);

  for (std::string root : {(dir.path() / "missing").string(), fifo}) {
    ProcessResult d = run_process(DOSRUN_PATH, {"--drive-c", root, fixture("RET.COM")});
    EXPECT_EQ(d.exit_status, 125);
    EXPECT_EQ(std::string(d.err.begin(), d.err.end()), "dosrun: the root of drive C:, " + root + ", is not a folder\n");
  }
}

// A FIFO as printer 0 whose pipe is full: the printer service waits for the
// reader, so every byte of the block arrives after the filler, in order.
void expect_slow_printer_gets_everything(const std::vector<std::string>& command) {
  TempDir dir;
  std::string fifo = (dir.path() / "lpt1").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  int filler = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ASSERT_GE(filler, 0);
  int capacity = fcntl(filler, F_SETPIPE_SZ, 4096);
  ASSERT_GT(capacity, 0);
  Bytes fill(static_cast<std::size_t>(capacity), 'f');
  ASSERT_EQ(write(filler, fill.data(), fill.size()), capacity);
  close(filler);
  Child c = spawn(command, null_fd(O_RDONLY), null_fd(O_WRONLY), null_fd(O_WRONLY), {"PC_LPT1=" + fifo});
  // Slow: nothing is read for a while, then a little at a time.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  fcntl(reader, F_SETFL, 0);
  Bytes got;
  byte buf[64];
  auto stop = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (got.size() < fill.size() + 310 && std::chrono::steady_clock::now() < stop) {
    ssize_t n = read(reader, buf, sizeof buf);
    if (n <= 0) break;
    got.insert(got.end(), buf, buf + n);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  close(reader);
  int status = wait_for(c);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_EQ(got.size(), fill.size() + 310);
  EXPECT_EQ(hex(Bytes(got.begin() + capacity, got.begin() + capacity + 4)), "1B 3C 1B 3B");
  EXPECT_EQ(got.back(), 0);
}

TEST(HostPrinter, SlowReaderGetsEveryByteFromPrinterSetup) { expect_slow_printer_gets_everything({PRINTER_SETUP_PATH}); }

TEST(HostPrinter, SlowReaderGetsEveryByteFromPrsetup) {
  expect_slow_printer_gets_everything({DOSRUN_PATH, PRSETUP_COM_PATH});
}

// A port that never takes a byte costs one time-out a run: after it, each
// byte answers time-out at once while the port stays unwritable.
TEST(HostPrinter, DeadPortCostsOneTimeOut) {
  TempDir dir;
  std::string fifo = (dir.path() / "lpt1").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  int filler = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  int capacity = fcntl(filler, F_SETPIPE_SZ, 4096);
  Bytes fill(static_cast<std::size_t>(capacity), 'f');
  ASSERT_EQ(write(filler, fill.data(), fill.size()), capacity);
  close(filler);
  auto start = std::chrono::steady_clock::now();
  Child c = spawn({PRINTER_SETUP_PATH}, null_fd(O_RDONLY), null_fd(O_WRONLY), null_fd(O_WRONLY),
                  {"PC_LPT1=" + fifo, "PC_PRINTER_TIMEOUT=1"});
  int status = wait_for(c);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  close(reader);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_GE(seconds, 0.9);
  EXPECT_LT(seconds, 10.0) << "more than one time-out";
}

}  // namespace
}  // namespace test
