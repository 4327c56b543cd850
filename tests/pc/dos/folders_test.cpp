// Drive and folder services: the one drive C:, its space, and folders made,
// removed and made current; names without a leading "\" start from the
// current directory.
#include <gtest/gtest.h>

#include "pc/dos/services.h"
#include "support/bytes.h"
#include "support/dos_result.h"
#include "support/host_tree.h"
#include "support/test_machine.h"

namespace test {
namespace {

constexpr pc::segment seg = 0x3000;
constexpr near_ptr name_at = 0x0100;
constexpr near_ptr buffer_at = 0x0200;

struct Folders {
  explicit Folders(std::uint64_t capacity = pc::default_drive_capacity) : t(std::nullopt, capacity) {
    make_tree(t.drive_root(), {file("TOP.TXT", "top"), folder("SUB"), file("SUB/IN.TXT", "in"), folder("EMPTY")});
  }
  near_ptr name(const std::string& n) {
    t.machine.memory().write_bytes(seg, name_at, bytes(n) + Bytes{0});
    return name_at;
  }
  word mkdir(const std::string& n) { return result_of(pc::dos_make_directory(t.machine, seg, name(n))); }
  word rmdir(const std::string& n) { return result_of(pc::dos_remove_directory(t.machine, seg, name(n))); }
  word chdir(const std::string& n) { return result_of(pc::dos_change_directory(t.machine, seg, name(n))); }
  std::string cwd() {
    pc::DosResult<word> r = pc::dos_current_directory(t.machine, 0, seg, buffer_at);
    if (r.failed()) return "error";
    auto text = t.machine.memory().read_asciz(seg, buffer_at, 64);
    return text ? std::string(text->begin(), text->end()) : "?";
  }
  word create(const std::string& n) { return result_of(pc::dos_create(t.machine, seg, name(n), 0)); }
  word open(const std::string& n) { return result_of(pc::dos_open(t.machine, seg, name(n), 0)); }
  CaptureMachine t;
};

TEST(DosFolders, DriveIsCAndItsSpaceComesFromTheCapacity) {
  Folders big;
  EXPECT_EQ(pc::dos_current_drive(big.t.machine), 2);
  EXPECT_EQ(pc::dos_select_drive(big.t.machine, 0), 5);
  EXPECT_EQ(pc::dos_current_drive(big.t.machine), 2) << "selecting A: leaves C: current";
  std::optional<pc::DiskSpace> d = pc::dos_disk_space(big.t.machine, 0);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->sectors_per_cluster, 64);
  EXPECT_EQ(d->bytes_per_sector, 512);
  EXPECT_EQ(d->total_clusters, 65535);
  EXPECT_EQ(d->free_clusters, 65535);
  EXPECT_FALSE(pc::dos_disk_space(big.t.machine, 1)) << "A: is no drive";

  Folders small(1 << 20);
  d = pc::dos_disk_space(small.t.machine, 3);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->sectors_per_cluster, 1);
  EXPECT_EQ(d->total_clusters, 2048);
  EXPECT_EQ(d->free_clusters, ((1 << 20) - 5) / 512) << "less the 5 bytes of files";
}

TEST(DosFolders, MakeChangeAndRemove) {
  Folders f;
  EXPECT_EQ(f.mkdir("NEW"), 0);
  EXPECT_TRUE(std::filesystem::is_directory(f.t.drive_root() / "NEW"));
  EXPECT_EQ(f.mkdir("new"), 0xE005) << "it exists";
  EXPECT_EQ(f.mkdir("NOWHERE\\X"), 0xE003);
  EXPECT_EQ(f.mkdir("NUL\\X"), 0xE003);

  EXPECT_EQ(f.cwd(), "");
  EXPECT_EQ(f.chdir("sub"), 0);
  EXPECT_EQ(f.cwd(), "SUB");
  EXPECT_EQ(f.create("REL.TXT"), 5) << "a relative name lands in the current directory";
  EXPECT_TRUE(std::filesystem::exists(f.t.drive_root() / "SUB" / "REL.TXT"));
  EXPECT_LT(f.open("..\\TOP.TXT"), 0xE000);
  EXPECT_LT(f.open("\\TOP.TXT"), 0xE000);
  EXPECT_EQ(f.chdir("MISSING"), 0xE003);
  EXPECT_EQ(f.chdir("IN.TXT"), 0xE003) << "a file is no folder";
  EXPECT_EQ(f.cwd(), "SUB");

  EXPECT_EQ(f.rmdir("\\SUB"), 0xE010) << "the current directory";
  EXPECT_EQ(f.chdir("\\"), 0);
  EXPECT_EQ(f.cwd(), "");
  EXPECT_EQ(f.rmdir("SUB"), 0xE005) << "not empty";
  EXPECT_EQ(f.rmdir("EMPTY"), 0);
  EXPECT_FALSE(std::filesystem::exists(f.t.drive_root() / "EMPTY"));
  EXPECT_EQ(f.rmdir("EMPTY"), 0xE003);
  EXPECT_EQ(f.rmdir("TOP.TXT"), 0xE003) << "a file is no folder";
  EXPECT_EQ(pc::dos_current_directory(f.t.machine, 1, seg, buffer_at).error(), pc::DosError::invalid_drive);
}

