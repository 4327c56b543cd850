// Runs the hardware test suite of the 8086 (one instruction a test, the
// registers and memory before and after, captured from a real Intel 8086)
// against our interpreter.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "i8086/cpu.h"

namespace cpu_suite {

// The flags each opcode file leaves undefined, from the suite's metadata.
class FlagMasks {
 public:
  explicit FlagMasks(const std::string& metadata_path);
  // The mask of defined flags for a file named like "F6.7" or "00".
  i8086::word defined(const std::string& file_stem) const;

 private:
  std::map<std::string, i8086::word> masks_;
};

struct FileResult {
  std::string stem;  // "00", "F6.7", ...
  std::size_t tests = 0;
  std::size_t passed_masked = 0;  // undefined flags not compared
  std::size_t passed_exact = 0;   // every flag compared
  std::size_t timed = 0;           // tests whose capture lists its cycles
  std::size_t clocks_matched = 0;  // the clocks the CPU counts equal the cycles the capture lists
  // The CPU's exact mode, run from the captured queue: the tests it passes
  // with the undefined flags masked, those that take as many clocks as the
  // capture lists, begin the same bus cycles in the same order (status and
  // address), and match it clock by clock (T-state, status, address at T1,
  // queue operation and byte).
  std::size_t exact_mode_passed = 0;
  std::size_t cycles_matched = 0;
  std::size_t bus_matched = 0;
  std::size_t traces_matched = 0;
  // Tests that pass in full: both modes with the undefined flags masked,
  // the fast one with every flag, and the exact one clock by clock where
  // the capture lists the cycles.
  std::size_t passed_in_full = 0;
  std::vector<std::string> failures;  // the first few masked failures, each as a report
};

// Runs every test of one gzip-compressed JSON file of the suite.
FileResult run_file(const std::string& path, const FlagMasks& masks, std::size_t reports = 3);

// The 80286 real-mode suite's file (each test its instruction and then a
// HLT, real or injected at the next fetch, whose byte IP is past at the
// end), on the core as a 286: the flags' top four bits masked at the start
// as its README says, the revoked hashes skipped, and the tests that reach
// past the megabyte (the high memory area with A20 on) counted apart, not
// run: the core's memory ends at 1 MB.
struct Result286 {
  std::string stem;
  std::size_t tests = 0, revoked = 0, past_megabyte = 0;
  std::size_t passed_masked = 0, passed_exact = 0;
  // The clocks counted (the 80286 reference's) equal the cycles captured,
  // which include the bus's and the queue's waits.
  std::size_t clocks_matched = 0;
  std::vector<std::string> failures;
};
Result286 run_file_286(const std::string& path, const FlagMasks& masks, const std::set<std::string>& revoked,
                       std::size_t reports = 3);
// The revocation list beside the suite: a hash a line.
std::set<std::string> revoked_hashes(const std::string& path);

// One test's clocks as the exact mode runs them and as the capture lists
// them, each clock in the suite's own JSON form.
struct Trace {
  std::string name;
  std::vector<std::string> ours, captured;
};
std::optional<Trace> trace_of(const std::string& path, const std::string& hash);
// Every test's clocks as the exact mode runs them, one JSON object a line
// ({"hash", "name", "cycles"}), for comparing the whole file at once.
void print_traces(const std::string& path);

// The suite's files in a folder, in name order.
std::vector<std::string> suite_files(const std::string& folder);

}  // namespace cpu_suite
