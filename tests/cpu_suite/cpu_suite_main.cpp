// cpu_suite DIR: runs every test file of the 8086 hardware suite in DIR (its
// metadata.json beside them, or in DIR/..) and prints, per opcode and in
// total, how many pass with the undefined flags masked and with every flag
// compared, how many take the captured clocks, and for the exact mode how
// many pass, take as many clocks, begin the same bus cycles and match the
// capture clock by clock; the last line is "N passed, M failed", a test
// passing when both modes pass it with the undefined flags masked, the fast
// one with every flag, and the exact one clock by clock where the capture
// lists its cycles.
//
// cpu_suite --trace FILE HASH: the clocks the exact mode runs for one test,
// in the suite's own JSON form, one list a clock, beside the captured ones.
//
// cpu_suite --traces FILE: every test's clocks in the exact mode, a JSON
// object a line.
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "cpu_suite/suite.h"

namespace {

int print_trace(const std::string& file, const std::string& hash) {
  std::optional<cpu_suite::Trace> trace = cpu_suite::trace_of(file, hash);
  if (!trace) {
    std::fprintf(stderr, "cpu_suite: %s holds no test %s\n", file.c_str(), hash.c_str());
    return 1;
  }
  std::printf("{\"name\": \"%s\",\n", trace->name.c_str());
  auto list = [](const char* key, const std::vector<std::string>& cycles, bool last) {
    std::printf(" \"%s\": [\n", key);
    for (std::size_t i = 0; i < cycles.size(); ++i)
      std::printf("  %s%s\n", cycles[i].c_str(), i + 1 < cycles.size() ? "," : "");
    std::printf(" ]%s\n", last ? "" : ",");
  };
  list("cycles", trace->ours, false);
  list("captured", trace->captured, true);
  std::printf("}\n");
  return 0;
}

// The 80286 suite: per file and in total, the tests that pass masked and
// with every flag, those whose clocks agree with the cycles captured, those
// revoked and those past the megabyte.
int run_286(const std::filesystem::path& given) {
  std::filesystem::path dir = given;
  if (std::filesystem::exists(dir / "v1_real_mode")) dir /= "v1_real_mode";
  cpu_suite::FlagMasks masks((dir / "metadata.json").string());
  std::set<std::string> revoked = cpu_suite::revoked_hashes((dir.parent_path() / "revocation_list.txt").string());
  std::size_t tests = 0, run = 0, masked = 0, exact = 0, clocks = 0, past = 0, skipped = 0;
  for (const std::string& file : cpu_suite::suite_files(dir.string())) {
    cpu_suite::Result286 r = cpu_suite::run_file_286(file, masks, revoked);
    const std::size_t ran = r.tests - r.revoked - r.past_megabyte;
    tests += r.tests, run += ran, masked += r.passed_masked, exact += r.passed_exact, clocks += r.clocks_matched,
        past += r.past_megabyte,
        skipped += r.revoked;
    std::printf("%-5s %5zu tests  %5zu run  %5zu pass masked  %5zu pass with every flag  %5zu clocks as captured  %4zu out of reach  %3zu revoked\n",
                r.stem.c_str(), r.tests, ran, r.passed_masked, r.passed_exact, r.clocks_matched, r.past_megabyte, r.revoked);
    for (const std::string& f : r.failures) std::printf("      %s\n", f.c_str());
  }
  auto percent = [](std::size_t n, std::size_t of) { return of ? 100.0 * n / of : 0.0; };
  std::printf("total %zu tests, %zu run (%zu out of the 286's reach, %zu revoked): %zu pass masked (%.2f%%), %zu with every flag "
              "(%.2f%%), %zu with the reference's clocks equal to the cycles captured (%.2f%%: the captures count the bus's "
              "and the queue's waits, which the reference's clocks leave out)\n",
              tests, run, past, skipped, masked, percent(masked, run), exact, percent(exact, run), clocks,
              percent(clocks, run));
  std::printf("%zu passed, %zu failed\n", masked, run - masked);
  return masked == run ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 4 && std::strcmp(argv[1], "--trace") == 0) return print_trace(argv[2], argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "--traces") == 0) {
      cpu_suite::print_traces(argv[2]);
      return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--286") == 0) return run_286(argv[2]);
    if (argc != 2) {
      std::fprintf(stderr,
                   "usage: cpu_suite DIR\n       cpu_suite --286 DIR\n       cpu_suite --trace FILE HASH\n"
                   "       cpu_suite --traces FILE\n");
      return 2;
    }
    std::filesystem::path dir = argv[1];
    if (std::filesystem::exists(dir / "v1")) dir /= "v1";
    std::filesystem::path metadata = dir / "metadata.json";
    cpu_suite::FlagMasks masks(metadata.string());
    cpu_suite::FileResult total;
    for (const std::string& file : cpu_suite::suite_files(dir.string())) {
      cpu_suite::FileResult r = cpu_suite::run_file(file, masks);
      total.tests += r.tests;
      total.passed_masked += r.passed_masked;
      total.passed_exact += r.passed_exact;
      total.timed += r.timed;
      total.clocks_matched += r.clocks_matched;
      total.exact_mode_passed += r.exact_mode_passed;
      total.cycles_matched += r.cycles_matched;
      total.bus_matched += r.bus_matched;
      total.traces_matched += r.traces_matched;
      total.passed_in_full += r.passed_in_full;
      std::printf(
          "%-5s %5zu tests  %5zu pass masked  %5zu pass with every flag  %5zu in the captured clocks  exact mode: "
          "%5zu pass masked  %5zu as many cycles  %5zu the same bus cycles  %5zu clock by clock\n",
          r.stem.c_str(), r.tests, r.passed_masked, r.passed_exact, r.clocks_matched, r.exact_mode_passed,
          r.cycles_matched, r.bus_matched, r.traces_matched);
      for (const std::string& f : r.failures) std::printf("      %s\n", f.c_str());
    }
    auto percent = [](std::size_t n, std::size_t of) { return of ? 100.0 * n / of : 0.0; };
    std::printf("total %zu tests: %zu pass masked (%.2f%%), %zu pass with every flag (%.2f%%); of the %zu captured "
                "with their cycles, %zu take as many clocks (%.2f%%)\n",
                total.tests, total.passed_masked, percent(total.passed_masked, total.tests), total.passed_exact,
                percent(total.passed_exact, total.tests), total.timed, total.clocks_matched,
                percent(total.clocks_matched, total.timed));
    std::printf("exact mode: %zu pass masked (%.2f%%); of the %zu with cycles, %zu take as many (%.2f%%), %zu begin "
                "the same bus cycles in the same order (%.2f%%), %zu match clock by clock (%.2f%%)\n",
                total.exact_mode_passed, percent(total.exact_mode_passed, total.tests), total.timed,
                total.cycles_matched, percent(total.cycles_matched, total.timed), total.bus_matched,
                percent(total.bus_matched, total.timed), total.traces_matched,
                percent(total.traces_matched, total.timed));
    std::printf("%zu passed, %zu failed\n", total.passed_in_full, total.tests - total.passed_in_full);
    return total.passed_in_full == total.tests ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cpu_suite: %s\n", e.what());
    return 2;
  }
}
