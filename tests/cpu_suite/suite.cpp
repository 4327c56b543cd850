#include "cpu_suite/suite.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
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
  std::string first_difference;
};

void differ(Outcome& o, bool masked_too, const std::string& what) {
  o.exact = false;
  if (masked_too) {
    if (o.masked) o.first_difference = what;
    o.masked = false;
  }
}

Outcome run_test(const json& t, word defined_flags, std::vector<byte>& memory) {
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
  SuiteHost host;
  cpu.step(host);
  i8086::Registers got = cpu.registers();

  Outcome o;
  // One file of the suite (A4h) was captured without its cycles.
  o.timed = t.contains("cycles");
  o.clocks = o.timed && cpu.clocks() == t["cycles"].size();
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
    if (!o.masked && result.failures.size() < reports) {
      std::string number = t.contains("test_num") ? std::to_string(t["test_num"].get<int>()) : "?";
      result.failures.push_back(result.stem + " test " + number + " \"" + t["name"].get<std::string>() + "\" [" +
                                bytes_text(t["bytes"]) + "]: " + o.first_difference);
    }
  }
  return result;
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
