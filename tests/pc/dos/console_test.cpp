// The DOS console services, reached through registers as an emulated
// program reaches them: console input, redirected input, the line editor,
// and 09h's text up to its "$".
#include <gtest/gtest.h>

#include <fstream>

#include "dosrun/launch.h"
#include "pc/dos/services.h"
#include "pc/host/keyboard.h"
#include "support/bytes.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"
#include "support/watchdog.h"

namespace test {
namespace {

constexpr pc::segment seg = 0x3000;

// Redirected input is handle 0's file, which the character services read:
// 08h each byte as it is, 03h included, showing nothing, while 0Ah edits
// its bytes as typed keys and echoes them; then a 3Fh read of handle 0
// takes what follows, LF and all; at the end 08h gives 1Ah.
TEST(ConsoleServices, RedirectedInputIsReadAsAFile) {
  CaptureMachine t(Streams{bytes("ab\x03\x08" "c\x1B\x7Fxy\r\nd")});
  std::vector<byte> got;
  for (int i = 0; i < 4; ++i) got.push_back(pc::dos_character_input(t.machine));
  EXPECT_EQ(hex(got), "61 62 03 08");
  EXPECT_FALSE(t.machine.ended());
  EXPECT_TRUE(t.console->bytes().empty()) << "08h shows nothing";
  t.machine.memory().write_byte(seg, 0, 5);
  pc::dos_buffered_input(t.machine, seg, 0);
  EXPECT_EQ(hex(t.machine.memory().read_bytes(seg, 1, 4)), "02 78 79 0D");
  EXPECT_EQ(show(t.console->bytes()), "c\\<0D><0A>xy<0D>");
  pc::DosResult<word> read = pc::dos_read(t.machine, 0, seg, 0x40, 10);
  ASSERT_FALSE(read.failed());
  EXPECT_EQ(read.value(), 2);
  EXPECT_EQ(show(t.machine.memory().read_bytes(seg, 0x40, 2)), "<0A>d");
  EXPECT_EQ(pc::dos_character_input(t.machine), 0x1A);
}

// A file that a program puts on handle 0 (46h), as a command interpreter
// does for "<", is what the character services read, typed keys or not:
// 0Bh tells whether a byte is left, 01h echoes what it takes through
// handle 1, 0Ah takes the line; at its end 08h gives 1Ah.
TEST(ConsoleServices, ServicesReadAFileOnHandleZero) {
  CaptureMachine t;
  t.keyboard->type_text(bytes("k"));
  std::filesystem::path in = t.drive_root() / "IN.TXT";
  { std::ofstream(in) << "ab\rc"; }
  t.machine.memory().write_bytes(seg, 0x100, bytes("IN.TXT") + Bytes{0});
  pc::DosResult<word> h = pc::dos_open(t.machine, seg, 0x100, 0);
  ASSERT_FALSE(h.failed());
  ASSERT_FALSE(pc::dos_force_duplicate(t.machine, h.value(), 0).failed());
  EXPECT_TRUE(pc::dos_input_waiting(t.machine));
  EXPECT_EQ(pc::dos_character_input_echo(t.machine), 'a');
  t.machine.memory().write_byte(seg, 0, 10);
  pc::dos_buffered_input(t.machine, seg, 0);
  EXPECT_EQ(hex(t.machine.memory().read_bytes(seg, 1, 3)), "01 62 0D");
  EXPECT_EQ(pc::dos_character_input(t.machine), 'c');
  EXPECT_FALSE(pc::dos_input_waiting(t.machine));
  EXPECT_EQ(pc::dos_character_input(t.machine), 0x1A);
  EXPECT_EQ(show(t.console->bytes()), "ab<0D>");
  EXPECT_EQ(t.keyboard->keys_left(), 1u) << "the typed key is left alone";
}

pc::Registers dos(byte function, pc::segment ds = seg, word dx = 0) {
  pc::Registers r;
  r.set_ah(function);
  r.ds = ds;
  r.dx = dx;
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

// One 0Ah call over a line, typed or from handle 0's file: the record's
// count and characters, and the echo.
struct EditedLine {
  std::string characters, echo;
};
EditedLine edit_line(CaptureMachine& t, byte capacity, const std::string& template_line = {}) {
  // The record's last line, with its count and CR, is the template.
  t.machine.memory().write_bytes(seg, 0x100, Bytes{capacity, static_cast<byte>(template_line.size())} +
                                                  bytes(template_line) + Bytes{0x0D});
  std::size_t shown = t.console->bytes().size();
  pc::Registers r = dos(0x0A);
  r.dx = 0x100;
  t.machine.interrupt(0x21, r);
  byte count = t.machine.memory().read_byte(seg, 0x101);
  EXPECT_EQ(t.machine.memory().read_byte(seg, static_cast<word>(0x102 + count)), 0x0D) << "the CR after the line";
  Bytes chars = t.machine.memory().read_bytes(seg, 0x102, count);
  Bytes echo(t.console->bytes().begin() + static_cast<std::ptrdiff_t>(shown), t.console->bytes().end());
  return {show(chars), show(echo)};
}

// The line editor over a file's bytes, as over typed keys: each row is the
// bytes of handle 0, the lines successive 0Ah calls take from them, and
// all they echo.
TEST(ConsoleServices, LineEditorOverAFilesBytes) {
  struct Row {
    std::string input;
    std::vector<std::string> lines;
    std::string echo;
    byte capacity = 20;
    std::string template_line = {};
  };
  const std::vector<Row> rows = {
      {"one\r\ntwo\r\n", {"one", "two"}, "one<0D>two<0D>"},  // the LF after a CR begins the next call: dropped
      {"\nab\r", {"ab"}, "ab<0D>"},
      {"a\nb\r", {"ab"}, "a<0D><0A>b<0D>"},  // a later LF: a new line on the screen, not in the record
      {"ab\bc\r", {"ac"}, "ab<08> <08>c<0D>"},
      {"ab\x7f" "c\r", {"ac"}, "ab<08> <08>c<0D>"},
      {"\x01\b\r", {""}, "^A<08> <08><08> <08><0D>"},  // ^A's echo takes two columns back
      {"ab\x1b" "cd\r", {"cd"}, "ab\\<0D><0A>cd<0D>"},
      {"a\x06" "b\r", {"ab"}, "ab<0D>"},  // ^F does nothing
      {"a\x03" "b\r", {"a<03>b"}, "a^Cb<0D>"},  // no Ctrl-C in a file: a byte like any other
      {"abcd\r", {"ab"}, "ab<07><07><0D>", 3},
      {"ab", {"ab"}, "ab"},  // the file ends the line
      {std::string("\0\x3D\r", 3), {"hello"}, "hello<0D>", 20, "hello"},  // F3
      {std::string("\0\x3B\0\x3Bx\0\x3D\r", 9), {"abxd"}, "abxd<0D>", 20, "abcd"},  // F1 F1, x over c, F3
  };
  for (const Row& r : rows) {
    CaptureMachine t(Streams{bytes(r.input)});
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < r.lines.size(); ++i) lines.push_back(edit_line(t, r.capacity, r.template_line).characters);
    EXPECT_EQ(lines, r.lines) << show(bytes(r.input));
    EXPECT_EQ(show(t.console->bytes()), r.echo) << show(bytes(r.input));
  }
}

std::vector<word> typed(const std::string& text) {
  std::vector<word> keys;
  for (char c : text) keys.push_back(pc::key_for_character(static_cast<byte>(c)));
  return keys;
}

// Keys one run after the other.
std::vector<word> seq(std::initializer_list<std::vector<word>> runs) {
  std::vector<word> all;
  for (const std::vector<word>& r : runs) all.insert(all.end(), r.begin(), r.end());
  return all;
}

// Typed keys: the editing keys and the template, which is the record's
// last line ("dir /w" in each row); a capacity of 0 reads nothing.
TEST(ConsoleServices, LineEditorTemplateKeys) {
  using namespace pc::key;
  constexpr word f2 = 0x3C00, f3 = 0x3D00, f4 = 0x3E00, f5 = 0x3F00, f6 = 0x4000;
  struct Row {
    std::string name;
    std::vector<word> keys;
    std::string characters, echo;
  };
  const std::vector<Row> rows = {
      {"F3: the rest of the template", {f3, enter}, "dir /w", "dir /w<0D>"},
      {"F1 and Right: one character each", {f1, right, enter}, "di", "di<0D>"},
      {"F2: up to a character", seq({{f2}, typed("/\r")}), "dir ", "dir <0D>"},
      {"F4: skips up to a character", seq({{f4}, typed("/"), {f3, enter}}), "/w",
       "/w<0D>"},
      {"Del: skips one", {del, del, f3, enter}, "r /w", "r /w<0D>"},
      {"typed over the template, then the rest", seq({typed("cd"), {f3, enter}}), "cdr /w", "cdr /w<0D>"},
      {"Ins: typed before the template", seq({{insert}, typed("x"), {f3, enter}}),
       "xdir /w", "xdir /w<0D>"},
      {"Backspace and Left take back, and the template's place too", seq({typed("abc"), {backspace, left, f3, enter}}),
       "air /w", "abc<08> <08><08> <08>ir /w<0D>"},
      {"F5: the line becomes the template", seq({typed("zz"), {f5, f3, enter}}), "zz", "zz@<0D><0A>zz<0D>"},
      {"F6: Ctrl-Z", {f6, enter}, "<1A>", "^Z<0D>"},
      {"Ctrl-J: a new line on the screen only", typed("a\nb\r"), "ab", "a<0D><0A>b<0D>"},
      {"Esc: afresh, and the template from its start", seq({typed("q\x1b"), {f3, enter}}), "dir /w",
       "q\\<0D><0A>dir /w<0D>"},
  };
  for (const Row& r : rows) {
    CaptureMachine t;
    t.keyboard->type(r.keys);
    EditedLine line = edit_line(t, 20, "dir /w");
    EXPECT_EQ(line.characters, r.characters) << r.name;
    EXPECT_EQ(line.echo, r.echo) << r.name;
  }

  CaptureMachine t;
  t.machine.memory().write_bytes(seg, 0x200, Bytes{0, 0xEE, 0xEE});
  t.keyboard->type_text(bytes("z\r"));
  pc::Registers zero = dos(0x0A);
  zero.dx = 0x200;
  t.machine.interrupt(0x21, zero);
  EXPECT_EQ(hex(t.machine.memory().read_bytes(seg, 0x200, 3)), hex(Bytes{0, 0xEE, 0xEE}));
  EXPECT_EQ(t.keyboard->keys_left(), 2u) << "a record with no room reads no key";
}

// Esc starts again under the line's first column, where the cursor stood
// when the line began.
TEST(ConsoleServices, LineEditorStartsAgainUnderTheFirstColumn) {
  CaptureMachine t;
  pc::Registers prompt = dos(0x09, seg, 0x300);
  t.machine.memory().write_bytes(seg, 0x300, bytes("C:\\>$"));
  t.machine.interrupt(0x21, prompt);
  t.keyboard->type_text(bytes("ab\x1b" "c\r"));
  EditedLine line = edit_line(t, 20);
  EXPECT_EQ(line.characters, "c");
  EXPECT_EQ(line.echo, "ab\\<0D><0A>    c<0D>");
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

// Function 09h writes the bytes before the first "$", control characters
// included, as one write to standard output.
TEST(DisplayString, WritesBytesBeforeTheFirstDollar) {
  struct Row {
    Bytes text;
    Bytes shown;
  };
  const std::vector<Row> rows = {
      {bytes("hello$"), bytes("hello")},
      {bytes("$"), bytes("")},
      {Bytes{0x1B, '[', 0x00, 0x0D, 0x0A, 0x9B, '$', 'x', '$'}, Bytes{0x1B, '[', 0x00, 0x0D, 0x0A, 0x9B}},
  };
  for (const Row& r : rows) {
    CaptureMachine t;
    t.machine.memory().write_bytes(0x3000, 0x0123, r.text);
    pc::Registers regs = dos(0x09, 0x3000, 0x0123);
    EXPECT_EQ(t.machine.interrupt(0x21, regs), pc::Service::handled);
    EXPECT_EQ(show(t.console->bytes()), show(r.shown));
    EXPECT_FALSE(t.machine.ended());
  }
}

TEST(DisplayString, TextRunsOnAcrossTheSegmentWrap) {
  CaptureMachine t;
  t.machine.memory().write_bytes(0x3000, 0xFFFE, bytes("ab"));
  t.machine.memory().write_bytes(0x3000, 0x0000, bytes("c$"));
  pc::Registers regs = dos(0x09, 0x3000, 0xFFFE);
  t.machine.interrupt(0x21, regs);
  EXPECT_EQ(show(t.console->bytes()), "abc");
}

// Redirected input that never brings a CR, as /dev/zero would.
class EndlessInput final : public pc::Keyboard {
 public:
  std::optional<word> read_key() override { return pc::key_for_byte(0); }
  bool is_terminal() const override { return false; }
  std::size_t read_bytes(std::span<byte> out) override {
    std::fill(out.begin(), out.end(), byte{0});
    return out.size();
  }
  bool key_ready() override { return true; }
};

// 0Ah over input that never ends its line reads until the budget, which
// counts each byte it takes, ends the run.
TEST(ConsoleServices, EndlessLineEndsWithTheBudget) {
  int status = within(std::chrono::seconds(20), [] {
    TempDir root;
    pc::Devices d;
    d.console = std::make_unique<pc::CapturedConsoleOutput>();
    d.keyboard = std::make_unique<EndlessInput>();
    d.printers = std::make_unique<pc::CapturedPrinters>();
    d.drives[pc::drive_index::c] = std::make_unique<pc::FolderDrive>(root.path().string());
    pc::Machine m(std::move(d));
    dosrun::Launch r = dosrun::launch(m, std::string(DOS_FIXTURE_DIR) + "/LINE.COM", {}, {1'000'000, true, nullptr});
    return r.status == 125 && r.error.find("ran out in INT 21h") != std::string::npos ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace test
