// The file control block services: 29h parsing names into FCBs, and files
// opened, created, read and written by records through FCBs, as MS-DOS
// 3.30 documents them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pc/dos/command_com.h"
#include "pc/dos/services.h"
#include "support/bytes.h"
#include "support/host_tree.h"
#include "support/test_machine.h"

namespace test {
namespace {

constexpr pc::segment seg = 0x3000;
constexpr near_ptr text_at = 0x0100, fcb_at = 0x0200, dta_at = 0x0400;

std::string fcb_name(CaptureMachine& t) {
  Bytes b = t.machine.memory().read_bytes(seg, fcb_at + 1, 11);
  return std::string(b.begin(), b.end());
}

// 29h: the drive, the blank-padded name and extension, wildcards, and where
// the text was left.
TEST(Fcb, ParseNamesIntoFcbs) {
  struct Row {
    std::string text;
    byte flags;
    byte answer, drive;
    std::string name;
    word consumed;
  };
  const std::vector<Row> rows = {
      {"C:FILE.TXT", 0x00, 0x00, 3, "FILE    TXT", 10},
      {"file.txt rest", 0x00, 0x00, 0, "FILE    TXT", 8},
      {"*.COM", 0x00, 0x01, 0, "????????COM", 5},
      {"A?.*", 0x00, 0x01, 0, "A?      ???", 4},
      {"A:X", 0x00, 0x00, 1, "X          ", 3},
      {"G:X", 0x00, 0xFF, 7, "X          ", 3},  // a drive there is not
      {"toolongname.extension", 0x00, 0x00, 0, "TOOLONGNEXT", 21},
      {" ;name.ext", 0x01, 0x00, 0, "NAME    EXT", 10},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    CaptureMachine t;
    t.machine.memory().write_bytes(seg, text_at, bytes(row.text) + Bytes{0});
    pc::ParsedName p = pc::dos_parse_name(t.machine, {seg, text_at}, {seg, fcb_at}, row.flags);
    EXPECT_EQ(p.answer, row.answer);
    EXPECT_EQ(t.machine.memory().read_byte(seg, fcb_at), row.drive);
    EXPECT_EQ(fcb_name(t), row.name);
    EXPECT_EQ(p.end.offset - text_at, row.consumed);
  }
}

struct FcbFiles {
  FcbFiles() {
    make_tree(t.drive_root(), {file("PART.DAT", std::string(200, 'p'))});
    pc::dos_set_transfer_area(t.machine, {seg, dta_at});
  }
  pc::FarPointer fcb(const std::string& name) {
    t.machine.memory().fill(seg, fcb_at, 0x25, 0);
    t.machine.memory().write_bytes(seg, text_at, bytes(name) + Bytes{0});
    pc::dos_parse_name(t.machine, {seg, text_at}, {seg, fcb_at}, 0);
    return {seg, fcb_at};
  }
  word field(word at) { return t.machine.memory().read_word(seg, static_cast<word>(fcb_at + at)); }
  void set_random(word record) { t.machine.memory().write_word(seg, fcb_at + 0x21, record); }
  CaptureMachine t;
};

// Records written by 15h come back through 14h, 21h and 27h; 23h counts
// them, 28h with none cuts the file; a missing file or drive fails.
TEST(Fcb, RecordsThroughFcbs) {
  FcbFiles f;
  pc::Memory& m = f.t.machine.memory();
  pc::FarPointer fcb = f.fcb("NEW.DAT");
  ASSERT_EQ(pc::dos_fcb_create(f.t.machine, fcb), 0x00);
  EXPECT_EQ(f.field(0x0E), 128) << "record size";
  for (byte r : {'a', 'b'}) {
    m.fill(seg, dta_at, 128, r);
    EXPECT_EQ(pc::dos_fcb_sequential(f.t.machine, fcb, true), 0x00);
  }
  EXPECT_EQ(f.field(0x10), 256) << "file size";
  EXPECT_EQ(pc::dos_fcb_close(f.t.machine, fcb), 0x00);
  EXPECT_EQ(file_bytes(f.t.drive_root() / "NEW.DAT"), repeat('a', 128) + repeat('b', 128));

  fcb = f.fcb("NEW.DAT");
  ASSERT_EQ(pc::dos_fcb_open(f.t.machine, fcb), 0x00);
  EXPECT_EQ(f.field(0x10), 256);
  EXPECT_EQ(pc::dos_fcb_sequential(f.t.machine, fcb, false), 0x00);
  EXPECT_EQ(m.read_byte(seg, dta_at + 127), 'a');
  EXPECT_EQ(pc::dos_fcb_sequential(f.t.machine, fcb, false), 0x00);
  EXPECT_EQ(m.read_byte(seg, dta_at), 'b');
  EXPECT_EQ(pc::dos_fcb_sequential(f.t.machine, fcb, false), 0x01) << "the end of the file";
  f.set_random(0);
  EXPECT_EQ(pc::dos_fcb_random(f.t.machine, fcb, false), 0x00);
  EXPECT_EQ(m.read_byte(seg, dta_at), 'a');
  word count = 5;
  f.set_random(0);
  EXPECT_EQ(pc::dos_fcb_block(f.t.machine, fcb, count, false), 0x01) << "fewer records than asked";
  EXPECT_EQ(count, 2);
  EXPECT_EQ(f.field(0x21), 2) << "the random record past those read";
  f.set_random(1);
  count = 0;
  EXPECT_EQ(pc::dos_fcb_block(f.t.machine, fcb, count, true), 0x00);
  EXPECT_EQ(pc::dos_fcb_close(f.t.machine, fcb), 0x00);
  EXPECT_EQ(file_bytes(f.t.drive_root() / "NEW.DAT").size(), 128u) << "28h with no records ends the file there";

  fcb = f.fcb("PART.DAT");
  EXPECT_EQ(pc::dos_fcb_file_size(f.t.machine, fcb), 0x00);
  EXPECT_EQ(f.field(0x21), 2) << "200 bytes: two records of 128";
  ASSERT_EQ(pc::dos_fcb_open(f.t.machine, fcb), 0x00);
  f.set_random(1);
  EXPECT_EQ(pc::dos_fcb_random(f.t.machine, fcb, false), 0x03) << "a record cut short";
  EXPECT_EQ(m.read_byte(seg, dta_at + 71), 'p');
  EXPECT_EQ(m.read_byte(seg, dta_at + 72), 0x00) << "the rest zeros";
  EXPECT_EQ(f.field(0x0C) * 128 + m.read_byte(seg, fcb_at + 0x20), 1) << "the current record follows";
  pc::dos_fcb_set_random_record(f.t.machine, fcb);
  EXPECT_EQ(f.field(0x21), 1);

  EXPECT_EQ(pc::dos_fcb_open(f.t.machine, f.fcb("MISSING.DAT")), 0xFF);
  EXPECT_EQ(pc::dos_extended_error(f.t.machine).code, 2) << "59h tells why";
  EXPECT_EQ(pc::dos_fcb_open(f.t.machine, f.fcb("G:PART.DAT")), 0xFF) << "no drive G:";
}

// 11h and 12h find by an FCB's pattern, 13h deletes and 17h renames the
// files that match, "?" in the new name keeping the old character.
TEST(Fcb, FindDeleteAndRename) {
  FcbFiles f;
  make_tree(f.t.drive_root(), {file("A.DAT", "a"), file("B.DAT", "b"), file("C.TXT", "c"), folder("SUB.DAT")});
  pc::Memory& m = f.t.machine.memory();
  pc::FarPointer fcb = f.fcb("*.DAT");
  std::vector<std::string> found;
  for (byte r = pc::dos_fcb_find(f.t.machine, fcb, true); r == 0x00; r = pc::dos_fcb_find(f.t.machine, fcb, false)) {
    Bytes entry = m.read_bytes(seg, dta_at, 12);
    EXPECT_EQ(entry[0], 3) << "drive C:";
    found.emplace_back(entry.begin() + 1, entry.end());
  }
  EXPECT_EQ(found, (std::vector<std::string>{"A       DAT", "B       DAT", "PART    DAT"})) << "no folder for a normal FCB";
  EXPECT_EQ(pc::dos_extended_error(f.t.machine).code, 0x12) << "no more files";

  EXPECT_EQ(pc::dos_fcb_delete(f.t.machine, f.fcb("?.DAT")), 0x00);
  EXPECT_FALSE(std::filesystem::exists(f.t.drive_root() / "A.DAT"));
  EXPECT_FALSE(std::filesystem::exists(f.t.drive_root() / "B.DAT"));
  EXPECT_TRUE(std::filesystem::exists(f.t.drive_root() / "PART.DAT"));
  EXPECT_EQ(pc::dos_fcb_delete(f.t.machine, f.fcb("?.DAT")), 0xFF) << "nothing left to delete";

  fcb = f.fcb("C.TXT");
  m.write_bytes(seg, fcb_at + 0x11, bytes("D       ???"));
  EXPECT_EQ(pc::dos_fcb_rename(f.t.machine, fcb), 0x00);
  EXPECT_EQ(file_bytes(f.t.drive_root() / "D.TXT"), bytes("c"));
}

// An FCB's name holds no path: one with a path's characters or a blank
// inside is refused by open, create and as rename's new name, and no host
// file is made or moved.
TEST(Fcb, NamesWithPathCharactersAreRefused) {
  struct Row {
    std::string name;
    std::string form;  // the 11 characters written into the FCB
    char service;      // o: open, c: create, r: rename PART.DAT to the form
  };
  const std::vector<Row> rows = {
      {"open of SUB\\X", "SUB\\X      ", 'o'},
      {"create of SUB\\X", "SUB\\X      ", 'c'},
      {"create of ..\\X", "..\\X       ", 'c'},
      {"create of a name with a blank inside", "A B     TXT", 'c'},
      {"create with a slash", "A/B     TXT", 'c'},
      {"rename to ..\\OUT.TXT", "..\\OUT  TXT", 'r'},
      {"rename to a name with a colon", "C:OUT   TXT", 'r'},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    FcbFiles f;
    make_tree(f.t.drive_root(), {folder("SUB")});
    pc::Memory& m = f.t.machine.memory();
    pc::FarPointer fcb = r.service == 'r' ? f.fcb("PART.DAT") : f.fcb("X");
    m.write_bytes(seg, static_cast<word>(fcb_at + (r.service == 'r' ? 0x11 : 0x01)), bytes(r.form));
    byte answer = r.service == 'o'   ? pc::dos_fcb_open(f.t.machine, fcb)
                  : r.service == 'c' ? pc::dos_fcb_create(f.t.machine, fcb)
                                     : pc::dos_fcb_rename(f.t.machine, fcb);
    EXPECT_EQ(answer, 0xFF);
    EXPECT_EQ(show_tree(read_tree(f.t.drive_root())), show_tree({file("PART.DAT", std::string(200, 'p')), folder("SUB")}));
  }
}

// C:\COMMAND.COM through FCBs as through handles: found in the root,
// opened and read, never deleted.
TEST(Fcb, CommandComAsDosHoldsIt) {
  FcbFiles f;
  pc::Memory& m = f.t.machine.memory();
  EXPECT_EQ(pc::dos_fcb_find(f.t.machine, f.fcb("*.COM"), true), 0x00);
  EXPECT_EQ(show(m.read_bytes(seg, dta_at + 1, 11)), "COMMAND COM");
  pc::FarPointer fcb = f.fcb("COMMAND.COM");
  ASSERT_EQ(pc::dos_fcb_open(f.t.machine, fcb), 0x00);
  EXPECT_EQ(f.field(0x10), pc::command_com_image().size()) << "its size";
  EXPECT_EQ(pc::dos_fcb_sequential(f.t.machine, fcb, false), 0x03) << "a part record: the end";
  EXPECT_EQ(hex(m.read_bytes(seg, dta_at, 16)), hex(pc::command_com_image()));
  EXPECT_EQ(pc::dos_fcb_close(f.t.machine, fcb), 0x00);
  EXPECT_EQ(pc::dos_fcb_delete(f.t.machine, f.fcb("COMMAND.COM")), 0xFF);
}

// An extended FCB: FFh, five reserved bytes, an attribute, then the FCB.
TEST(Fcb, ExtendedFcb) {
  FcbFiles f;
  pc::Memory& m = f.t.machine.memory();
  m.fill(seg, fcb_at, 0x2C, 0);
  m.write_byte(seg, fcb_at, 0xFF);
  m.write_bytes(seg, text_at, bytes("PART.DAT") + Bytes{0});
  pc::dos_parse_name(f.t.machine, {seg, text_at}, {seg, fcb_at + 7}, 0);
  ASSERT_EQ(pc::dos_fcb_open(f.t.machine, {seg, fcb_at}), 0x00);
  EXPECT_EQ(m.read_word(seg, fcb_at + 7 + 0x10), 200);
  EXPECT_EQ(pc::dos_fcb_close(f.t.machine, {seg, fcb_at}), 0x00);
}

}  // namespace
}  // namespace test
