// Drives on FAT12 and FAT16 images, judged by Debian's own tools: images made
// by mkfs.fat and filled by mcopy read through the DOS services as mtools
// wrote them; images DOS programs wrote are clean to fsck.fat and mcopy
// reads back the bytes DOS wrote.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "dosrun/launch.h"
#include "pc/dos/services.h"
#include "pc/host/fat_image.h"
#include "support/bytes.h"
#include "support/dos_result.h"
#include "support/host_tree.h"
#include "support/process.h"
#include "support/test_machine.h"

namespace test {
namespace {

namespace fs = std::filesystem;
constexpr pc::segment seg = 0x3000;
constexpr near_ptr name_at = 0x0100, buffer_at = 0x1000;

std::string tool(const std::string& name) {
  for (const char* dir : {"/usr/sbin", "/sbin", "/usr/bin", "/bin"})
    if (fs::exists(fs::path(dir) / name)) return (fs::path(dir) / name).string();
  ADD_FAILURE() << name << " is not installed (scripts/setup.sh installs dosfstools and mtools)";
  return name;
}

const std::map<std::string, std::string> mtools_env = {{"MTOOLS_SKIP_CHECK", "1"}};

// What an image is, and where its file system starts for mtools.
struct Image {
  TempDir dir;
  fs::path path = dir.path() / "disk.img";
  std::string at;  // mtools' "@@offset", for a partition

  std::string mtools_image() const { return path.string() + at; }
  void put(const std::string& dos_path, const std::string& content) const {
    fs::path host = dir.path() / "put.bin";
    std::ofstream(host, std::ios::binary) << content;
    ProcessResult r = run_process(tool("mcopy"), {"-o", "-i", mtools_image(), host.string(), "::" + dos_path}, mtools_env);
    ASSERT_EQ(r.exit_status, 0) << text_of(r.err);
  }
  void folder(const std::string& dos_path) const {
    ProcessResult r = run_process(tool("mmd"), {"-i", mtools_image(), "::" + dos_path}, mtools_env);
    ASSERT_EQ(r.exit_status, 0) << text_of(r.err);
  }
  // The file as mcopy reads it; "(none)" when it cannot.
  std::string get(const std::string& dos_path) const {
    ProcessResult r = run_process(tool("mcopy"), {"-n", "-i", mtools_image(), "::" + dos_path, "-"}, mtools_env);
    return r.exit_status == 0 ? text_of(r.out) : "(none)";
  }
  // fsck.fat's verdict without changing anything: "" when clean. A
  // partition is checked as a volume of its own, copied out.
  std::string check() const {
    fs::path volume = path;
    if (!at.empty()) {
      volume = dir.path() / "volume.img";
      Bytes all = file_bytes(path);
      std::size_t offset = std::stoul(at.substr(2));
      std::ofstream(volume, std::ios::binary)
          .write(reinterpret_cast<const char*>(all.data() + offset), static_cast<std::streamsize>(all.size() - offset));
    }
    ProcessResult r = run_process(tool("fsck.fat"), {"-n", volume.string()});
    return r.exit_status == 0 ? "" : text_of(r.out) + text_of(r.err);
  }
  static std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }
};

// A 1.44 MB floppy (FAT12).
void make_floppy(Image& image, const std::string& kilobytes = "1440") {
  ProcessResult r = run_process(tool("mkfs.fat"), {"-C", "-n", "DOSDISK", image.path.string(), kilobytes});
  ASSERT_EQ(r.exit_status, 0) << Image::text_of(r.err);
}

// A 16 MB hard disk: a master boot record whose first partition, from
// sector 2048, holds FAT16.
void make_hard_disk(Image& image) {
  constexpr std::uint32_t first = 2048, sectors = 32768;
  {
    std::vector<char> mbr(512, 0);
    byte* p = reinterpret_cast<byte*>(mbr.data()) + 0x1BE;
    p[4] = 0x06;  // FAT16
    for (int i = 0; i < 4; ++i) p[8 + i] = static_cast<byte>(first >> (8 * i));
    for (int i = 0; i < 4; ++i) p[12 + i] = static_cast<byte>((sectors - first) >> (8 * i));
    mbr[510] = 0x55;
    mbr[511] = static_cast<char>(0xAA);
    std::ofstream out(image.path, std::ios::binary);
    out.write(mbr.data(), 512);
  }
  fs::resize_file(image.path, std::uint64_t{sectors} * 512);
  ProcessResult r = run_process(tool("mkfs.fat"), {"-F", "16", "--offset", std::to_string(first), image.path.string(),
                                                   std::to_string((sectors - first) / 2)});
  ASSERT_EQ(r.exit_status, 0) << Image::text_of(r.err);
  image.at = "@@" + std::to_string(first * 512);
}

void make_disk(Image& image, bool hard_disk) {
  if (hard_disk) {
    make_hard_disk(image);
  } else {
    make_floppy(image);
  }
}

// DOS calls on drive A:, as a program makes them.
struct OnDrive {
  explicit OnDrive(const Image& image, bool read_only = false) {
    auto drive = std::make_unique<pc::ImageDrive>(image.path.string(), read_only);
    fault = drive->fault();
    t.machine.set_drive(pc::drive_index::a, std::move(drive));
  }
  near_ptr name(const std::string& n) {
    t.machine.memory().write_bytes(seg, name_at, bytes(n) + Bytes{0});
    return name_at;
  }
  // The whole file as DOS reads it; "(error N)" when it cannot.
  std::string read(const std::string& n) {
    pc::DosResult<word> h = pc::dos_open(t.machine, seg, name(n), 0);
    if (h.failed()) return "(error " + std::to_string(static_cast<int>(h.error())) + ")";
    std::string out;
    for (;;) {
      pc::DosResult<word> got = pc::dos_read(t.machine, h.value(), seg, buffer_at, 0x4000);
      if (got.failed() || got.value() == 0) break;
      Bytes b = t.machine.memory().read_bytes(seg, buffer_at, got.value());
      out.append(b.begin(), b.end());
    }
    pc::dos_close(t.machine, h.value());
    return out;
  }
  // Creates (or, with append, opens and goes to the end of) the file and
  // writes the text in pieces of at most 16 KB; the bytes written in all.
  std::size_t write(const std::string& n, const std::string& content, bool append = false) {
    pc::DosResult<word> h = append ? pc::dos_open(t.machine, seg, name(n), 2) : pc::dos_create(t.machine, seg, name(n), 0);
    if (h.failed()) return 0;
    if (append) pc::dos_seek(t.machine, h.value(), 0, 2);
    std::size_t done = 0;
    while (done < content.size()) {
      std::size_t n_piece = std::min<std::size_t>(content.size() - done, 0x4000);
      t.machine.memory().write_bytes(seg, buffer_at, bytes(content.substr(done, n_piece)));
      pc::DosResult<word> put = pc::dos_write(t.machine, h.value(), seg, buffer_at, static_cast<word>(n_piece));
      if (put.failed() || put.value() == 0) break;
      done += put.value();
    }
    pc::dos_close(t.machine, h.value());
    return done;
  }
  word call(pc::DosResult<word> r) { return result_of(r); }
  // The names 4Eh/4Fh give for a pattern, folders too.
  std::vector<std::string> find(const std::string& pattern) {
    constexpr near_ptr dta_at = 0x0800;
    pc::dos_set_transfer_area(t.machine, {seg, dta_at});
    std::vector<std::string> out;
    for (pc::DosResult<word> r = pc::dos_find_first(t.machine, seg, name(pattern), 0x10); !r.failed();
         r = pc::dos_find_next(t.machine)) {
      auto found = t.machine.memory().read_asciz(seg, dta_at + 0x1E, 13);
      out.emplace_back(found->begin(), found->end());
    }
    return out;
  }
  CaptureMachine t;
  std::string fault;
};

std::string pattern_text(std::size_t size) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 511) % 26);
  return s;
}

