// A benchmark, not a test: whole dosrun runs of a tiny COM against the floor
// of this machine (a static program that does nothing), side by side; the
// emulated instructions per second of a mixed loop with the budget on; and
// a program that rewrites the whole screen in a loop, its cost per frame
// with the display off (output not a terminal) and on (a pseudo terminal
// read to its end), with the bytes the terminal got; and real work, a
// program that makes, writes, reads back, sorts and checks 16,384 words
// four times over on a drive in a fresh folder: its time, in both forms of
// the core, and on the core as an 80286; a folder of long host names listed
// through 4Eh/4Fh, 1,000 and 10,000 of them (the time an entry should stay
// the same); 1 MB copied onto a floppy image by COMMAND.COM's COPY; and
// the work of DOS's services and the string instructions (SERVICES.COM):
// file I/O in 512-byte and 32 KiB records, 02h and 40h to a file, 48h/49h
// churn, 2Ch, REP strings over 64 KiB, the teletype to a file and on a
// terminal, each with its instructions and time. Every run's exit status
// is checked.
//
//   dosrun_benchmark DOSRUN NOTHING TINY_COM MIXED_COM FRAMES_COM SORT_COM LIST_COM FLOPPY_IMG SERVICES_COM [RUNS]
#include <fcntl.h>
#include <sys/stat.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace {

using clock_type = std::chrono::steady_clock;

// Runs argv with standard output and error to /dev/null, or standard error
// to err_file when given; the wall time in microseconds. Ends the benchmark
// when the run does not exit with status 0.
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
    std::perror(argv[0]);
    std::exit(1);
  }
  int status;
  waitpid(pid, &status, 0);
  auto end = clock_type::now();
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "dosrun_benchmark: %s did not exit with status 0 (wait status %d)\n", args.back().c_str(),
                 status);
    std::exit(1);
  }
  return std::chrono::duration<double, std::micro>(end - start).count();
}

// Runs argv on a new pseudo terminal of 80 by 25, reading all it writes;
// the wall time in microseconds and the bytes read.
std::pair<double, std::size_t> timed_terminal_run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  auto start = clock_type::now();
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    execv(argv[0], argv.data());
    _exit(127);
  }
  std::size_t bytes = 0;
  char buf[65536];
  for (;;) {
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    bytes += static_cast<std::size_t>(n);
  }
  int status;
  waitpid(pid, &status, 0);
  auto end = clock_type::now();
  close(master);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "dosrun_benchmark: %s on a terminal did not exit with status 0\n", args.back().c_str());
    std::exit(1);
  }
  return {std::chrono::duration<double, std::micro>(end - start).count(), bytes};
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// What dosrun --count reported on standard error.
struct Counts {
  unsigned long long instructions = 0, rounds = 0, clocks = 0;
  double pc_seconds = 0;
};

