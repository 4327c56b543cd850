#include "cpu_suite/suite.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

namespace cpu_suite {

using i8086::byte;
using i8086::linear;
using i8086::word;
using json = nlohmann::json;

namespace {

std::string read_gzip(const std::string& path) {
  gzFile f = gzopen(path.c_str(), "rb");
  if (!f) throw std::runtime_error(path + ": cannot be opened");
  std::string text;
  char buf[1 << 16];
  int n;
  while ((n = gzread(f, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
  gzclose(f);
  if (n < 0) throw std::runtime_error(path + ": cannot be read");
  return text;
}

// The file's stem: "F6.7" from ".../F6.7.json.gz".
std::string stem_of(const std::string& path) {
  std::string name = std::filesystem::path(path).filename().string();
  return name.substr(0, name.find(".json"));
}

// Records every address the CPU writes, so that a write the hardware did
// not make shows up.
class SuiteHost final : public i8086::Host {
 public:
  void service(word) override {}
  void written(linear address, word size) override {
    for (word i = 0; i < size; ++i) writes.insert((address + i) % i8086::memory_size);
  }
  std::set<linear> writes;
};

constexpr const char* register_names[] = {"ax", "bx", "cx", "dx", "si", "di", "bp", "sp",
                                          "cs", "ds", "es", "ss", "ip", "flags"};

word* field(i8086::Registers& r, int i) {
  word* fields[] = {&r.ax, &r.bx, &r.cx, &r.dx, &r.si, &r.di, &r.bp, &r.sp, &r.cs, &r.ds, &r.es, &r.ss, &r.ip, &r.flags};
  return fields[i];
}

std::string hex(unsigned v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", digits, v);
  return buf;
}

std::string bytes_text(const json& bytes) {
  std::string s;
  for (const auto& b : bytes) s += (s.empty() ? "" : " ") + hex(b.get<unsigned>(), 2);
  return s;
}

struct Outcome {
  bool masked = true;
  bool exact = true;
  bool timed = false;
  bool clocks = false;
  bool exact_mode = true;  // the exact mode's registers and memory pass masked too
  bool cycles = false;
  bool bus = false;
  bool trace = false;
  std::string first_difference;
};

void differ(Outcome& o, bool masked_too, const std::string& what) {
  o.exact = false;
  if (masked_too) {
    if (o.masked) o.first_difference = what;
    o.masked = false;
  }
}

// The suite's names for the bus's states.
const char* status_name(i8086::BusStatus s) {
  switch (s) {
    case i8086::BusStatus::code: return "CODE";
    case i8086::BusStatus::memory_read: return "MEMR";
    case i8086::BusStatus::memory_write: return "MEMW";
    case i8086::BusStatus::io_read: return "IOR";
    case i8086::BusStatus::io_write: return "IOW";
    case i8086::BusStatus::interrupt_acknowledge: return "INTA";
    case i8086::BusStatus::passive: break;
  }
  return "PASV";
}

const char* t_state_name(i8086::TState t) {
  constexpr const char* names[] = {"Ti", "T1", "T2", "T3", "T4"};
  return names[static_cast<int>(t)];
}

const char* queue_op_name(i8086::QueueOp q) {
  constexpr const char* names[] = {"-", "F", "S", "E"};
  return names[static_cast<int>(q)];
}

// One clock as the suite lists it: pins (ALE at T1), the address latched,
// the segment, the memory and I/O command lines, BHE (0 when active), the
// data, the bus status, the T-state, the queue operation and its byte.
json cycle_json(const i8086::BusCycle& c) {
  using i8086::BusStatus;
  using i8086::TState;
  const bool active = c.t == TState::t2 || c.t == TState::t3;
  const bool memory =
      c.status == BusStatus::code || c.status == BusStatus::memory_read || c.status == BusStatus::memory_write;
  const bool io = is_io(c.status);
  const bool writes = is_write(c.status);
  auto command = [&](bool on) -> std::string {
    if (!on || !active) return "---";
    if (!writes) return "R--";
    return c.t == TState::t2 ? "-A-" : "-AW";
  };
  constexpr const char* segments[] = {"ES", "CS", "SS", "DS"};
  std::string segment = c.t == TState::idle || c.t == TState::t1 || c.segment == i8086::BusSegment::none
                            ? "--"
                            : segments[static_cast<int>(c.segment)];
  return json::array({c.t == TState::t1 ? 1 : 0, c.address, segment, command(memory), command(io), c.high_byte ? 0 : 1,
                      c.data, status_name(c.t == TState::t1 || c.t == TState::t2 ? c.status : BusStatus::passive),
                      t_state_name(c.t), queue_op_name(c.queue), c.queue_byte});
}

// The bus cycles begun, as (status, address) in order.
std::vector<std::pair<std::string, linear>> bus_cycles_of(const json& cycles) {
  std::vector<std::pair<std::string, linear>> out;
  for (const auto& c : cycles)
    if (c[8] == "T1") out.emplace_back(c[7].get<std::string>(), c[1].get<linear>());
  return out;
}

// Clock by clock: the T-state, the address at T1, the status at T1 and T2,
// the queue operation and the byte read.
bool same_clock(const json& ours, const json& theirs) {
  if (ours[8] != theirs[8] || ours[9] != theirs[9]) return false;
  if (ours[9] == "F" || ours[9] == "S") {
    if (ours[10] != theirs[10]) return false;
  }
  if (ours[8] == "T1" || ours[8] == "T2") {
    if (ours[7] != theirs[7]) return false;
  }
  return ours[8] != "T1" || ours[1] == theirs[1];
}

Outcome run_test(const json& t, word defined_flags, std::vector<byte>& memory, bool exact_mode = false,
                 json* our_cycles = nullptr) {
  std::fill(memory.begin(), memory.end(), 0);
  const json& initial = t["initial"];
  const json& final_state = t["final"];
  for (const auto& cell : initial["ram"]) memory[cell[0].get<linear>()] = cell[1].get<byte>();

  i8086::Registers start;
  for (int i = 0; i < 14; ++i) *field(start, i) = initial["regs"][register_names[i]].get<word>();
  i8086::Registers expected = start;
  for (int i = 0; i < 14; ++i)
    if (final_state["regs"].contains(register_names[i])) *field(expected, i) = final_state["regs"][register_names[i]].get<word>();

  i8086::Cpu cpu(memory.data());
  cpu.set_registers(start);
  cpu.watch_writes(true);
  std::vector<i8086::BusCycle> recorded;
  if (exact_mode) {
    std::vector<byte> queue;
    if (initial.contains("queue"))
      for (const auto& b : initial["queue"]) queue.push_back(b.get<byte>());
    cpu.set_exact(true);
    cpu.start_queue(queue.data(), static_cast<unsigned>(queue.size()));
    cpu.bus().record_into(&recorded);
  }
  SuiteHost host;
  // The fast form runs the instruction through run()'s loop, where it runs
  // in programs (its IP in the loop's own register), up to where the 8086
  // ends it; the exact form, and an instruction that ends where it began,
  // through step(). A wrong end runs on into the bytes after it, to the
  // round limit (past any REP's rounds), and fails the test.
  const linear end = i8086::to_linear(expected.cs, expected.ip);
  if (!exact_mode && end != i8086::to_linear(start.cs, start.ip)) {
    cpu.run(host, {200'000, end});
  } else {
    cpu.step(host);
  }
  i8086::Registers got = cpu.registers();

  Outcome o;
  // One file of the suite (A4h) was captured without its cycles.
  o.timed = t.contains("cycles");
  o.clocks = o.timed && cpu.clocks() == t["cycles"].size();
  if (exact_mode) {
    std::uint64_t next = cpu.next_instruction_clock();
    json ours = json::array();
    for (std::uint64_t i = 0; i < next && i < recorded.size(); ++i) ours.push_back(cycle_json(recorded[i]));
    if (o.timed) {
      const json& theirs = t["cycles"];
      o.cycles = ours.size() == theirs.size();
      o.bus = bus_cycles_of(ours) == bus_cycles_of(theirs);
      o.trace = o.cycles;
      for (std::size_t i = 0; o.trace && i < ours.size(); ++i) o.trace = same_clock(ours[i], theirs[i]);
    }
    if (our_cycles) *our_cycles = std::move(ours);
  }
  for (int i = 0; i < 13; ++i) {
    if (*field(got, i) != *field(expected, i))
      differ(o, true, std::string(register_names[i]) + " is " + hex(*field(got, i), 4) + ", the 8086 leaves " +
                          hex(*field(expected, i), 4));
  }
  if (got.flags != expected.flags)
    differ(o, (got.flags & defined_flags) != (expected.flags & defined_flags),
           "flags are " + hex(got.flags, 4) + ", the 8086 leaves " + hex(expected.flags, 4) + " (defined mask " +
               hex(defined_flags, 4) + ")");

  // An exception taken (the suite points vector 0 at 0000:0400) pushes the
  // flags, undefined ones included: that stack word is compared masked.
  std::set<linear> stacked_flags;
  bool exception = initial["ram"].size() > 0 && expected.cs == 0 && expected.ip == 0x400;
  if (exception) {
    linear at = i8086::to_linear(expected.ss, static_cast<word>(expected.sp + 4));
    stacked_flags = {at, (at + 1) % i8086::memory_size};
  }
  std::set<linear> listed;
  for (const auto& cell : final_state["ram"]) {
    linear a = cell[0].get<linear>();
    byte want = cell[1].get<byte>();
    listed.insert(a);
    if (memory[a] == want) continue;
    bool undefined_only = false;
    if (stacked_flags.count(a)) {
      byte mask = static_cast<byte>(a == *stacked_flags.begin() ? defined_flags : defined_flags >> 8);
      undefined_only = (memory[a] & mask) == (want & mask);
    }
    differ(o, !undefined_only, "byte " + hex(a, 5) + " is " + hex(memory[a], 2) + ", the 8086 leaves " + hex(want, 2));
  }
  for (linear a : host.writes) {
    bool in_initial = false;
    for (const auto& cell : initial["ram"]) in_initial = in_initial || cell[0].get<linear>() == a;
    if (!listed.count(a) && !in_initial) differ(o, true, "a write at " + hex(a, 5) + " that the 8086 does not make");
  }
  return o;
}

}  // namespace

FlagMasks::FlagMasks(const std::string& metadata_path) {
  std::ifstream in(metadata_path);
  if (!in) throw std::runtime_error(metadata_path + ": cannot be opened");
  json m = json::parse(in);
  for (const auto& [opcode, entry] : m["opcodes"].items()) {
    if (entry.contains("flags-mask")) masks_[opcode] = entry["flags-mask"].get<word>();
    if (entry.contains("reg"))
      for (const auto& [reg, sub] : entry["reg"].items())
        if (sub.contains("flags-mask")) masks_[opcode + "." + reg] = sub["flags-mask"].get<word>();
  }
}

word FlagMasks::defined(const std::string& file_stem) const {
  auto it = masks_.find(file_stem);
  return it == masks_.end() ? 0xFFFF : it->second;
}

FileResult run_file(const std::string& path, const FlagMasks& masks, std::size_t reports) {
  FileResult result;
  result.stem = stem_of(path);
  word defined = masks.defined(result.stem);
  json tests = json::parse(read_gzip(path));
  std::vector<byte> memory(i8086::memory_size);
  for (const json& t : tests) {
    ++result.tests;
    Outcome o = run_test(t, defined, memory);
    if (o.masked) ++result.passed_masked;
    if (o.exact) ++result.passed_exact;
    if (o.timed) ++result.timed;
    if (o.clocks) ++result.clocks_matched;
    Outcome e = run_test(t, defined, memory, true);
    if (e.masked) ++result.exact_mode_passed;
    if (e.cycles) ++result.cycles_matched;
    if (e.bus) ++result.bus_matched;
    if (e.trace) ++result.traces_matched;
    if (o.masked && o.exact && e.masked && (!o.timed || e.trace)) ++result.passed_in_full;
    if (!e.masked && result.failures.size() < reports) {
      std::string number = t.contains("test_num") ? std::to_string(t["test_num"].get<int>()) : "?";
      result.failures.push_back(result.stem + " test " + number + " in exact mode [" + bytes_text(t["bytes"]) +
                                "]: " + e.first_difference);
    }
    if (!o.masked && result.failures.size() < reports) {
      std::string number = t.contains("test_num") ? std::to_string(t["test_num"].get<int>()) : "?";
      result.failures.push_back(result.stem + " test " + number + " \"" + t["name"].get<std::string>() + "\" [" +
                                bytes_text(t["bytes"]) + "]: " + o.first_difference);
    }
  }
  return result;
}

std::set<std::string> revoked_hashes(const std::string& path) {
  std::set<std::string> hashes;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    line.erase(line.find_last_not_of(" \r\t") + 1);
    if (!line.empty()) hashes.insert(line);
  }
  return hashes;
}

Result286 run_file_286(const std::string& path, const FlagMasks& masks, const std::set<std::string>& revoked,
                       std::size_t reports) {
  Result286 result;
  result.stem = stem_of(path);
  const word defined = masks.defined(result.stem);
  json tests = json::parse(read_gzip(path));
  // The 286's 24 address lines reach past the megabyte: in real mode, 64
  // KiB less 16 bytes more, which the memory holds.
  constexpr linear reach = i8086::memory_size + 0x10000;
  auto address = [](word seg, word off) { return static_cast<linear>(seg) * 16 + off; };
  std::vector<byte> memory(reach);
  for (const json& t : tests) {
    ++result.tests;
    if (revoked.count(t.value("hash", ""))) {
      ++result.revoked;
      continue;
    }
    const json& initial = t["initial"];
    const json& final_state = t["final"];
    bool beyond = false;
    for (const json* ram : {&initial["ram"], &final_state["ram"]})
      for (const auto& cell : *ram) beyond = beyond || cell[0].get<linear>() >= reach;
    if (beyond) {
      ++result.past_megabyte;
      continue;
    }
    std::fill(memory.begin(), memory.end(), 0);
    for (const auto& cell : initial["ram"]) memory[cell[0].get<linear>()] = cell[1].get<byte>();
    i8086::Registers start;
    for (int i = 0; i < 14; ++i) *field(start, i) = initial["regs"][register_names[i]].get<word>();
    start.flags &= 0x0FFF;
    i8086::Registers expected = start;
    for (int i = 0; i < 14; ++i)
      if (final_state["regs"].contains(register_names[i])) *field(expected, i) = final_state["regs"][register_names[i]].get<word>();
    // Before the HLT that ended the capture, unless HLT ("hlt", "lock hlt")
    // is the instruction itself, which ended it.
    const bool halt =
        t["bytes"].size() > 0 && t["bytes"].back() == 0xF4 && t["name"].get<std::string>().ends_with("hlt");
    if (!halt) expected.ip = static_cast<word>(expected.ip - 1);
    i8086::Cpu cpu(memory.data());
    cpu.set_memory_past_megabyte(true);
    cpu.set_processor(i8086::Processor::i80286);
    cpu.set_registers(start);
    cpu.watch_writes(true);
    SuiteHost host;
    const linear end = address(expected.cs, expected.ip);
    if (end != address(start.cs, start.ip)) {
      cpu.run(host, {200'000, end});
    } else {
      cpu.step(host);
    }
    i8086::Registers got = cpu.registers();
    Outcome o;
    for (int i = 0; i < 13; ++i)
      if (*field(got, i) != *field(expected, i))
        differ(o, true, std::string(register_names[i]) + " is " + hex(*field(got, i), 4) + ", the 286 leaves " +
                            hex(*field(expected, i), 4));
    if (got.flags != expected.flags)
      differ(o, (got.flags & defined) != (expected.flags & defined),
             "flags are " + hex(got.flags, 4) + ", the 286 leaves " + hex(expected.flags, 4));
    // An exception's stacked flags (three words below the start's SP) are
    // compared masked, as the 8086's are.
    const linear flags_at = address(expected.ss, static_cast<word>(start.sp - 2));
    for (const auto& cell : final_state["ram"]) {
      linear a = cell[0].get<linear>();
      byte want = cell[1].get<byte>();
      if (memory[a] == want) continue;
      bool undefined_only = false;
      if (expected.sp == static_cast<word>(start.sp - 6) && (a == flags_at || a == flags_at + 1)) {
        byte mask = static_cast<byte>(a == flags_at ? defined : defined >> 8);
        undefined_only = (memory[a] & mask) == (want & mask);
      }
      differ(o, !undefined_only, "byte " + hex(a, 6) + " is " + hex(memory[a], 2) + ", the 286 leaves " + hex(want, 2));
    }
    if (o.masked) ++result.passed_masked;
    if (o.exact) ++result.passed_exact;
    if (t.contains("cycles") && cpu.clocks() == t["cycles"].size()) ++result.clocks_matched;
    if (!o.masked && result.failures.size() < reports)
      result.failures.push_back(result.stem + " test " + std::to_string(t.value("idx", 0)) + " \"" +
                                t["name"].get<std::string>() + "\" [" + bytes_text(t["bytes"]) + "]: " + o.first_difference);
  }
  return result;
}

std::optional<Trace> trace_of(const std::string& path, const std::string& hash) {
  json tests = json::parse(read_gzip(path));
  std::vector<byte> memory(i8086::memory_size);
  for (const json& t : tests) {
    const char* key = t.contains("hash") ? "hash" : "test_hash";
    if (!t.contains(key) || t[key] != hash) continue;
    json ours;
    run_test(t, 0xFFFF, memory, true, &ours);
    Trace trace;
    trace.name = t["name"].get<std::string>();
    for (const auto& c : ours) trace.ours.push_back(c.dump());
    if (t.contains("cycles"))
      for (const auto& c : t["cycles"]) trace.captured.push_back(c.dump());
    return trace;
  }
  return std::nullopt;
}

void print_traces(const std::string& path) {
  json tests = json::parse(read_gzip(path));
  std::vector<byte> memory(i8086::memory_size);
  for (const json& t : tests) {
    const char* key = t.contains("hash") ? "hash" : "test_hash";
    json ours;
    run_test(t, 0xFFFF, memory, true, &ours);
    json line = {{"hash", t.value(key, "")}, {"name", t["name"]}, {"cycles", ours}};
    std::printf("%s\n", line.dump().c_str());
  }
}

std::vector<std::string> suite_files(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    std::string name = e.path().filename().string();
    if (name.size() > 8 && name.ends_with(".json.gz")) files.push_back(e.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace cpu_suite
