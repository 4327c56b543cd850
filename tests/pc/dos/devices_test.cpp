// DOS's device names, and the character services' writes through handle 1:
// what a program that opens CON, PRN or NUL, or puts a file in place of its
// standard output, gets under MS-DOS; and transfers that cross a segment's end.
#include <gtest/gtest.h>

#include "pc/dos/services.h"
#include "support/bytes.h"
#include "support/host_tree.h"
#include "support/test_machine.h"

namespace test {
namespace {

constexpr pc::segment seg = 0x3000;
constexpr near_ptr name_at = 0x0100;
constexpr near_ptr data_at = 0x0200;

word open_name(CaptureMachine& t, const std::string& name, bool create, word& error) {
  t.machine.memory().write_bytes(seg, name_at, bytes(name) + Bytes{0});
  pc::DosResult<word> h = create ? pc::dos_create(t.machine, seg, name_at, 0) : pc::dos_open(t.machine, seg, name_at, 2);
  error = h.failed() ? static_cast<word>(h.error()) : 0;
  return h.failed() ? 0 : h.value();
}

// A device name, in any case, with any extension, in a folder that exists,
// opens (or "creates") the device: the bytes written reach it, a read gives
// end of file, a delete is refused, and no host file is made or touched.
// LPT2 and LPT3 have no port behind them: a write to them takes nothing,
// and is DOS's device error for INT 24h.
TEST(DosDevices, NamesOpenTheirDevices) {
  enum class Goes { console, printer_0, printer_1, printer_2, nowhere };
  struct Row {
    std::string name;
    Goes goes;
  };
  const std::vector<Row> rows = {
      {"CON", Goes::console},        {"con.txt", Goes::console},     {"PRN", Goes::printer_0},
      {"LPT1", Goes::printer_0},     {"c:\\SUB\\lpt1.doc", Goes::printer_0}, {"lpt2", Goes::printer_1},
      {"LPT3.X", Goes::printer_2},   {"NUL", Goes::nowhere},         {"NUL.TXT", Goes::nowhere},
      {"SUB\\NUL", Goes::nowhere},   {"AUX", Goes::nowhere},         {"COM1", Goes::nowhere},
      {"com4.bin", Goes::nowhere},
  };
  const std::vector<HostEntry> tree = {folder("SUB"), file("SUB/KEEP.TXT", "kept")};
  for (bool create : {false, true}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name + (create ? " created" : " opened"));
      CaptureMachine t;
      make_tree(t.drive_root(), tree);
      word error = 0;
      word h = open_name(t, row.name, create, error);
      ASSERT_EQ(error, 0);
      t.machine.memory().write_bytes(seg, data_at, bytes("hi"));
      pc::DosResult<word> wrote = pc::dos_write(t.machine, h, seg, data_at, 2);
      const bool absent = row.goes == Goes::printer_1 || row.goes == Goes::printer_2;
      ASSERT_FALSE(wrote.failed());
      EXPECT_EQ(wrote.value(), absent ? 0 : 2);
      EXPECT_EQ(t.machine.critical_error.has_value(), absent);
      pc::DosResult<word> got = pc::dos_read(t.machine, h, seg, data_at, 10);
      if (row.goes != Goes::console) {
        ASSERT_FALSE(got.failed());
        EXPECT_EQ(got.value(), 0) << "end of file";
      }
      std::vector<pc::PrintRequest> printed;
      if (row.goes == Goes::printer_0 || row.goes == Goes::printer_1 || row.goes == Goes::printer_2) {
        word n = row.goes == Goes::printer_0 ? 0 : row.goes == Goes::printer_1 ? 1 : 2;
        printed = absent ? std::vector<pc::PrintRequest>{{'h', n}} : std::vector<pc::PrintRequest>{{'h', n}, {'i', n}};
      }
      EXPECT_EQ(t.printers->requests(), printed);
      EXPECT_EQ(show(t.console->bytes()), row.goes == Goes::console ? "hi" : "");
      t.machine.memory().write_bytes(seg, name_at, bytes(row.name) + Bytes{0});
      pc::DosResult<word> deleted = pc::dos_delete(t.machine, seg, name_at);
      ASSERT_TRUE(deleted.failed());
      EXPECT_EQ(deleted.error(), pc::DosError::access_denied);
      EXPECT_EQ(show_tree(read_tree(t.drive_root())), show_tree(tree)) << "no host file touched";
    }
  }
}

