#include "support/watchdog.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace test {

int within(std::chrono::seconds deadline, const std::function<int()>& work) {
  pid_t pid = fork();
  if (pid == 0) _exit(work() & 0xFF);
  if (pid < 0) {
    ADD_FAILURE() << "no child process for the watchdog";
    return -1;
  }
  auto until = std::chrono::steady_clock::now() + deadline;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "the work did not end within " << deadline.count() << " s";
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!WIFEXITED(status)) {
    ADD_FAILURE() << "the work did not exit (wait status " << status << ")";
    return -1;
  }
  return WEXITSTATUS(status);
}

}  // namespace test
