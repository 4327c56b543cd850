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

// The 80286 suite's files of the 80186's and 80286's own instructions and
// differences, on the core as a 286 with the 64 KiB past the megabyte:
// every test runs and passes, masked and with every flag.
TEST(CpuSuite, The286FilesPassOnThe286) {
  const std::string subset_286 = CPU_SUITE_286_SUBSET;
  cpu_suite::FlagMasks masks(subset_286 + "/metadata.json");
  std::set<std::string> revoked = cpu_suite::revoked_hashes(subset_286 + "/revocation_list.txt");
  std::vector<std::string> files = cpu_suite::suite_files(subset_286);
  ASSERT_EQ(files.size(), 14u) << "the subset lies in " << subset_286;
  for (const std::string& file : files) {
    cpu_suite::Result286 r = cpu_suite::run_file_286(file, masks, revoked, 5);
    const std::size_t run = r.tests - r.revoked - r.past_megabyte;
    ASSERT_GT(run, 0u) << file;
    EXPECT_EQ(r.past_megabyte, 0u) << r.stem << ": a test out of the 286's reach";
    EXPECT_EQ(r.passed_masked, run) << r.stem << ":\n" << [&] {
      std::string all;
      for (const std::string& f : r.failures) all += "  " + f + "\n";
      return all;
    }();
    EXPECT_EQ(r.passed_exact, run) << r.stem;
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
// registers and memory, and runs every captured test's very clocks: as many
// cycles, the same T-state, bus status and address, queue operation and
// byte in every clock.
TEST(CpuSuite, ExactModeRunsTheCapturedClocks) {
  cpu_suite::FlagMasks masks(subset + "/metadata.json");
  std::size_t timed = 0;
  for (const std::string& file : cpu_suite::suite_files(subset)) {
    cpu_suite::FileResult r = cpu_suite::run_file(file, masks, 5);
    EXPECT_EQ(r.exact_mode_passed, r.tests) << r.stem;
    EXPECT_EQ(r.cycles_matched, r.timed) << r.stem;
    EXPECT_EQ(r.bus_matched, r.timed) << r.stem;
    EXPECT_EQ(r.traces_matched, r.timed) << r.stem;
    timed += r.timed;
  }
  // Only the one file whose capture lists no cycles (MOVSB) goes unchecked.
  EXPECT_GE(timed, 300u * 20u);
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
