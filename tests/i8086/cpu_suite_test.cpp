// The interpreter against the kept subset of the hardware suite: every test
// of every opcode file passes, with the flags the 8086 leaves undefined
// masked as the suite's metadata masks them.
#include <gtest/gtest.h>

#include <set>

#include "cpu_suite/suite.h"

namespace {

const std::string subset = CPU_SUITE_SUBSET;

TEST(CpuSuite, EveryOpcodeFilePasses) {
  cpu_suite::FlagMasks masks(subset + "/metadata.json");
  std::vector<std::string> files = cpu_suite::suite_files(subset);
  ASSERT_GE(files.size(), 300u) << "the subset lies in " << subset;
  for (const std::string& file : files) {
    cpu_suite::FileResult r = cpu_suite::run_file(file, masks, 5);
    ASSERT_GT(r.tests, 0u) << file;
    EXPECT_EQ(r.passed_masked, r.tests) << r.stem << ":\n" << [&] {
      std::string all;
      for (const std::string& f : r.failures) all += "  " + f + "\n";
      return all;
    }();
  }
}

// Every flag, the undefined ones included, as the 8086 leaves them: those
// of MUL, IMUL, DIV and IDIV as their microcode computes them too.
TEST(CpuSuite, EveryFlagAsTheChipLeavesIt) {
  cpu_suite::FlagMasks masks(subset + "/metadata.json");
  for (const std::string& file : cpu_suite::suite_files(subset)) {
    cpu_suite::FileResult r = cpu_suite::run_file(file, masks, 0);
    EXPECT_EQ(r.passed_exact, r.tests) << r.stem;
  }
}

// The exact mode, run from each test's captured queue, leaves the same
// registers and memory; and for these forms (the one-byte instructions on
// registers and flags, AND r/m16,reg, DAA, DAS) it runs the very clocks the
// chip ran: the same T-state, bus status and address, queue operation and
// byte in every clock.
TEST(CpuSuite, ExactModeRunsTheCapturedClocks) {
  cpu_suite::FlagMasks masks(subset + "/metadata.json");
  const std::set<std::string> clock_exact = {"21", "27", "2F", "40", "41", "42", "43", "44", "45", "46", "47", "48",
                                             "49", "4A", "4B", "4C", "4D", "4E", "4F", "90", "91", "92", "93", "94",
                                             "95", "96", "97", "98", "9E", "9F", "F5", "F8", "F9", "FA", "FB", "FC",
                                             "FD"};
  std::set<std::string> seen;
  for (const std::string& file : cpu_suite::suite_files(subset)) {
    cpu_suite::FileResult r = cpu_suite::run_file(file, masks, 5);
    EXPECT_EQ(r.exact_mode_passed, r.tests) << r.stem;
    if (!clock_exact.count(r.stem)) continue;
    seen.insert(r.stem);
    EXPECT_EQ(r.traces_matched, r.tests) << r.stem;
    EXPECT_EQ(r.bus_matched, r.tests) << r.stem;
  }
  EXPECT_EQ(seen, clock_exact);
}

}  // namespace