// "DIR\NUL" opens only when DIR is a folder: the way DOS programs test for one.
TEST(DosDevices, ADeviceInAMissingFolderIsPathNotFound) {
  CaptureMachine t;
  make_tree(t.drive_root(), {folder("SUB")});
  word error = 0;
  open_name(t, "NOSUB\\NUL", false, error);
  EXPECT_EQ(error, 3);
  open_name(t, "SUB\\NUL", false, error);
  EXPECT_EQ(error, 0);
}

// 02h and 09h write through handle 1: with a file in its place the bytes go
// into the file; with it closed they go nowhere.
TEST(DosCharacterServices, WriteThroughHandleOne) {
  CaptureMachine t;
  ASSERT_FALSE(pc::dos_close(t.machine, 1).failed());
  pc::dos_character_output(t.machine, '!');
  EXPECT_TRUE(t.console->bytes().empty());
  word error = 0;
  word h = open_name(t, "OUT.TXT", true, error);
  ASSERT_EQ(error, 0);
  ASSERT_EQ(h, 1) << "the lowest free handle";
  pc::dos_character_output(t.machine, 'A');
  t.machine.memory().write_bytes(seg, data_at, bytes("BC$D"));
  pc::dos_display_string(t.machine, seg, data_at);
  EXPECT_TRUE(t.console->bytes().empty());
  // The bytes wait in the file's buffer until a service that looks at the
  // drive another way, such as this test's look at the host file.
  t.machine.file_buffers().flush_all();
  EXPECT_EQ(show(file_bytes(t.drive_root() / "OUT.TXT")), "ABC");
}

// 3Fh and 40h move their bytes at consecutive addresses, on past the end of
// the segment, as DOS does: nothing lands at the segment's start.
TEST(DosFiles, TransfersRunOnPastTheSegmentsEnd) {
  CaptureMachine t;
  make_tree(t.drive_root(), {file("IN.BIN", "0123456789abcdef")});
  word error = 0;
  word h = open_name(t, "IN.BIN", false, error);
  ASSERT_EQ(error, 0);
  pc::Memory& mem = t.machine.memory();
  mem.write_bytes(seg, 0, bytes("start"));
  pc::DosResult<word> got = pc::dos_read(t.machine, h, seg, 0xFFF8, 16);
  ASSERT_FALSE(got.failed());
  EXPECT_EQ(got.value(), 16);
  EXPECT_EQ(show(mem.read_bytes(seg, 0xFFF8, 8)), "01234567");
  EXPECT_EQ(show(mem.read_bytes(seg + 0x1000, 0, 8)), "89abcdef");
  EXPECT_EQ(show(mem.read_bytes(seg, 0, 5)), "start");

  word out = open_name(t, "OUT.BIN", true, error);
  ASSERT_EQ(error, 0);
  pc::DosResult<word> put = pc::dos_write(t.machine, out, seg, 0xFFF8, 16);
  ASSERT_FALSE(put.failed());
  // The bytes wait in the file's buffer until a service that looks at the
  // drive another way, such as this test's look at the host file.
  t.machine.file_buffers().flush_all();
  EXPECT_EQ(show(file_bytes(t.drive_root() / "OUT.BIN")), "0123456789abcdef");
}

// CLOCK$ is the clock's device: a read gives the date and time as its
// driver does (days since 1 January 1980, minutes, hours, hundredths,
// seconds), a write sets nothing, and no host file is made.
TEST(DosDevices, ClockDeviceGivesTheTime) {
  CaptureMachine t;
  word error = 0;
  word h = open_name(t, "CLOCK$", false, error);
  ASSERT_EQ(error, 0);
  pc::DosResult<word> got = pc::dos_read(t.machine, h, seg, data_at, 10);
  ASSERT_FALSE(got.failed());
  // 22 December 2026, 15:35:07.42: day 17,157 (4305h).
  EXPECT_EQ(hex(t.machine.memory().read_bytes(seg, data_at, got.value())), hex(Bytes{0x05, 0x43, 35, 15, 42, 7}));
  EXPECT_EQ(pc::dos_write(t.machine, h, seg, data_at, 6).value(), 6);
  EXPECT_EQ(pc::dos_device_information(t.machine, h).value() & 0x88, 0x88) << "a device, the clock";
  EXPECT_TRUE(std::filesystem::is_empty(t.drive_root()));
}

}  // namespace
}  // namespace test
