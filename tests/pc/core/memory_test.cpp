// Memory as the 8086 addresses it: segments that overlap, words that wrap
// inside their segment, addresses that wrap at the megabyte.
#include <gtest/gtest.h>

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

// A fill of words puts the value in each, low byte first, and nothing
// beyond; one that runs past the segment's end goes on at its offset 0.
TEST(Memory, WordFillsCoverTheirCountAndWrapInsideTheSegment) {
  struct Row {
    const char* what;
    pc::word offset;
    std::size_t count;
  };
  const Row rows[] = {
      {"one word", 0x0100, 1},
      {"an odd count", 0x0101, 7},
      {"a screen's blanks", 0x0000, 0x4000},
      {"across the segment's end", 0xFFFA, 5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    CaptureMachine t;
    pc::Memory& m = t.machine.memory();
    const pc::segment seg = 0x5000;
    const pc::word after = static_cast<pc::word>(row.offset + 2 * row.count);
    m.write_byte(seg, after, 0xCC);
    m.fill_words(seg, row.offset, row.count, 0x0720);
    for (std::size_t i = 0; i < row.count; ++i) {
      const pc::word at = static_cast<pc::word>(row.offset + 2 * i);
      ASSERT_EQ(m.read_byte(seg, at), 0x20) << "word " << i;
      ASSERT_EQ(m.read_byte(seg, static_cast<pc::word>(at + 1)), 0x07) << "word " << i;
    }
    EXPECT_EQ(m.read_byte(seg, after), 0xCC) << "the byte after the last word";
    EXPECT_EQ(m.read_byte(seg, static_cast<pc::word>(row.offset - 1)), 0x00) << "the byte before the first";
  }
}

}  // namespace
}  // namespace test
