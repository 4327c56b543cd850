// A benchmark, not a test: the median wall time of whole dosrun runs of a
// small program, and the emulated instructions per second of a loop.
//
//   dosrun_benchmark DOSRUN SMALL_PROGRAM LOOP_PROGRAM [RUNS]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

using clock_type = std::chrono::steady_clock;

// Runs argv with standard output and error to /dev/null, or standard error
// to err_file when given; the wall time in microseconds.
double timed_run(std::vector<std::string> args, const char* err_file = nullptr) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, err_file ? err_file : "/dev/null", O_WRONLY | O_CREAT | O_TRUNC, 0600);
  auto start = clock_type::now();
  pid_t pid;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::perror("posix_spawn");
    std::exit(1);
  }
  int status;
  waitpid(pid, &status, 0);
  auto end = clock_type::now();
  posix_spawn_file_actions_destroy(&actions);
  return std::chrono::duration<double, std::micro>(end - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: dosrun_benchmark DOSRUN SMALL_PROGRAM LOOP_PROGRAM [RUNS]\n");
    return 2;
  }
  std::string dosrun = argv[1];
  int runs = argc > 4 ? std::atoi(argv[4]) : 101;

  std::vector<double> small;
  for (int i = 0; i < runs; ++i) small.push_back(timed_run({dosrun, argv[2]}));
  std::printf("whole run of %s: median %.2f ms over %d runs (fastest %.2f ms)\n", argv[2], median(small) / 1000, runs,
              *std::min_element(small.begin(), small.end()) / 1000);

  std::string count_file = "/tmp/dosrun_benchmark." + std::to_string(getpid());
  std::vector<double> loop;
  for (int i = 0; i < 5; ++i) loop.push_back(timed_run({dosrun, "--count", "--budget", "0", argv[3]}, count_file.c_str()));
  unsigned long long instructions = 0;
  if (std::FILE* f = std::fopen(count_file.c_str(), "r")) {
    if (std::fscanf(f, "dosrun: %llu instructions", &instructions) != 1) instructions = 0;
    std::fclose(f);
  }
  std::remove(count_file.c_str());
  double seconds = (median(loop) - median(small)) / 1e6;
  std::printf("loop %s: %llu instructions, median %.1f ms, %.1f million instructions per second\n", argv[3],
              instructions, median(loop) / 1000, seconds > 0 ? instructions / seconds / 1e6 : 0.0);
  return 0;
}