// A current directory removed behind DOS's back: names in it are not found,
// its name is still given, and changing to the root recovers.
TEST(DosFolders, CurrentDirectoryRemovedOnTheHost) {
  Folders f;
  ASSERT_EQ(f.chdir("EMPTY"), 0);
  std::filesystem::remove(f.t.drive_root() / "EMPTY");
  EXPECT_EQ(f.create("X.TXT"), 0xE003);
  EXPECT_EQ(f.cwd(), "EMPTY");
  EXPECT_EQ(f.chdir("\\"), 0);
  EXPECT_LT(f.create("X.TXT"), 0xE000);
}

// A current directory holds at most 64 characters, its leading "\"
// counted, as MS-DOS 3.30 keeps it: 39h and 3Bh refuse a folder past it
// with path not found, and 47h gives back what 3Bh took.
TEST(DosFolders, CurrentDirectoryOfAtMostSixtyFourCharacters) {
  Folders f;
  // Six components of 8 characters, one of 7, and their separators: 62
  // characters with the leading "\".
  std::string deep;
  for (int i = 0; i < 7; ++i) deep += std::string(i ? "\\" : "") + (i < 6 ? "FOLDER" : "FOLDR") + std::to_string(i) + "X";
  std::string host = deep;
  for (char& c : host)
    if (c == '\\') c = '/';
  std::filesystem::create_directories(f.t.drive_root() / host);
  EXPECT_EQ(f.chdir("\\" + deep), 0);
  EXPECT_EQ(f.cwd(), deep);
  EXPECT_EQ(f.mkdir("A"), 0) << "64 characters with the new one's: kept";
  EXPECT_EQ(f.mkdir("AB"), 0xE003) << "65: refused";
  std::filesystem::create_directories(f.t.drive_root() / host / "LONGER");
  EXPECT_EQ(f.chdir("LONGER"), 0xE003);
  EXPECT_EQ(f.cwd(), deep) << "the current directory stays";
}

// The structures DOS 3.3 programs read: 52h's list of lists with the first
// memory block before it, its parameter block for C:, agreeing with 36h,
// its NUL device, and C:'s current directory; 32h gives the same block.
TEST(DosFolders, ListOfListsAndDriveParameters) {
  Folders f;
  ASSERT_EQ(f.chdir("SUB"), 0);
  pc::Registers r;
  r.ax = 0x5200;
  f.t.machine.interrupt(0x21, r);
  pc::Memory& m = f.t.machine.memory();
  pc::segment es = r.es;
  word bx = r.bx;
  EXPECT_EQ(hex_word(m.read_word(es, static_cast<word>(bx - 2))), "00E0h") << "the first memory block";
  EXPECT_EQ(m.read_word(es, static_cast<word>(bx + 0x10)), 512);
  EXPECT_EQ(m.read_byte(es, static_cast<word>(bx + 0x21)), 5) << "LASTDRIVE=E";
  EXPECT_EQ(show(m.read_bytes(es, static_cast<word>(bx + 0x2C), 8)), "NUL     ");
  word cds = m.read_word(es, static_cast<word>(bx + 0x16));
  EXPECT_EQ(show(m.read_bytes(m.read_word(es, static_cast<word>(bx + 0x18)), static_cast<word>(cds + 2 * 0x51), 7)),
            "C:\\SUB<00>");

  pc::Registers d;
  d.ax = 0x3200;
  d.dx = 0x0003;
  f.t.machine.interrupt(0x21, d);
  EXPECT_EQ(d.al(), 0);
  EXPECT_EQ(d.bx, m.read_word(es, bx)) << "the list's first parameter block";
  std::optional<pc::DiskSpace> space = pc::dos_disk_space(f.t.machine, 3);
  ASSERT_TRUE(space);
  EXPECT_EQ(m.read_byte(d.ds, d.bx), 2) << "C:";
  EXPECT_EQ(m.read_word(d.ds, static_cast<word>(d.bx + 2)), space->bytes_per_sector);
  EXPECT_EQ(m.read_byte(d.ds, static_cast<word>(d.bx + 4)) + 1, space->sectors_per_cluster);
  EXPECT_EQ(m.read_word(d.ds, static_cast<word>(d.bx + 0x0D)), std::min(space->total_clusters + 1, 0xFFFF))
      << "the highest cluster, at most FFFFh";
  EXPECT_EQ(m.read_byte(d.ds, static_cast<word>(d.bx + 0x16)), 0xF8) << "a fixed disk";
  d = {};
  d.ax = 0x3200;
  d.dx = 0x0001;
  f.t.machine.interrupt(0x21, d);
  EXPECT_EQ(d.al(), 0xFF) << "no drive A:";
}

}  // namespace
}  // namespace test
