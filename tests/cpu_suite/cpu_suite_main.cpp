// cpu_suite DIR: runs every test file of the 8086 hardware suite in DIR (its
// metadata.json beside them, or in DIR/..) and prints, per opcode and in
// total, how many pass with the undefined flags masked and with every flag
// compared; the last line is "N passed, M failed" for the masked comparison.
#include <cstdio>
#include <filesystem>

#include "cpu_suite/suite.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: cpu_suite DIR\n");
    return 2;
  }
  std::filesystem::path dir = argv[1];
  if (std::filesystem::exists(dir / "v1")) dir /= "v1";
  std::filesystem::path metadata = dir / "metadata.json";
  try {
    cpu_suite::FlagMasks masks(metadata.string());
    std::size_t tests = 0, masked = 0, exact = 0, timed = 0, clocks = 0;
    for (const std::string& file : cpu_suite::suite_files(dir.string())) {
      cpu_suite::FileResult r = cpu_suite::run_file(file, masks);
      tests += r.tests;
      masked += r.passed_masked;
      exact += r.passed_exact;
      timed += r.timed;
      clocks += r.clocks_matched;
      std::printf("%-5s %5zu tests  %5zu pass masked  %5zu pass with every flag  %5zu in the captured clocks\n",
                  r.stem.c_str(), r.tests, r.passed_masked, r.passed_exact, r.clocks_matched);
      for (const std::string& f : r.failures) std::printf("      %s\n", f.c_str());
    }
    auto percent = [&](std::size_t n) { return tests ? 100.0 * n / tests : 0.0; };
    std::printf("total %zu tests: %zu pass masked (%.2f%%), %zu pass with every flag (%.2f%%); of the %zu captured "
                "with their cycles, %zu take as many clocks (%.2f%%)\n",
                tests, masked, percent(masked), exact, percent(exact), timed, clocks,
                timed ? 100.0 * clocks / timed : 0.0);
    std::printf("%zu passed, %zu failed\n", masked, tests - masked);
    return masked == tests ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cpu_suite: %s\n", e.what());
    return 2;
  }
}
