// The file services: attributes (43h), duplicated handles (45h, 46h),
// rename (56h), dates and times (57h), create-new (5Bh) and device
// information (44h 00h, 01h); the standard printer and AUX handles; carry
// and AX as every file service reports through them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "pc/dos/command_com.h"
#include "pc/dos/services.h"
#include "support/bytes.h"
#include "support/dos_result.h"
#include "support/host_tree.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"

namespace test {
namespace {

constexpr pc::segment seg = 0x3000;
constexpr near_ptr name_at = 0x0100;
constexpr near_ptr other_name_at = 0x0180;
constexpr near_ptr data_at = 0x0200;

near_ptr put_name(CaptureMachine& t, const std::string& name, near_ptr at = name_at) {
  t.machine.memory().write_bytes(seg, at, bytes(name) + Bytes{0});
  return at;
}

const std::vector<HostEntry> tree = {read_only_file("READ.ME", "kept"), file("RW.TXT", "0123456789"), folder("SUB"),
                                     file("SUB/IN.TXT", "in")};

// Attributes as the host can show them; setting read-only changes the
// owner's write permission; every file is to be backed up (archive, 20h)
// until a program clears that, and a write sets it again; folders, devices
// and the directory or volume bits are refused. (Errors show as E0xxh.)
TEST(DosFileServices, Attributes) {
  CaptureMachine t;
  make_tree(t.drive_root(), tree);
  auto get = [&](const std::string& n) { return result_of(pc::dos_get_attributes(t.machine, seg, put_name(t, n))); };
  auto set = [&](const std::string& n, word a) { return result_of(pc::dos_set_attributes(t.machine, seg, put_name(t, n), a)); };
  EXPECT_EQ(get("RW.TXT"), 0x20);
  EXPECT_EQ(get("read.me"), 0x21);
  EXPECT_EQ(get("SUB"), 0x10);
  EXPECT_EQ(get("MISSING.TXT"), 0xE002);
  EXPECT_EQ(get("NOWHERE\\X"), 0xE003);
  EXPECT_EQ(get("NUL"), 0x00);
  EXPECT_EQ(set("RW.TXT", 0x21), 0);
  EXPECT_EQ(get("RW.TXT"), 0x21);
  EXPECT_EQ(std::filesystem::status(t.drive_root() / "RW.TXT").permissions() & std::filesystem::perms::owner_write,
            std::filesystem::perms::none);
  EXPECT_EQ(set("RW.TXT", 0x00), 0);
  EXPECT_EQ(get("RW.TXT"), 0x00) << "archive cleared, as a backup program clears it";
  pc::DosResult<word> h = pc::dos_open(t.machine, seg, put_name(t, "RW.TXT"), 2);
  ASSERT_FALSE(h.failed());
  pc::dos_write(t.machine, h.value(), seg, data_at, 1);
  pc::dos_close(t.machine, h.value());
  EXPECT_EQ(get("RW.TXT"), 0x20) << "written: to be backed up again";
  EXPECT_EQ(set("SUB", 0x01), 0xE005);
  EXPECT_EQ(set("RW.TXT", 0x10), 0xE005);
  EXPECT_EQ(set("RW.TXT", 0x08), 0xE005);
  EXPECT_EQ(set("NUL", 0x00), 0xE005);
}

// A duplicated handle shares the file pointer; closing one leaves the
// other open. 46h puts a file in place of standard output.
TEST(DosFileServices, DuplicatedHandlesShareTheFile) {
  CaptureMachine t;
  make_tree(t.drive_root(), tree);
  pc::DosResult<word> h = pc::dos_open(t.machine, seg, put_name(t, "RW.TXT"), 0);
  ASSERT_FALSE(h.failed());
  pc::DosResult<word> d = pc::dos_duplicate(t.machine, h.value());
  ASSERT_FALSE(d.failed());
  EXPECT_NE(d.value(), h.value());
  ASSERT_EQ(pc::dos_read(t.machine, h.value(), seg, data_at, 3).value(), 3);
  ASSERT_FALSE(pc::dos_close(t.machine, h.value()).failed());
  ASSERT_EQ(pc::dos_read(t.machine, d.value(), seg, data_at + 3, 3).value(), 3);
  EXPECT_EQ(show(t.machine.memory().read_bytes(seg, data_at, 6)), "012345");
  EXPECT_EQ(result_of(pc::dos_duplicate(t.machine, 19)), 0xE006);

  pc::DosResult<word> out = pc::dos_create(t.machine, seg, put_name(t, "OUT.TXT"), 0);
  ASSERT_FALSE(out.failed());
  ASSERT_FALSE(pc::dos_force_duplicate(t.machine, out.value(), 1).failed());
  ASSERT_FALSE(pc::dos_close(t.machine, out.value()).failed());
  pc::dos_character_output(t.machine, 'Z');
  EXPECT_TRUE(t.console->bytes().empty());
  // The bytes wait in the file's buffer until a service that looks at the
  // drive another way, such as this test's look at the host file.
  t.machine.file_buffers().flush_all();
  EXPECT_EQ(show(file_bytes(t.drive_root() / "OUT.TXT")), "Z");
}

// Bytes wait in their open file's buffer, but every handle sees each byte
// written: another open of the same file reads it and finds the size it
// makes, after what it had read ahead went stale; closing a duplicate
// handle (the way programs commit a file) and 68h put the bytes on the
// host while the file stays open; a time set by 57h is the one the file
// keeps, its last bytes written at the close before it.
TEST(DosFileServices, EveryHandleSeesEveryByteWritten) {
  CaptureMachine t;
  make_tree(t.drive_root(), tree);
  const std::filesystem::path host = t.drive_root() / "RW.TXT";
  pc::DosResult<word> writer = pc::dos_open(t.machine, seg, put_name(t, "RW.TXT"), 2);
  pc::DosResult<word> reader = pc::dos_open(t.machine, seg, put_name(t, "RW.TXT"), 0);
  ASSERT_FALSE(writer.failed());
  ASSERT_FALSE(reader.failed());
  auto write = [&](const std::string& text) {
    t.machine.memory().write_bytes(seg, data_at, bytes(text));
    return pc::dos_write(t.machine, writer.value(), seg, data_at, static_cast<word>(text.size())).value();
  };
  auto read = [&](word count) {
    word got = pc::dos_read(t.machine, reader.value(), seg, data_at, count).value();
    return show(t.machine.memory().read_bytes(seg, data_at, got));
  };
  EXPECT_EQ(read(2), "01") << "the reader's buffer now holds the whole file";
  EXPECT_EQ(write("XY"), 2);
  pc::dos_seek(t.machine, reader.value(), 0, 0);
  EXPECT_EQ(read(4), "XY23") << "the bytes written, not those read ahead";
  EXPECT_EQ(pc::dos_seek(t.machine, writer.value(), 0, 2).value(), 10u);
  EXPECT_EQ(write("END"), 3);
  EXPECT_EQ(pc::dos_seek(t.machine, reader.value(), 0, 2).value(), 13u) << "the size the waiting bytes make";

  pc::DosResult<word> copy = pc::dos_duplicate(t.machine, writer.value());
  ASSERT_FALSE(copy.failed());
  ASSERT_FALSE(pc::dos_close(t.machine, copy.value()).failed());
  EXPECT_EQ(show(file_bytes(host)), "XY23456789END") << "closing the duplicate wrote them";
  EXPECT_EQ(write("!"), 1);
  ASSERT_FALSE(pc::dos_commit(t.machine, writer.value()).failed());
  EXPECT_EQ(show(file_bytes(host)), "XY23456789END!") << "68h wrote it";

  EXPECT_EQ(write("?"), 1);
  const pc::DosStamp new_year_1990{0x0000, static_cast<word>((10 << 9) | (1 << 5) | 1)};
  ASSERT_FALSE(pc::dos_set_file_stamp(t.machine, writer.value(), new_year_1990).failed());
  ASSERT_FALSE(pc::dos_close(t.machine, writer.value()).failed());
  EXPECT_EQ(show(file_bytes(host)), "XY23456789END!?");
  pc::DosResult<word> again = pc::dos_open(t.machine, seg, put_name(t, "RW.TXT"), 0);
  ASSERT_FALSE(again.failed());
  pc::DosResult<pc::DosStamp> stamp = pc::dos_file_stamp(t.machine, again.value());
  ASSERT_FALSE(stamp.failed());
  EXPECT_EQ(stamp.value().date, new_year_1990.date) << "the close wrote no bytes after the time was set";
}

// Rename moves a file to a new name in any folder; a name that exists, a
// folder or a device is refused, a missing file is not found.
TEST(DosFileServices, Rename) {
  CaptureMachine t;
  make_tree(t.drive_root(), tree);
  auto rename = [&](const std::string& from, const std::string& to) {
    return result_of(pc::dos_rename(t.machine, seg, put_name(t, from), seg, put_name(t, to, other_name_at)));
  };
  EXPECT_EQ(rename("rw.txt", "SUB\\MOVED.TXT"), 0);
  EXPECT_EQ(rename("SUB\\MOVED.TXT", "SUB\\IN.TXT"), 0xE005);
  EXPECT_EQ(rename("GONE.TXT", "NEW.TXT"), 0xE002);
  EXPECT_EQ(rename("SUB", "SUB2"), 0xE005);
  EXPECT_EQ(rename("READ.ME", "NUL"), 0xE005);
  EXPECT_EQ(rename("READ.ME", "NOWHERE\\X.TXT"), 0xE003);
  std::vector<HostEntry> after = {read_only_file("READ.ME", "kept"), folder("SUB"), file("SUB/IN.TXT", "in"),
                                  file("SUB/MOVED.TXT", "0123456789")};
  EXPECT_EQ(show_tree(read_tree(t.drive_root())), show_tree(after));
}

// 5Bh makes only new files; 57h gives and sets a file's date and time.
// 5Ah makes a file of a new name in the folder given, and writes the name
// after it; two calls make two files.
TEST(DosFileServices, TemporaryFiles) {
  CaptureMachine t;
  make_tree(t.drive_root(), tree);
  std::set<std::string> names;
  for (const std::string folder : {"C:\\SUB\\", "C:\\SUB\\"}) {
    pc::DosResult<word> h = pc::dos_create_temporary(t.machine, seg, put_name(t, folder), 0);
    ASSERT_FALSE(h.failed());
    auto full = t.machine.memory().read_asciz(seg, name_at, 127);
    ASSERT_TRUE(full);
    std::string name(full->begin(), full->end());
    ASSERT_EQ(name.size(), 15u) << name;
    EXPECT_EQ(name.substr(0, 7), "C:\\SUB\\");
    EXPECT_EQ(name.substr(7).find_first_not_of("0123456789ABCDEF"), std::string::npos) << name;
    EXPECT_TRUE(std::filesystem::exists(t.drive_root() / "SUB" / name.substr(7)));
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 2u);
}

// 67h gives a program room for more than 20 files; 68h writes one out.
TEST(DosFileServices, MoreHandlesAndCommit) {
  CaptureMachine t;
  make_tree(t.drive_root(), tree);
  std::vector<word> handles;
  for (pc::DosResult<word> h = pc::dos_open(t.machine, seg, put_name(t, "RW.TXT"), 0); !h.failed();
       h = pc::dos_open(t.machine, seg, put_name(t, "RW.TXT"), 0))
    handles.push_back(h.value());
  EXPECT_EQ(handles.size(), 15u) << "20 handles, 5 standard ones";
  EXPECT_EQ(result_of(pc::dos_set_handle_count(t.machine, 40)), 0);
  EXPECT_FALSE(pc::dos_open(t.machine, seg, put_name(t, "RW.TXT"), 0).failed());
  EXPECT_EQ(result_of(pc::dos_set_handle_count(t.machine, 20)), 0xE004) << "handle 20 is open";
  EXPECT_EQ(result_of(pc::dos_commit(t.machine, handles.front())), 0);
  EXPECT_EQ(result_of(pc::dos_commit(t.machine, 99)), 0xE006);
}

TEST(DosFileServices, CreateNewAndFileStamps) {
  CaptureMachine t;
  make_tree(t.drive_root(), tree);
  pc::DosResult<word> h = pc::dos_create_new(t.machine, seg, put_name(t, "FRESH.TXT"), 0);
  ASSERT_FALSE(h.failed());
  EXPECT_EQ(result_of(pc::dos_create_new(t.machine, seg, put_name(t, "RW.TXT"), 0)), 0xE050);
  EXPECT_EQ(result_of(pc::dos_create_new(t.machine, seg, put_name(t, "NUL"), 0)), 0xE050);
  EXPECT_EQ(show(file_bytes(t.drive_root() / "RW.TXT")), "0123456789") << "left as it was";

  pc::DosStamp stamp{static_cast<word>(9 << 11 | 30 << 5 | 10), static_cast<word>((2001 - 1980) << 9 | 7 << 5 | 4)};
  ASSERT_FALSE(pc::dos_set_file_stamp(t.machine, h.value(), stamp).failed());
  pc::DosResult<pc::DosStamp> got = pc::dos_file_stamp(t.machine, h.value());
  ASSERT_FALSE(got.failed());
  EXPECT_EQ(hex_word(got.value().time), hex_word(stamp.time));
  EXPECT_EQ(hex_word(got.value().date), hex_word(stamp.date));
  struct stat st{};
  ASSERT_EQ(stat((t.drive_root() / "FRESH.TXT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, pc::host_seconds(stamp));
  EXPECT_TRUE(pc::dos_file_stamp(t.machine, 0).failed()) << "the console has no date";
}

// Device information: the console, NUL and the printer as devices, a file
// by its drive and whether it has been written; 01h sets a device's raw bit.
TEST(DosFileServices, DeviceInformation) {
  CaptureMachine t;
  make_tree(t.drive_root(), tree);
  auto info = [&](word h) { return result_of(pc::dos_device_information(t.machine, h)); };
  EXPECT_EQ(hex_word(info(0)), hex_word(0x80D3));
  EXPECT_EQ(hex_word(info(1)), hex_word(0x80D3));
  EXPECT_EQ(hex_word(info(4)), hex_word(0xA0C0));
  pc::DosResult<word> nul = pc::dos_open(t.machine, seg, put_name(t, "NUL"), 2);
  EXPECT_EQ(hex_word(info(nul.value())), hex_word(0x8084));
  pc::DosResult<word> f = pc::dos_open(t.machine, seg, put_name(t, "RW.TXT"), 2);
  EXPECT_EQ(hex_word(info(f.value())), hex_word(0x0042));
  t.machine.memory().write_bytes(seg, data_at, bytes("x"));
  ASSERT_FALSE(pc::dos_write(t.machine, f.value(), seg, data_at, 1).failed());
  EXPECT_EQ(hex_word(info(f.value())), hex_word(0x0002));
  EXPECT_EQ(hex_word(result_of(pc::dos_set_device_information(t.machine, 1, 0x0020))), hex_word(0x80F3));
  EXPECT_EQ(hex_word(info(0)), hex_word(0x80F3)) << "handles 0 to 2 share the console's entry";
  EXPECT_EQ(result_of(pc::dos_set_device_information(t.machine, 1, 0x0120)), 0xE00D);
  EXPECT_EQ(result_of(pc::dos_set_device_information(t.machine, f.value(), 0x0020)), 0xE001);
  EXPECT_EQ(result_of(pc::dos_device_information(t.machine, 17)), 0xE006);
}

pc::Registers dos(byte function) {
  pc::Registers r;
  r.set_ah(function);
  r.ds = seg;
  return r;
}

// The printer handle reaches printer 0; the AUX handle swallows its bytes.
TEST(StandardHandles, PrinterAndAux) {
  CaptureMachine t;
  t.machine.memory().write_bytes(seg, 0x400, bytes("pq"));
  for (word h : {3, 4}) {
    pc::Registers r = dos(0x40);
    r.bx = h;
    r.cx = 2;
    r.dx = 0x400;
    t.machine.interrupt(0x21, r);
    EXPECT_FALSE(r.carry());
    EXPECT_EQ(r.ax, 2);
  }
  EXPECT_EQ(show(t.printers->bytes_for(0)), "pq");
  EXPECT_TRUE(t.console->bytes().empty());
}

// Handles 0 and 1 as a command line's "<" and ">" leave them, for each way
// the host's streams stand: a redirected one is a file of C: (44h 00h,
// 0042h until written), read or written in order; handle 2 stays the
// console; a file's bytes go to the host stream, never to the console.
TEST(StandardHandles, RedirectedStreamsAreFiles) {
  struct Row {
    std::string name;
    Streams streams;
    word input_info, output_info;
  };
  const std::vector<Row> rows = {
      {"neither", {}, 0x80D3, 0x80D3},
      {"input", {bytes("in"), false}, 0x0042, 0x80D3},
      {"output", {std::nullopt, true}, 0x80D3, 0x0042},
      {"both", {bytes("in"), true}, 0x0042, 0x0042},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CaptureMachine t(r.streams);
    auto info = [&](word h) { return hex_word(result_of(pc::dos_device_information(t.machine, h))); };
    EXPECT_EQ(info(0), hex_word(r.input_info));
    EXPECT_EQ(info(1), hex_word(r.output_info));
    EXPECT_EQ(info(2), hex_word(0x80D3)) << "handle 2 stays the console";
    t.machine.memory().write_bytes(seg, data_at, bytes("out"));
    EXPECT_EQ(result_of(pc::dos_write(t.machine, 1, seg, data_at, 3)), 3);
    EXPECT_EQ(result_of(pc::dos_write(t.machine, 2, seg, data_at, 1)), 1);
    if (r.streams.output_redirected) {
      EXPECT_EQ(show(t.standard_output->bytes()), "out");
      EXPECT_EQ(show(t.console->bytes()), "o") << "only handle 2's byte";
      EXPECT_EQ(info(1), hex_word(0x0002)) << "written";
      EXPECT_EQ(result_of(pc::dos_seek(t.machine, 1, 0, 2)), 3) << "its end is where it stands";
      EXPECT_EQ(result_of(pc::dos_read(t.machine, 1, seg, data_at, 1)), 0xE005) << "output is not read";
    } else {
      EXPECT_EQ(show(t.console->bytes()), "outo");
    }
    if (r.streams.input) {
      EXPECT_EQ(result_of(pc::dos_read(t.machine, 0, seg, data_at, 1)), 1);
      EXPECT_EQ(result_of(pc::dos_seek(t.machine, 0, 0, 1)), 1) << "the pointer can be asked for";
      EXPECT_EQ(result_of(pc::dos_seek(t.machine, 0, 0, 0)), 0xE005) << "but not moved";
      EXPECT_EQ(result_of(pc::dos_write(t.machine, 0, seg, data_at, 1)), 0xE005) << "input is not written";
      EXPECT_EQ(result_of(pc::dos_set_device_information(t.machine, 0, 0x0020)), 0xE001) << "a file, no device";
    }
  }
}

// C:\COMMAND.COM is on the drive as DOS holds it: read-only and to be
// backed up, dated 1 January 1980, its bytes the interpreter's resident
// part, open for reading only; every change is refused as for a read-only
// file. A host file of that name is the host's.
TEST(DosFileServices, CommandComAsDosHoldsIt) {
  CaptureMachine t;
  near_ptr name = put_name(t, "\\command.com");
  near_ptr other = put_name(t, "OTHER.COM", other_name_at);
  EXPECT_EQ(hex_word(result_of(pc::dos_get_attributes(t.machine, seg, name))), hex_word(0x0021));
  pc::DosResult<word> h = pc::dos_open(t.machine, seg, name, 0);
  ASSERT_FALSE(h.failed());
  EXPECT_EQ(result_of(pc::dos_read(t.machine, h.value(), seg, data_at, 100)), pc::command_com_image().size());
  EXPECT_EQ(hex(t.machine.memory().read_bytes(seg, data_at, 16)), hex(pc::command_com_image()));
  EXPECT_EQ(result_of(pc::dos_seek(t.machine, h.value(), 2, 0)), 2);
  EXPECT_EQ(result_of(pc::dos_write(t.machine, h.value(), seg, data_at, 1)), 0xE005);
  EXPECT_EQ(hex_word(result_of(pc::dos_device_information(t.machine, h.value()))), hex_word(0x0042)) << "a file of C:";
  pc::DosResult<pc::DosStamp> stamp = pc::dos_file_stamp(t.machine, h.value());
  ASSERT_FALSE(stamp.failed());
  EXPECT_EQ(stamp.value().date, 0x0021);
  EXPECT_EQ(result_of(pc::dos_close(t.machine, h.value())), 0);
  EXPECT_EQ(result_of(pc::dos_open(t.machine, seg, name, 2)), 0xE005);
  EXPECT_EQ(result_of(pc::dos_create(t.machine, seg, name, 0)), 0xE005);
  EXPECT_EQ(result_of(pc::dos_create_new(t.machine, seg, name, 0)), 0xE050);
  EXPECT_EQ(result_of(pc::dos_delete(t.machine, seg, name)), 0xE005);
  EXPECT_EQ(result_of(pc::dos_rename(t.machine, seg, name, seg, other)), 0xE005);
  EXPECT_EQ(result_of(pc::dos_set_attributes(t.machine, seg, name, 0)), 0xE005);
  EXPECT_TRUE(read_tree(t.drive_root()).empty()) << "nothing reached the host";

  make_tree(t.drive_root(), {file("COMMAND.COM", "host's")});
  EXPECT_EQ(hex_word(result_of(pc::dos_get_attributes(t.machine, seg, name))), hex_word(0x0020));
  pc::DosResult<word> host = pc::dos_open(t.machine, seg, name, 0);
  ASSERT_FALSE(host.failed());
  EXPECT_EQ(result_of(pc::dos_read(t.machine, host.value(), seg, data_at, 100)), 6);
}

// DOS reports through carry and AX; 42h gives the position in DX:AX.
TEST(FileServices, RegisterConventions) {
  CaptureMachine t;
  t.machine.memory().write_bytes(seg, 0x500, bytes("F.BIN") + Bytes{0});
  pc::Registers create = dos(0x3C);
  create.cx = 0;
  create.dx = 0x500;
  t.machine.interrupt(0x21, create);
  ASSERT_FALSE(create.carry());
  pc::Registers seek = dos(0x42);
  seek.ax = 0x4200;
  seek.bx = create.ax;
  seek.cx = 0x0012;
  seek.dx = 0x3456;
  t.machine.interrupt(0x21, seek);
  EXPECT_FALSE(seek.carry());
  EXPECT_EQ(seek.dx, 0x0012);
  EXPECT_EQ(seek.ax, 0x3456);

  pc::Registers bad = dos(0x3E);
  bad.bx = 77;
  bad.set_carry(false);
  t.machine.interrupt(0x21, bad);
  EXPECT_TRUE(bad.carry());
  EXPECT_EQ(bad.ax, 6);
  pc::Registers unknown = dos(0x6C);  // extended open, which DOS 4 added
  EXPECT_EQ(t.machine.interrupt(0x21, unknown), pc::Service::not_offered);
}

}  // namespace
}  // namespace test
