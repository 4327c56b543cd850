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

}  // namespace
}  // namespace test
