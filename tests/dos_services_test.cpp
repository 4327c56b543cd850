// The DOS and BIOS services of the model, reached through registers as an
// emulated program reaches them: names, console input, the keyboard, the
// teletype.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "pc/dos/names.h"
#include "pc/dos/services.h"
#include "pc/host/keyboard.h"
#include "support/bytes.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"

namespace test {
namespace {

constexpr pc::segment seg = 0x3000;

// Names as MS-DOS takes them: the components below the root, or the error.
TEST(DosNames, ParsedAsMsDosTakesThem) {
  struct Row {
    std::string name;
    std::vector<std::string> components;
    word error = 0;
  };
  const std::vector<Row> rows = {
      {"FILE.TXT", {"FILE.TXT"}},
      {"file.txt", {"FILE.TXT"}},
      {"c:\\Dir/Sub\\x", {"DIR", "SUB", "X"}},
      {"C:x.y", {"X.Y"}},
      {"\\a\\.\\b\\..\\c", {"A", "C"}},
      {"LONGFILENAME.TEXT", {"LONGFILE.TEX"}},
      {"A.B.C", {}, 2},
      {"DIR.X.Y\\A", {}, 3},
      {".TXT", {}, 2},
      {"A\\\\B", {}, 3},
      {"DIR\\", {}, 2},
      {"..", {}, 3},
      {"A\\..\\..", {}, 3},
      {"D:\\X", {}, 3},
      {"1:X", {}, 3},
      {"A?", {}, 2},
      {"A|B\\C", {}, 3},
      {"SP ACE", {}, 2},
      {"", {}, 2},
      {".", {}, 2},
      {"C:\\", {}, 2},
      {"\x9B\xE9.\xFF", {"\x9B\xE9.\xFF"}},
  };
  for (const Row& r : rows) {
    pc::DosResult<pc::DosPath> p = pc::parse_dos_name(bytes(r.name));
    if (r.error) {
      ASSERT_TRUE(p.failed()) << r.name;
      EXPECT_EQ(static_cast<word>(p.error()), r.error) << r.name;
    } else {
      ASSERT_FALSE(p.failed()) << r.name;
      EXPECT_EQ(p.value().components, r.components) << r.name;
    }
  }
}

// Host names are seen from DOS only when they already are 8.3 names.
TEST(DosNames, HostNamesSeenFromDos) {
  EXPECT_EQ(pc::dos_form_of_host_name("readme.md"), "README.MD");
  EXPECT_EQ(pc::dos_form_of_host_name("Makefile"), "MAKEFILE");
  EXPECT_EQ(pc::dos_form_of_host_name("CMakeLists.txt"), "");
  EXPECT_EQ(pc::dos_form_of_host_name("a.tar.gz"), "");
  EXPECT_EQ(pc::dos_form_of_host_name(".hidden"), "");
  EXPECT_EQ(pc::dos_form_of_host_name(".."), "");
  EXPECT_EQ(pc::dos_form_of_host_name("x.json"), "");
}

// Terminal input becomes the keys a PC keyboard sends.
TEST(KeyDecoder, TerminalSequencesBecomeKeys) {
  struct Row {
    Bytes input;
    std::vector<word> keys;
  };
  const std::vector<Row> rows = {
      {bytes("aZ1!"), {0x1E61, 0x2C5A, 0x0231, 0x0221}},
      {bytes("\r\n\x7f\b\t "), {pc::key::enter, pc::key::enter, pc::key::backspace, pc::key::backspace, pc::key::tab,
                                pc::key::space}},
      {bytes("\x03\x1a"), {pc::key::ctrl_c, pc::key::ctrl_z}},
      {bytes("\x1b[A\x1b[B\x1b[C\x1b[D"), {pc::key::up, pc::key::down, pc::key::right, pc::key::left}},
      {bytes("\x1b[3~\x1b[5~\x1bOP\x1b[21~"), {pc::key::del, pc::key::page_up, pc::key::f1, pc::key::f10}},
      {bytes("\x1b"), {pc::key::escape}},
      {bytes("\x1bx"), {pc::key::escape, 0x2D78}},
      {bytes("\x1b[Zq"), {pc::key::escape, 0x1A5B, 0x2C5A, 0x1071}},
      {Bytes{0xC3, 0xA9}, {0x00C3, 0x00A9}},
  };
  for (const Row& r : rows) {
    std::deque<byte> input(r.input.begin(), r.input.end());
    pc::KeyDecoder::ByteSource source = [&](bool) -> std::optional<byte> {
      if (input.empty()) return std::nullopt;
      byte b = input.front();
      input.pop_front();
      return b;
    };
    std::deque<byte> pushed;
    std::vector<word> got;
    while (auto k = pc::KeyDecoder::next_key(source, pushed)) got.push_back(*k);
    EXPECT_EQ(got, r.keys) << show(r.input);
  }
}

// Redirected input gives its bytes unchanged as keys (LF stays LF, with
// Enter's scan code), and once it ends every read gives nothing at once.
TEST(HostKeyboard, EndOfRedirectedInputNeverWaits) {
  TempDir dir;
  std::string path = (dir.path() / "keys").string();
  { int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0600); (void)!write(fd, "q\n", 2); close(fd); }
  int saved = dup(STDIN_FILENO);
  int in = open(path.c_str(), O_RDONLY);
  dup2(in, STDIN_FILENO);
  close(in);
  std::vector<std::optional<word>> keys;
  {
    pc::HostKeyboard keyboard;
    for (int i = 0; i < 4; ++i) keys.push_back(keyboard.read_key());
  }
  dup2(saved, STDIN_FILENO);
  close(saved);
  std::vector<std::optional<word>> want{0x1071, 0x1C0A, std::nullopt, std::nullopt};
  EXPECT_EQ(keys, want);
}

// Redirected input through the character services: each byte as it is,
// 03h included, no echo, no editing; a line up to its CR; then a 3Fh read of
// handle 0 takes what follows, LF and all; at the end 08h gives 1Ah.
TEST(ConsoleServices, RedirectedInputIsTakenAsItIs) {
  CaptureMachine t;
  t.keyboard->redirect(bytes("ab\x03\x08" "c\x1B\x7F\r\nd"));
  std::vector<byte> got;
  for (int i = 0; i < 4; ++i) got.push_back(pc::dos_character_input(t.machine));
  EXPECT_EQ(hex(got), "61 62 03 08");
  EXPECT_FALSE(t.machine.ended());
  t.machine.memory().write_byte(seg, 0, 10);
  pc::dos_buffered_input(t.machine, seg, 0);
  EXPECT_EQ(hex(t.machine.memory().read_bytes(seg, 1, 5)), "03 63 1B 7F 0D");
  pc::DosResult<word> read = pc::dos_read(t.machine, 0, seg, 0x40, 10);
  ASSERT_FALSE(read.failed());
  EXPECT_EQ(read.value(), 2);
  EXPECT_EQ(show(t.machine.memory().read_bytes(seg, 0x40, 2)), "<0A>d");
  EXPECT_EQ(pc::dos_character_input(t.machine), 0x1A);
  EXPECT_TRUE(t.console->bytes().empty()) << "nothing echoed";
}

pc::Registers dos(byte function) {
  pc::Registers r;
  r.set_ah(function);
  r.ds = seg;
  return r;
}

TEST(ConsoleServices, CharacterOutputShowsDlAndLeavesItInAl) {
  CaptureMachine t;
  pc::Registers r = dos(0x02);
  r.dx = 0x1B41;
  t.machine.interrupt(0x21, r);
  EXPECT_EQ(show(t.console->bytes()), "A");
  EXPECT_EQ(r.al(), 'A');
}

// Once input has ended, every console and keyboard service answers at once.
TEST(ConsoleServices, EndOfInput) {
  CaptureMachine t;
  pc::Registers r = dos(0x08);
  t.machine.interrupt(0x21, r);
  EXPECT_EQ(r.al(), 0x1A);
  pc::Registers k;
  k.set_ah(0x00);
  t.machine.interrupt(0x16, k);
  EXPECT_EQ(k.ax, pc::key::ctrl_z);
  pc::Registers read = dos(0x3F);
  read.bx = 0;
  read.cx = 10;
  t.machine.interrupt(0x21, read);
  EXPECT_FALSE(read.carry());
  EXPECT_EQ(read.ax, 0);
  EXPECT_FALSE(t.machine.ended());
}

// 0Ah: Esc starts the line afresh; a capacity of 0 reads nothing; control
// characters echo as ^X; extended keys do not edit.
TEST(ConsoleServices, BufferedInputEditing) {
  CaptureMachine t;
  t.keyboard->type_text(bytes("ab\x1b" "c\x01"));
  t.keyboard->type(std::vector<word>{pc::key::left, pc::key::enter});
  t.machine.memory().write_bytes(seg, 0x100, Bytes{10, 0, 0, 0, 0, 0});
  pc::Registers r = dos(0x0A);
  r.dx = 0x100;
  t.machine.interrupt(0x21, r);
  EXPECT_EQ(hex(t.machine.memory().read_bytes(seg, 0x100, 6)), hex(Bytes{10, 2, 'c', 0x01, 0x0D, 0}));
  EXPECT_EQ(show(t.console->bytes()), show(bytes("ab\\\r\nc^A\r")));

  t.machine.memory().write_bytes(seg, 0x200, Bytes{0, 0xEE, 0xEE});
  t.keyboard->type_text(bytes("z\r"));
  pc::Registers zero = dos(0x0A);
  zero.dx = 0x200;
  t.machine.interrupt(0x21, zero);
  EXPECT_EQ(hex(t.machine.memory().read_bytes(seg, 0x200, 3)), hex(Bytes{0, 0xEE, 0xEE}));
  EXPECT_EQ(t.keyboard->keys_left(), 2u) << "a record with no room reads no key";
}

// A read of the console handle gives one edited line with CR LF, across as
// many reads as it takes.
TEST(ConsoleServices, ReadingStandardInputGivesALine) {
  CaptureMachine t;
  t.keyboard->type_text(bytes("hi\rx"));
  auto read = [&](word count) {
    pc::Registers r = dos(0x3F);
    r.bx = 0;
    r.cx = count;
    r.dx = 0x300;
    t.machine.interrupt(0x21, r);
    return t.machine.memory().read_bytes(seg, 0x300, r.ax);
  };
  EXPECT_EQ(show(read(3)), show(bytes("hi\r")));
  EXPECT_EQ(show(read(3)), show(bytes("\n")));
  EXPECT_EQ(show(read(3)), "x");
  EXPECT_EQ(show(read(3)), "");
  EXPECT_EQ(show(t.console->bytes()), show(bytes("hi\r\nx")));
}

// Only display page 0 is on the screen.
TEST(Teletype, ShowsPageZeroOnly) {
  CaptureMachine t;
  for (word bx : {0x0000, 0x0107, 0x0300, 0x0007}) {
    pc::Registers r;
    r.ax = static_cast<word>(0x0E00 | ('A' + (bx >> 8)));
    r.bx = bx;
    EXPECT_EQ(t.machine.interrupt(0x10, r), pc::Service::handled);
  }
  EXPECT_EQ(show(t.console->bytes()), "AA");
  pc::Registers other;
  other.ax = 0x0003;  // set a video mode: the model has only its one
  EXPECT_EQ(t.machine.interrupt(0x10, other), pc::Service::not_offered);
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
  pc::Registers unknown = dos(0x0F);
  EXPECT_EQ(t.machine.interrupt(0x21, unknown), pc::Service::not_offered);
}

}  // namespace
}  // namespace test