// What mtools wrote, DOS reads: names, folders, sizes across clusters,
// on a floppy and on a hard disk's partition.
TEST(FatImage, ReadsWhatMtoolsWrote) {
  for (bool hard_disk : {false, true}) {
    SCOPED_TRACE(hard_disk ? "FAT16 partition" : "FAT12 floppy");
    Image image;
    make_disk(image, hard_disk);
    const std::string big = pattern_text(70'000);
    image.put("HELLO.TXT", "hello\r\n");
    image.folder("TOOLS");
    image.put("TOOLS/BIG.DAT", big);
    image.put("EMPTY.TXT", "");
    OnDrive a(image);
    ASSERT_EQ(a.fault, "");
    EXPECT_EQ(a.read("A:HELLO.TXT"), "hello\r\n");
    EXPECT_EQ(a.read("a:\\tools\\big.dat") == big, true) << "70,000 bytes over many clusters";
    EXPECT_EQ(a.read("A:EMPTY.TXT"), "");
    EXPECT_EQ(a.read("A:NONE.TXT"), "(error 2)");
    EXPECT_EQ(a.read("A:\\NOWHERE\\X.TXT"), "(error 3)");
    EXPECT_EQ(a.find("A:\\*.*"), (std::vector<std::string>{"HELLO.TXT", "TOOLS", "EMPTY.TXT"})) << "the label is no file";
    EXPECT_EQ(a.find("A:\\TOOLS\\*.*"), (std::vector<std::string>{".", "..", "BIG.DAT"}));
    std::optional<pc::DiskSpace> space = pc::dos_disk_space(a.t.machine, 1);
    ASSERT_TRUE(space);
    EXPECT_EQ(space->bytes_per_sector, 512);
    if (!hard_disk) {
      EXPECT_EQ(space->total_clusters, 2847) << "a 1.44 MB floppy's";
    }
  }
}

// What DOS writes (files made, appended to, emptied, deleted, renamed into
// another folder; folders made and removed), fsck.fat finds clean, and
// mcopy reads back as DOS wrote it.
TEST(FatImage, WhatDosWritesIsCleanAndReadBack) {
  for (bool hard_disk : {false, true}) {
    SCOPED_TRACE(hard_disk ? "FAT16 partition" : "FAT12 floppy");
    Image image;
    make_disk(image, hard_disk);
    image.put("OLD.TXT", "old");
    const std::string big = pattern_text(100'000);
    {
      OnDrive a(image);
      EXPECT_EQ(a.write("A:NEW.TXT", "new file\r\n"), 10u);
      EXPECT_EQ(a.write("A:BIG.DAT", big.substr(0, 40'000)), 40'000u);
      EXPECT_EQ(a.write("A:BIG.DAT", big.substr(40'000), true), 60'000u) << "appended";
      EXPECT_EQ(a.write("A:OLD.TXT", ""), 0u) << "emptied";
      EXPECT_EQ(a.call(pc::dos_make_directory(a.t.machine, seg, a.name("A:\\SUB"))), 0);
      EXPECT_EQ(a.call(pc::dos_make_directory(a.t.machine, seg, a.name("A:\\SUB\\DEEP"))), 0);
      EXPECT_EQ(a.write("A:\\SUB\\DEEP\\IN.TXT", "deep"), 4u);
      // A folder past its first cluster: 40 files in a folder of 16 entries a sector.
      for (int i = 0; i < 40; ++i) EXPECT_EQ(a.write("A:\\SUB\\F" + std::to_string(i) + ".TXT", "x"), 1u);
      EXPECT_EQ(a.write("A:GONE.TXT", "gone"), 4u);
      EXPECT_EQ(a.call(pc::dos_delete(a.t.machine, seg, a.name("A:GONE.TXT"))), 0);
      a.t.machine.memory().write_bytes(seg, 0x0300, bytes("A:\\SUB\\MOVED.TXT") + Bytes{0});
      EXPECT_EQ(a.call(pc::dos_rename(a.t.machine, seg, a.name("A:NEW.TXT"), seg, 0x0300)), 0);
      EXPECT_EQ(a.call(pc::dos_make_directory(a.t.machine, seg, a.name("A:\\EMPTY"))), 0);
      EXPECT_EQ(a.call(pc::dos_remove_directory(a.t.machine, seg, a.name("A:\\EMPTY"))), 0);
      EXPECT_EQ(a.call(pc::dos_remove_directory(a.t.machine, seg, a.name("A:\\SUB"))), 0xE005) << "not empty";
    }
    EXPECT_EQ(image.check(), "");
    EXPECT_EQ(image.get("SUB/MOVED.TXT"), "new file\r\n");
    EXPECT_EQ(image.get("BIG.DAT") == big, true);
    EXPECT_EQ(image.get("OLD.TXT"), "");
    EXPECT_EQ(image.get("SUB/DEEP/IN.TXT"), "deep");
    EXPECT_EQ(image.get("SUB/F39.TXT"), "x");
    EXPECT_EQ(image.get("GONE.TXT"), "(none)");
    EXPECT_EQ(image.get("NEW.TXT"), "(none)");
    EXPECT_EQ(image.get("EMPTY"), "(none)");
  }
}

// A full disk: a write is cut short at the last free cluster (DOS gives
// the count it took) and creates are refused once no cluster or root entry
// is left; the disk stays clean.
TEST(FatImage, AFullDiskStaysClean) {
  Image image;
  make_floppy(image, "160");
  OnDrive a(image);
  std::uint64_t free = a.t.machine.drive(0)->free_space();
  ASSERT_GT(free, 100'000u);
  const std::string too_much = pattern_text(static_cast<std::size_t>(free) + 5000);
  EXPECT_EQ(a.write("A:ALL.DAT", too_much), free) << "as much as there was room for";
  EXPECT_EQ(a.t.machine.drive(0)->free_space(), 0u);
  EXPECT_EQ(a.call(pc::dos_make_directory(a.t.machine, seg, a.name("A:\\SUB"))), 0xE005);
  EXPECT_EQ(a.write("A:MORE.TXT", "more"), 0u);
  EXPECT_EQ(image.check(), "");
  EXPECT_EQ(image.get("ALL.DAT") == too_much.substr(0, static_cast<std::size_t>(free)), true);
}

// A read-only image: reads as any, every change refused, the image's
// bytes as they were. An image that holds no FAT file system says so.
TEST(FatImage, ReadOnlyAndUnusableImages) {
  Image image;
  make_floppy(image);
  image.put("R.TXT", "r");
  Bytes before = file_bytes(image.path);
  {
    OnDrive a(image, true);
    EXPECT_EQ(a.read("A:R.TXT"), "r");
    EXPECT_EQ(a.write("A:NEW.TXT", "x"), 0u);
    EXPECT_EQ(a.call(pc::dos_delete(a.t.machine, seg, a.name("A:R.TXT"))), 0xE005);
    EXPECT_EQ(a.call(pc::dos_open(a.t.machine, seg, a.name("A:R.TXT"), 2)), 0xE005);
    EXPECT_EQ(a.call(pc::dos_make_directory(a.t.machine, seg, a.name("A:\\D"))), 0xE005);
    EXPECT_EQ(a.call(pc::dos_set_attributes(a.t.machine, seg, a.name("A:R.TXT"), 1)), 0xE005);
  }
  EXPECT_EQ(file_bytes(image.path), before);

  Image zeros;
  std::ofstream(zeros.path, std::ios::binary).close();
  fs::resize_file(zeros.path, 1440 * 1024);
  EXPECT_EQ(pc::ImageDrive(zeros.path.string()).fault(), "not a FAT12 or FAT16 file system");
  EXPECT_EQ(file_bytes(zeros.path), Bytes(1440 * 1024, 0)) << "and is left alone";
}

// DOS programs on an image: FILES.COM makes, reads back and deletes files
// on an image that is drive C:, and COMMAND.COM types one from A:; mcopy
// and fsck.fat see what they did.
TEST(FatImage, DosProgramsOnImages) {
  Image c_image;
  make_floppy(c_image);
  c_image.put("OLD.TXT", "old");
  {
    CaptureMachine t;
    t.machine.set_drive(pc::drive_index::c, std::make_unique<pc::ImageDrive>(c_image.path.string()));
    dosrun::Launch l = dosrun::launch(t.machine, std::string(DOS_FIXTURE_DIR) + "/FILES.COM", {}, {10'000'000});
    ASSERT_EQ(l.error, "");
    EXPECT_EQ(l.status, 0);
    EXPECT_EQ(show(t.console->bytes()), "diskhello");
  }
  EXPECT_EQ(c_image.get("NOTES.TXT"), "hello, disk!");
  EXPECT_EQ(c_image.get("OLD.TXT"), "(none)");
  EXPECT_EQ(c_image.check(), "");

  Image a_image;
  make_floppy(a_image);
  a_image.put("HELLO.TXT", "hello from mtools\r\n");
  OnDrive a(a_image, true);
  const std::vector<std::string> line = {"/C", "TYPE A:HELLO.TXT"};
  dosrun::Launch l = dosrun::launch(a.t.machine, "COMMAND.COM", line, {10'000'000});
  ASSERT_EQ(l.error, "");
  EXPECT_EQ(show(a.t.console->bytes()), show(bytes("hello from mtools\r\n")));
}

// A program that reads sectors itself: INT 13h by cylinder, head and
// sector, INT 25h and 26h by logical sector (leaving the caller's flags on
// the stack), the BIOS's geometry and its error past the last sector; a
// read-only image refuses INT 26h and keeps its bytes.
TEST(FatImage, SectorsThroughTheBiosAndDos) {
  for (bool read_only : {false, true}) {
    SCOPED_TRACE(read_only ? "read-only" : "writable");
    Image image;
    make_floppy(image);
    image.put("R.TXT", "r");
    Bytes before = file_bytes(image.path);
    OnDrive a(image, read_only);
    fs::copy_file(std::string(DOS_FIXTURE_DIR) + "/SECTORS.COM", a.t.drive_root() / "SECTORS.COM");
    dosrun::Launch l = dosrun::launch(a.t.machine, (a.t.drive_root() / "SECTORS.COM").string(), {}, {10'000'000});
    ASSERT_EQ(l.error, "");
    EXPECT_EQ(l.status, read_only ? 7 : 0) << "7: INT 26h refused";
    if (!read_only) {
      Bytes boot(before.begin(), before.begin() + 512);
      EXPECT_EQ(file_bytes(a.t.drive_root() / "BIOS.BIN"), boot);
      EXPECT_EQ(file_bytes(a.t.drive_root() / "DOS.BIN"), boot);
      // 80 cylinders, 2 heads, 18 sectors, one diskette unit, a 1.44 MB drive.
      EXPECT_EQ(show(file_bytes(a.t.drive_root() / "GEOMETRY.BIN")), show(Bytes{0x12, 0x4F, 0x01, 0x01, 0x04}));
    }
    EXPECT_EQ(file_bytes(image.path), before) << "sector 1 written back as it was";
    EXPECT_EQ(image.check(), "");
  }
}

}  // namespace
}  // namespace test
