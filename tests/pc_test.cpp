// The PC model's memory, prefix and the first DOS services, reached through
// registers as an emulated program reaches them.
#include <gtest/gtest.h>

#include "pc/dos/psp.h"
#include "support/bytes.h"
#include "support/test_machine.h"

namespace test {
namespace {

TEST(Memory, SegmentOffsetAddressesOverlap) {
  CaptureMachine t;
  pc::Memory& m = t.machine.memory();
  m.write_byte(0x1234, 0x0010, 0x5A);
  EXPECT_EQ(m.read_byte(0x1235, 0x0000), 0x5A);
  EXPECT_EQ(pc::to_linear(0x1234, 0x0010), 0x12350u);
}

TEST(Memory, WordAtSegmentEndWrapsInsideTheSegment) {
  CaptureMachine t;
  pc::Memory& m = t.machine.memory();
  m.write_word(0x2000, 0xFFFF, 0xBEEF);
  EXPECT_EQ(m.read_byte(0x2000, 0xFFFF), 0xEF);
  EXPECT_EQ(m.read_byte(0x2000, 0x0000), 0xBE);
  EXPECT_EQ(m.read_byte(0x3000, 0x0000), 0x00) << "the high byte must not land past the segment";
  EXPECT_EQ(m.read_word(0x2000, 0xFFFF), 0xBEEF);
}

TEST(Memory, AddressesPastTheMegabyteWrapToItsBottom) {
  CaptureMachine t;
  pc::Memory& m = t.machine.memory();
  m.write_byte(0xFFFF, 0x0010, 0x77);
  EXPECT_EQ(m.read_byte(0x0000, 0x0000), 0x77);
}

// The tail a command interpreter builds: a space before each word, cut at
// 126 characters, empty for no words.
TEST(CommandTail, BuiltAsACommandInterpreterDoes) {
  struct Row {
    std::vector<std::string> words;
    Bytes tail;
  };
  const std::vector<Row> rows = {
      {{}, bytes("")},
      {{"a"}, bytes(" a")},
      {{"ab", "c d"}, bytes(" ab c d")},
      {{""}, bytes(" ")},
      {{std::string(200, 'x')}, bytes(" ") + repeat('x', 125)},
      {{std::string(124, 'x'), "yz"}, bytes(" ") + repeat('x', 124) + bytes(" ")},
  };
  for (const Row& r : rows) EXPECT_EQ(show(pc::command_tail(r.words)), show(r.tail));
}

TEST(Prefix, HoldsInt20MemoryTopAndTheTailWithItsCarriageReturn) {
  CaptureMachine t;
  pc::write_prefix(t.machine.memory(), 0x0100, 0x9000, bytes(" hi"));
  Bytes p = t.machine.memory().read_bytes(0x0100, 0, 0x100);
  EXPECT_EQ(p[0], 0xCD);
  EXPECT_EQ(p[1], 0x20);
  EXPECT_EQ(p[2] | p[3] << 8, 0x9000);
  EXPECT_EQ(p[0x80], 3);
  EXPECT_EQ(show(Bytes(p.begin() + 0x81, p.begin() + 0x85)), show(bytes(" hi\r")));
}

TEST(Prefix, LongestTailEndsAtTheLastByte) {
  CaptureMachine t;
  pc::write_prefix(t.machine.memory(), 0x0100, 0x9000, repeat('q', 126));
  EXPECT_EQ(t.machine.memory().read_byte(0x0100, 0x80), 126);
  EXPECT_EQ(t.machine.memory().read_byte(0x0100, 0xFF), 0x0D);
  EXPECT_EQ(t.machine.memory().read_byte(0x0110, 0x00), 0x00) << "nothing past the prefix";
}

pc::Registers dos(byte function, pc::segment ds = 0, word dx = 0) {
  pc::Registers r;
  r.set_ah(function);
  r.ds = ds;
  r.dx = dx;
  return r;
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

TEST(Terminate, EndsTheProgramWithAlAsReturnCode) {
  CaptureMachine t;
  pc::Registers regs = dos(0x4C);
  regs.set_al(0xC8);
  EXPECT_EQ(t.machine.interrupt(0x21, regs), pc::Service::handled);
  EXPECT_TRUE(t.machine.ended());
  EXPECT_EQ(t.machine.return_code(), 0xC8);
}

TEST(Dispatch, FunctionsAndInterruptsOutsideTheModelAreNotOffered) {
  CaptureMachine t;
  pc::Registers regs = dos(0x99);
  EXPECT_EQ(t.machine.interrupt(0x21, regs), pc::Service::not_offered);
  pc::Registers other;
  EXPECT_EQ(t.machine.interrupt(0x33, other), pc::Service::not_offered);
  EXPECT_FALSE(t.machine.ended());
}

}  // namespace
}  // namespace test
