// The program segment prefix and the command tail it holds.
#include <gtest/gtest.h>

#include "pc/dos/psp.h"
#include "support/bytes.h"
#include "support/test_machine.h"

namespace test {
namespace {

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

}  // namespace
}  // namespace test
