// The interpreter against the kept subset of the hardware suite: every test
// of every opcode file passes, with the flags the 8086 leaves undefined
// masked as the suite's metadata masks them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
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
// registers and memory; and for these opcode files of the kept subset (the
// accumulator's immediate forms, the one-byte instructions, PUSH and POP,
// the jumps, calls, returns and interrupts, MOV of an immediate or to and
// from an address, IN and OUT, CMPS and SCAS, AAM and AAD, ...) it runs
// every test's very clocks: the same T-state, bus status and address,
// queue operation and byte in every clock.
TEST(CpuSuite, ExactModeRunsTheCapturedClocks) {
  cpu_suite::FlagMasks masks(subset + "/metadata.json");
  const std::set<std::string> clock_exact = {
      "04", "05", "06", "07", "0C", "0D", "0E", "14", "15", "16", "17", "1C", "1D", "1E", "1F", "23", "24", "25",
      "27", "2C", "2D", "2F", "34", "35", "37", "3C", "3D", "3F", "40", "41", "42", "43", "44", "45", "46", "47",
      "48", "49", "4A", "4B", "4C", "4D", "4E", "4F", "50", "51", "52", "53", "54", "55", "56", "57", "58", "59",
      "5A", "5B", "5C", "5D", "5E", "5F", "60", "61", "62", "63", "64", "65", "66", "67", "68", "69", "6A", "6B",
      "6C", "6D", "6E", "6F", "70", "71", "72", "73", "74", "75", "76", "77", "78", "79", "7A", "7B", "7C", "7D",
      "7E", "7F", "81.0", "90", "91", "92", "93", "94", "95", "96", "97", "98", "99", "9A", "9C", "9D", "9E", "9F",
      "A0", "A1", "A2", "A3", "A6", "A7", "A8", "A9", "AE", "AF", "B0", "B1", "B2", "B3", "B4", "B5", "B6", "B7",
      "B8", "B9", "BA", "BB", "BC", "BD", "BE", "BF", "C0", "C1", "C2", "C3", "C8", "C9", "CA", "CB", "CC", "CD",
      "CE", "CF", "D0.0", "D1.1", "D4", "D5", "D6", "D7", "E2", "E4", "E5", "E6", "E7", "E8", "E9", "EA", "EB", "EC",
      "ED", "EE", "EF", "F5", "F7.2", "F8", "F9", "FA", "FB", "FC", "FD"};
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

// cpu_suite --trace: one test's clocks as the exact mode runs them, each in
// the suite's own form (pins, address, segment, memory and I/O lines, BHE,
// data, bus status, T-state, queue operation, queue byte), beside the
// captured ones; for a CALL that runs as captured, the same bus cycles clock
// by clock, the push's address and data included.
TEST(CpuSuite, TraceListsTheClocksInTheSuitesForm) {
  std::optional<cpu_suite::Trace> trace =
      cpu_suite::trace_of(subset + "/E8.json.gz", "9ac0acf70de62458b2a19df628af1cf086745e155fa5b21245005107aa2bfcd3");
  ASSERT_TRUE(trace.has_value());
  EXPECT_EQ(trace->name, "call F478h");
  ASSERT_EQ(trace->ours.size(), trace->captured.size());
  ASSERT_EQ(trace->ours.size(), 19u);
  for (std::size_t i = 0; i < trace->ours.size(); ++i) {
    SCOPED_TRACE("clock " + std::to_string(i));
    nlohmann::json ours = nlohmann::json::parse(trace->ours[i]);
    nlohmann::json theirs = nlohmann::json::parse(trace->captured[i]);
    ASSERT_EQ(ours.size(), 11u);
    for (int column : {0, 2, 3, 4, 7, 8, 9}) EXPECT_EQ(ours[column], theirs[column]) << "column " << column;
    if (ours[8] == "T1") {
      EXPECT_EQ(ours[1], theirs[1]) << "the address";
    }
    if (theirs[3] == "-AW") {
      EXPECT_EQ(ours[6], theirs[6]) << "the data written";
    }
  }
  EXPECT_FALSE(cpu_suite::trace_of(subset + "/E8.json.gz", "no such test").has_value());
}

}  // namespace
