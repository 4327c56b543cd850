// Memory as the 8086 addresses it: segments that overlap, words that wrap
// inside their segment, addresses that wrap at the megabyte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// A fill or a copy of bytes puts each at its offset in the segment, wrapping
// inside it, and an address past the megabyte wraps to its bottom, whether
// the run is one host copy (nothing wraps) or not; nothing beyond is touched.
TEST(Memory, ByteFillsAndCopiesWrapAsTheirBytesWould) {
  struct Row {
    const char* what;
    pc::segment seg;
    pc::word offset;
    std::size_t count;
  };
  const Row rows[] = {
      {"inside the segment", 0x5000, 0x0100, 300},
      {"up to the segment's last byte", 0x5000, 0xFFF0, 16},
      {"one byte across the segment's end", 0x5000, 0xFFF0, 17},
      {"up to the megabyte's last byte", 0xFFFF, 0x0008, 8},
      {"one byte past the megabyte", 0xFFFF, 0x0008, 9},
      {"none", 0x5000, 0x0100, 0},
  };
  for (bool copy : {false, true}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.what) + (copy ? ", copied" : ", filled"));
      CaptureMachine t;
      pc::Memory& m = t.machine.memory();
      const auto at = [&](std::size_t i) { return static_cast<pc::word>(row.offset + i); };
      const auto value = [&](std::size_t i) { return copy ? static_cast<pc::byte>(i + 1) : pc::byte{0x5A}; };
      const pc::word before = static_cast<pc::word>(row.offset - 1);
      m.write_byte(row.seg, at(row.count), 0xCC);
      m.write_byte(row.seg, before, 0xCC);
      if (copy) {
        std::vector<pc::byte> bytes(row.count);
        for (std::size_t i = 0; i < row.count; ++i) bytes[i] = value(i);
        m.write_bytes(row.seg, row.offset, bytes);
      } else {
        m.fill(row.seg, row.offset, row.count, 0x5A);
      }
      for (std::size_t i = 0; i < row.count; ++i) ASSERT_EQ(m.read_byte(row.seg, at(i)), value(i)) << "byte " << i;
      EXPECT_EQ(m.read_byte(row.seg, at(row.count)), 0xCC) << "the byte after the last";
      EXPECT_EQ(m.read_byte(row.seg, before), 0xCC) << "the byte before the first";
      const pc::linear next_segment = pc::to_linear(row.seg, 0xFFFF) + 1;
      if (row.offset + row.count > 0x10000) {
        EXPECT_EQ(m.read_byte(static_cast<pc::segment>(next_segment / 16), 0), 0x00) << "nothing past the segment";
      }
    }
  }
}

}  // namespace
}  // namespace test