// Runs argv (whose second word must be --count) `times` times: the median
// wall time in microseconds, and the counts of the last run.
std::pair<double, Counts> counted_runs(const std::vector<std::string>& args, int times) {
  std::string count_file = "/tmp/dosrun_benchmark." + std::to_string(getpid());
  std::vector<double> walls;
  for (int i = 0; i < times; ++i) walls.push_back(timed_run(args, count_file.c_str()));
  // The report is standard error's last line: the console's bytes may come
  // before it there (a teletype's, with standard output not a terminal).
  Counts c;
  std::ifstream in(count_file, std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t at = all.rfind("dosrun: ");
  if (at == std::string::npos || std::sscanf(all.c_str() + at, "dosrun: %llu instructions, %llu rounds, %llu clocks (%lf s",
                                             &c.instructions, &c.rounds, &c.clocks, &c.pc_seconds) != 4)
    c = {};
  std::remove(count_file.c_str());
  return {median(walls), c};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 10) {
    std::fprintf(stderr,
                 "usage: dosrun_benchmark DOSRUN NOTHING TINY_COM MIXED_COM FRAMES_COM SORT_COM LIST_COM FLOPPY_IMG "
                 "SERVICES_COM "
                 "[RUNS]\n");
    return 2;
  }
  std::string dosrun = argv[1];
  int runs = argc > 10 ? std::atoi(argv[10]) : 101;

  // Interleaved, so that the machine's state weighs on both alike.
  std::vector<double> floor, tiny;
  for (int i = 0; i < runs; ++i) {
    floor.push_back(timed_run({argv[2]}));
    tiny.push_back(timed_run({dosrun, argv[3]}));
  }
  double ratio = median(tiny) / median(floor);
  std::printf("floor (static program that does nothing): median %.3f ms over %d runs\n", median(floor) / 1000, runs);
  std::printf("whole dosrun run of %s: median %.3f ms (fastest %.3f ms), %.2f times the floor\n", argv[3],
              median(tiny) / 1000, *std::min_element(tiny.begin(), tiny.end()) / 1000, ratio);

  auto [loop, counts] = counted_runs({dosrun, "--count", "--budget", "4000000000", argv[4]}, 5);
  const unsigned long long instructions = counts.instructions;
  double seconds = (loop - median(tiny)) / 1e6;
  std::printf("mixed loop %s: %llu instructions (%llu rounds), median %.1f ms, %.1f million instructions per second\n",
              argv[4], instructions, counts.rounds, loop / 1000, seconds > 0 ? instructions / seconds / 1e6 : 0.0);
  // The clocks are counted on every run: what the loop would take on the PC.
  std::printf("  its %llu clocks take %.2f s on a 4.77 MHz PC: %.0f times its time here\n", counts.clocks,
              counts.pc_seconds, seconds > 0 ? counts.pc_seconds / seconds : 0.0);

  // The same loop in exact mode, the bus run clock by clock.
  std::vector<double> exact_loop;
  for (int i = 0; i < 3; ++i)
    exact_loop.push_back(timed_run({dosrun, "--exact", "--budget", "4000000000", argv[4]}));
  double exact_seconds = (median(exact_loop) - median(tiny)) / 1e6;
  std::printf("  in exact mode (--exact): median %.1f ms, %.1f million instructions per second, %.1f times the time\n",
              median(exact_loop) / 1000, exact_seconds > 0 ? instructions / exact_seconds / 1e6 : 0.0,
              seconds > 0 ? exact_seconds / seconds : 0.0);

  // Real work, on a drive of its own.
  char drive[] = "/tmp/dosrun_benchmark_drive.XXXXXX";
  if (!mkdtemp(drive)) {
    std::perror("mkdtemp");
    return 1;
  }
  auto [work, work_counts] = counted_runs({dosrun, "--count", "--drive-c", drive, argv[6]}, 11);
  auto [exact_work, exact_counts] = counted_runs({dosrun, "--count", "--exact", "--drive-c", drive, argv[6]}, 3);
  // The same on the core as an 80286 (the mixed loop is no 286 program: a
  // word it writes at offset FFFFh is the 286's exception 13).
  auto [work_286, counts_286] = counted_runs({dosrun, "--count", "--cpu", "286", "--drive-c", drive, argv[6]}, 11);
  for (const char* name : {"SORT.DAT", "SORTED.DAT"}) std::remove((std::string(drive) + "/" + name).c_str());
  rmdir(drive);
  const double work_seconds = (work - median(tiny)) / 1e6;
  std::printf("real work %s (make, write, read, sort and check 16,384 words, 4 times): %llu instructions, "
              "median %.1f ms, %.1f million instructions per second; in exact mode %.1f ms, %.1f times the time\n",
              argv[6], work_counts.instructions, work / 1000,
              work_seconds > 0 ? work_counts.instructions / work_seconds / 1e6 : 0.0, exact_work / 1000,
              work_seconds > 0 ? (exact_work - median(tiny)) / 1e6 / work_seconds : 0.0);
  const double seconds_286 = (work_286 - median(tiny)) / 1e6;
  std::printf("  as an 80286 (--cpu 286): median %.1f ms, %.1f million instructions per second\n", work_286 / 1000,
              seconds_286 > 0 ? counts_286.instructions / seconds_286 / 1e6 : 0.0);

  // A folder of long host names, each seen by its short name, listed whole.
  namespace fs = std::filesystem;
  for (int entries : {1'000, 10'000}) {
    fs::path folder = fs::temp_directory_path() / ("dosrun_benchmark_list." + std::to_string(getpid()));
    fs::create_directories(folder);
    for (int i = 0; i < entries; ++i)
      std::ofstream(folder / ("a long file name number " + std::to_string(i) + ".text"));
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) times.push_back(timed_run({dosrun, "--drive-c", folder.string(), argv[7]}));
    fs::remove_all(folder);
    std::printf("a folder of %d long host names listed through 4Eh/4Fh: median %.1f ms, %.2f us an entry\n", entries,
                median(times) / 1000, (median(times) - median(tiny)) / entries);
  }

  // 1 MB copied from drive C: onto a copy of the floppy image as A:.
  {
    fs::path folder = fs::temp_directory_path() / ("dosrun_benchmark_copy." + std::to_string(getpid()));
    fs::create_directories(folder);
    std::string megabyte(1 << 20, 'x');
    for (std::size_t i = 0; i < megabyte.size(); i += 61) megabyte[i] = '\n';
    std::ofstream(folder / "BIG.DAT", std::ios::binary) << megabyte;
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
      fs::copy_file(argv[8], folder / "A.IMG", fs::copy_options::overwrite_existing);
      times.push_back(timed_run({dosrun, "--drive-c", folder.string(), "--drive", "A=" + (folder / "A.IMG").string(),
                                 "COMMAND.COM", "/C", "COPY BIG.DAT A:"}));
    }
    fs::remove_all(folder);
    std::printf("1 MB copied onto a floppy image (COPY BIG.DAT A:): median %.1f ms\n", median(times) / 1000);
  }

  // The services' work, each kind on a drive of its own, output to /dev/null.
  {
    struct Kind {
      const char* tail;
      const char* what;
    } kinds[] = {
        {"f", "16 MB written and read back in 512-byte records (3Fh, 40h)"},
        {"F", "16 MB written and read back in 32 KiB records"},
        {"c", "1,048,576 characters through 02h to a file"},
        {"w", "4 MB through 40h to a file in 64-byte records"},
        {"m", "200,000 48h allocations and 49h frees"},
        {"t", "1,048,576 calls of 2Ch"},
        {"r", "REP STOSW, MOVSW, LODSW, CMPSW, SCASW over 64 KiB, 256 times"},
        {"v", "262,160 characters through INT 10h's teletype to a file"},
    };
    fs::path folder = fs::temp_directory_path() / ("dosrun_benchmark_services." + std::to_string(getpid()));
    fs::create_directories(folder);
    for (const Kind& k : kinds) {
      auto [micros, c] = counted_runs({dosrun, "--count", "--drive-c", folder.string(), argv[9], k.tail}, 5);
      std::printf("services %s: %s: %llu instructions, median %.1f ms\n", k.tail, k.what, c.instructions,
                  (micros - median(tiny)) / 1000);
    }
    std::vector<double> on;
    for (int i = 0; i < 3; ++i) on.push_back(timed_terminal_run({dosrun, argv[9], "v"}).first);
    std::printf("services v on a terminal (the display drawn): median %.1f ms\n", (median(on) - median(tiny)) / 1000);
    fs::remove_all(folder);
  }

  constexpr int frames = 5000;
  std::vector<double> off, on;
  std::size_t terminal_bytes = 0;
  for (int i = 0; i < 5; ++i) {
    off.push_back(timed_run({dosrun, argv[5]}));
    auto [micros, bytes] = timed_terminal_run({dosrun, argv[5]});
    on.push_back(micros);
    terminal_bytes = bytes;
  }
  std::printf("screen rewritten %d times (%s): %.2f us a frame with no display, %.2f us on a terminal, "
              "which got %zu bytes (%.1f a frame; one whole screen is about 20,000)\n",
              frames, argv[5], (median(off) - median(tiny)) / frames, (median(on) - median(tiny)) / frames,
              terminal_bytes, static_cast<double>(terminal_bytes) / frames);
  return 0;
}
