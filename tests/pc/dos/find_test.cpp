// Finding files (4Eh, 4Fh) through the transfer area (1Ah, 2Fh): wildcards
// and attributes as MS-DOS matches them, over the 8.3 names the drive shows.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "pc/dos/services.h"
#include "support/bytes.h"
#include "support/host_tree.h"
#include "support/test_machine.h"
#include "support/watchdog.h"

namespace test {
namespace {

constexpr pc::segment seg = 0x3000;
constexpr near_ptr pattern_at = 0x0100;
constexpr near_ptr area_at = 0x0400;

// Every name one search finds, in order, or the error that ends it first.
struct Found {
  std::vector<std::string> names;
  word error = 0;  // of 4Eh, when it fails
};

Found find_all(CaptureMachine& t, const std::string& pattern, word attributes) {
  pc::Memory& mem = t.machine.memory();
  mem.write_bytes(seg, pattern_at, bytes(pattern) + Bytes{0});
  pc::dos_set_transfer_area(t.machine, {seg, area_at});
  Found f;
  pc::DosResult<word> r = pc::dos_find_first(t.machine, seg, pattern_at, attributes);
  if (r.failed() && r.error() != pc::DosError::no_more_files) {
    f.error = static_cast<word>(r.error());
    return f;
  }
  while (!r.failed()) {
    std::optional<std::vector<byte>> name = mem.read_asciz(seg, area_at + 0x1E, 12);
    f.names.push_back(name ? std::string(name->begin(), name->end()) : "?");
    r = pc::dos_find_next(t.machine);
  }
  EXPECT_EQ(r.error(), pc::DosError::no_more_files);
  return f;
}

TEST(DosFind, WildcardsAndAttributesAsMsDosMatchesThem) {
  const std::vector<HostEntry> tree = {
      file("README.MD", "read me"), file("a.txt", "lower case on the host"), file("B.TXT", "b"),
      file("LongFileName.txt", "no 8.3 name"), folder("SUB"), file("SUB/X.TXT", "x"), folder("EMPTY"),
  };
  struct Row {
    std::string pattern;
    word attributes;
    Found found;
  };
  const std::vector<Row> rows = {
      // The root holds C:\COMMAND.COM, as DOS keeps it.
      // A long host name is seen by its short name.
      {"*.*", 0x00, {{"A.TXT", "B.TXT", "COMMAND.COM", "LONGFI~1.TXT", "README.MD"}}},
      {"*.*", 0x10, {{"A.TXT", "B.TXT", "COMMAND.COM", "EMPTY", "LONGFI~1.TXT", "README.MD", "SUB"}}},
      {"*.*", 0x01, {{"A.TXT", "B.TXT", "COMMAND.COM", "LONGFI~1.TXT", "README.MD"}}},
      {"*.COM", 0x00, {{"COMMAND.COM"}}},
      {"*.TXT", 0x00, {{"A.TXT", "B.TXT", "LONGFI~1.TXT"}}},
      {"?.txt", 0x00, {{"A.TXT", "B.TXT"}}},
      {"READ*", 0x00, {{}}},  // no extension: only names without one
      {"READ*.*", 0x00, {{"README.MD"}}},
      {"R?A*.M?", 0x00, {{"README.MD"}}},
      {"a.txt", 0x00, {{"A.TXT"}}},
      {"SUB\\*.*", 0x10, {{".", "..", "X.TXT"}}},
      {"c:\\sub\\*.TXT", 0x00, {{"X.TXT"}}},
      {"EMPTY\\*.*", 0x00, {{}}},
      {"EMPTY\\*.*", 0x10, {{".", ".."}}},
      {"NOWHERE\\*.*", 0x10, {{}, 3}},
      {"D:\\*.*", 0x00, {{}, 3}},
      {"*.*", 0x08, {{}}},  // the volume label alone: the drive has none
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.pattern + " attributes " + hex_word(row.attributes));
    CaptureMachine t;
    make_tree(t.drive_root(), tree);
    Found f = find_all(t, row.pattern, row.attributes);
    EXPECT_EQ(f.names, row.found.names);
    EXPECT_EQ(f.error, row.found.error);
  }
}

// A found entry fills the transfer area: attribute, DOS time and date from
// the host's modification time, size, name; the area 2Fh gives is 1Ah's.
TEST(DosFind, FoundEntryFillsTheTransferArea) {
  CaptureMachine t;
  make_tree(t.drive_root(), {read_only_file("DATA.BIN", "twelve bytes")});
  std::tm when{};
  when.tm_year = 2024 - 1900, when.tm_mon = 2, when.tm_mday = 15, when.tm_hour = 13, when.tm_min = 45;
  when.tm_sec = 30, when.tm_isdst = -1;
  std::time_t stamp = std::mktime(&when);
  timespec times[2] = {{stamp, 0}, {stamp, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (t.drive_root() / "DATA.BIN").c_str(), times, 0), 0);
  Found f = find_all(t, "*.BIN", 0);
  ASSERT_EQ(f.names, std::vector<std::string>{"DATA.BIN"});
  pc::Memory& mem = t.machine.memory();
  EXPECT_EQ(mem.read_byte(seg, area_at + 0x15), 0x21) << "read-only, and to be backed up";
  EXPECT_EQ(hex_word(mem.read_word(seg, area_at + 0x16)), hex_word(13 << 11 | 45 << 5 | 15));
  EXPECT_EQ(hex_word(mem.read_word(seg, area_at + 0x18)), hex_word((2024 - 1980) << 9 | 3 << 5 | 15));
  EXPECT_EQ(mem.read_word(seg, area_at + 0x1A), 12);
  EXPECT_EQ(mem.read_word(seg, area_at + 0x1C), 0);
  EXPECT_EQ(pc::dos_transfer_area(t.machine), (pc::FarPointer{seg, area_at}));
}

// A folder of 8,000 files lists through 4Eh and 4Fh in time linear in its
// entries: each search's listing is taken once.
TEST(DosFind, ALargeFolderListsInLinearTime) {
  int listed = within(std::chrono::seconds(20), [] {
    CaptureMachine t;
    std::vector<HostEntry> tree;
    for (int i = 0; i < 8000; ++i) tree.push_back(file("F" + std::to_string(i) + ".TXT", ""));
    make_tree(t.drive_root(), tree);
    t.machine.memory().write_bytes(seg, pattern_at, bytes("*.*") + Bytes{0});
    pc::dos_set_transfer_area(t.machine, {seg, area_at});
    int n = 0;
    for (pc::DosResult<word> r = pc::dos_find_first(t.machine, seg, pattern_at, 0); !r.failed();
         r = pc::dos_find_next(t.machine))
      ++n;
    return n == 8000 + 1 ? 0 : 1;  // and C:\COMMAND.COM
  });
  EXPECT_EQ(listed, 0);
}

// A host folder of more entries than a FAT folder holds: DOS sees the
// first 65,534 and "." and "..", as many as a FAT folder has, and a search
// through them ends.
TEST(DosFind, AFolderPastWhatFatHoldsShowsWhatFatWould) {
  int listed = within(std::chrono::seconds(60), [] {
    CaptureMachine t;
    std::filesystem::create_directory(t.drive_root() / "BIG");
    for (int i = 0; i < 66'000; ++i) std::ofstream(t.drive_root() / "BIG" / ("F" + std::to_string(i) + ".TXT"));
    t.machine.memory().write_bytes(seg, pattern_at, bytes("BIG\\*.*") + Bytes{0});
    pc::dos_set_transfer_area(t.machine, {seg, area_at});
    long n = 0;
    for (pc::DosResult<word> r = pc::dos_find_first(t.machine, seg, pattern_at, 0x10); !r.failed() && n < 70'000;
         r = pc::dos_find_next(t.machine))
      ++n;
    return n == 65'536 ? 0 : 1;
  });
  EXPECT_EQ(listed, 0);
}

// A file still open for writing shows the size its directory entry holds:
// as at its creation until a commit (68h), then as committed, and its
// whole size once closed.
TEST(DosFind, AnOpenFileShowsItsSizeAsOfTheLastCommit) {
  CaptureMachine t;
  pc::Memory& mem = t.machine.memory();
  mem.write_bytes(seg, pattern_at, bytes("GROW.TXT") + Bytes{0});
  pc::DosResult<word> h = pc::dos_create(t.machine, seg, pattern_at, 0);
  ASSERT_FALSE(h.failed());
  auto listed_size = [&] {
    Found f = find_all(t, "GROW.TXT", 0);
    return f.names.size() == 1 ? mem.read_word(seg, area_at + 0x1A) : -1;
  };
  mem.write_bytes(seg, 0x0800, Bytes(10, 'g'));
  pc::dos_write(t.machine, h.value(), seg, 0x0800, 10);
  EXPECT_EQ(listed_size(), 0) << "written, not yet committed";
  ASSERT_FALSE(pc::dos_commit(t.machine, h.value()).failed());
  EXPECT_EQ(listed_size(), 10);
  pc::dos_write(t.machine, h.value(), seg, 0x0800, 5);
  EXPECT_EQ(listed_size(), 10);
  pc::dos_close(t.machine, h.value());
  EXPECT_EQ(listed_size(), 15);
}

}  // namespace
}  // namespace test
