// INT 16h over the BIOS keyboard buffer: keys waiting and not, a key looked
// at staying for the next read, keys stored by 05h, the shift flags, and
// DOS's console reading the same buffer.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "pc/bios/bios_data.h"
#include "pc/dos/services.h"
#include "pc/host/keyboard.h"
#include "support/bytes.h"
#include "support/test_machine.h"

namespace test {
namespace {

struct KeyCall {
  word ax, cx = 0;
  std::optional<word> ax_after = std::nullopt;  // AX as the call leaves it
  std::optional<bool> zero = std::nullopt;      // ZF as it leaves it
};

struct KeyRow {
  std::string name;
  std::string typed;  // keys typed before the calls
  std::vector<KeyCall> calls;
  std::vector<std::pair<word, byte>> data = {};  // data area bytes set first
};

TEST(BiosKeyboard, ServicesOverTheBuffer) {
  const std::vector<KeyRow> rows = {
      {"01h with no key: ZF set", "", {{0x0100, 0, std::nullopt, true}}},
      {"01h shows the key, 00h then takes that same key", "a",
       {{0x0100, 0, 0x1E61, false}, {0x0100, 0, 0x1E61, false}, {0x0000, 0, 0x1E61}, {0x0100, 0, std::nullopt, true}}},
      {"keys come in the order typed", "xy", {{0x0000, 0, 0x2D78}, {0x1000, 0, 0x1579}}},
      {"11h and 10h as 01h and 00h", "q", {{0x1100, 0, 0x1071, false}, {0x1000, 0, 0x1071}}},
      {"05h stores a key that 00h then gives", "", {{0x0500, 0x3B00, 0x0500}, {0x0100, 0, 0x3B00, false}, {0x0000, 0, 0x3B00}}},
      {"05h into a buffer holding 15 keys answers AL = 1", "abcdefghijklmno",
       {{0x0100, 0, 0x1E61, false}, {0x0500, 0x1C0D, 0x0501}}},
      {"02h: the shift flags", "", {{0x0200, 0, 0x0243}}, {{pc::bda::shift_flags, 0x43}}},
      {"12h: the keys held in AH", "", {{0x1200, 0, 0x8943}},
       {{pc::bda::shift_flags, 0x43}, {pc::bda::shift_flags_2, 0x05}, {pc::bda::keyboard_mode, 0x08}}},
      {"00h once input has ended: Ctrl-Z", "", {{0x0000, 0, 0x2C1A}}},
  };
  for (const KeyRow& row : rows) {
    SCOPED_TRACE(row.name);
    CaptureMachine t;
    t.keyboard->type_text(bytes(row.typed));
    for (auto [field, value] : row.data) t.machine.memory().write_byte(pc::bios_data_segment, field, value);
    for (const KeyCall& call : row.calls) {
      SCOPED_TRACE(hex_word(call.ax));
      pc::Registers r;
      r.ax = call.ax;
      r.cx = call.cx;
      ASSERT_EQ(t.machine.interrupt(0x16, r), pc::Service::handled);
      if (call.ax_after) {
        EXPECT_EQ(hex_word(r.ax), hex_word(*call.ax_after));
      }
      if (call.zero) {
        EXPECT_EQ(r.zero(), *call.zero);
      }
    }
  }
}

// A key looked at by 01h is in the buffer, between its head and tail, and
// DOS's 08h reads it and keys that 05h stored from there.
TEST(BiosKeyboard, DosReadsTheSameBuffer) {
  CaptureMachine t;
  t.keyboard->type_text(bytes("k"));
  pc::Registers r;
  r.ax = 0x0100;
  t.machine.interrupt(0x16, r);
  pc::Memory& m = t.machine.memory();
  word head = m.read_word(pc::bios_data_segment, pc::bda::keyboard_head);
  EXPECT_EQ(m.read_word(pc::bios_data_segment, pc::bda::keyboard_tail), head + 2);
  EXPECT_EQ(hex_word(m.read_word(pc::bios_data_segment, head)), "256Bh");
  EXPECT_EQ(t.keyboard->keys_left(), 0u);
  EXPECT_TRUE(pc::dos_input_waiting(t.machine));
  EXPECT_EQ(pc::dos_character_input(t.machine), 'k');
  r.ax = 0x0500;
  r.cx = 0x1F73;
  t.machine.interrupt(0x16, r);
  EXPECT_EQ(pc::dos_character_input(t.machine), 's');
  EXPECT_FALSE(pc::dos_input_waiting(t.machine));
}

}  // namespace
}  // namespace test
