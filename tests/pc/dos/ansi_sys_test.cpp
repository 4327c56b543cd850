// What CON shows, as MS-DOS's ANSI.SYS shows it (and the BIOS teletype when
// ANSI.SYS is not loaded): each sequence's effect on the cells and the
// cursor, while the console's byte stream keeps every byte as written.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "pc/bios/bios_data.h"
#include "pc/dos/services.h"
#include "support/bytes.h"
#include "support/test_machine.h"

namespace test {
namespace {

using pc::make_word;

struct Cell {
  int row, column;
  word cell;
};

struct AnsiRow {
  std::string name;
  std::string shown;  // written to CON
  std::vector<Cell> cells;
  std::pair<int, int> cursor;
  bool ansi_sys = true;
  std::optional<byte> mode = std::nullopt;  // INT 10h 00h first
  std::string answer = {};                  // what DOS then reads as typed keys
  int columns = 80;
};

TEST(AnsiSys, SequencesOnTheScreen) {
  const std::string esc = "\x1b";
  const std::vector<AnsiRow> rows = {
      {"text in light grey", "ab", {{0, 0, 0x0761}, {0, 1, 0x0762}}, {0, 2}},
      {"SGR 32;40: green on black", esc + "[32;40mX", {{0, 0, 0x0258}}, {0, 1}},
      {"SGR 1;5;37;44: bright white on blue, blinking", esc + "[1;5;37;44mX", {{0, 0, 0x9F58}}, {0, 1}},
      {"SGR 0 and an empty SGR put back 07h", esc + "[31mA" + esc + "[0mB" + esc + "[35m" + esc + "[mC",
       {{0, 0, 0x0441}, {0, 1, 0x0742}, {0, 2, 0x0743}}, {0, 3}},
      {"SGR 7 reverses, 8 conceals", esc + "[7mA" + esc + "[0;8mB", {{0, 0, 0x7041}, {0, 1, 0x0042}}, {0, 2}},
      {"SGR 4 on a colour screen changes nothing", esc + "[4mU", {{0, 0, 0x0755}}, {0, 1}},
      {"SGR 4 underlines in mode 07h", esc + "[4mU", {{0, 0, 0x0155}}, {0, 1}, true, 0x07},
      {"CUP with H and f, from 1", esc + "[5;10Hx" + esc + "[2;3fy", {{4, 9, 0x0778}, {1, 2, 0x0779}}, {1, 3}},
      {"CUP with nothing given: home", "ab" + esc + "[Hc", {{0, 0, 0x0763}}, {0, 1}},
      {"CUP past the screen stops at its edge", esc + "[30;100H", {}, {24, 79}},
      {"up, down, forward, back", esc + "[10;10H" + esc + "[3A" + esc + "[B" + esc + "[5C" + esc + "[2D", {}, {7, 12}},
      {"moves stop at the edges", esc + "[99A" + esc + "[99D", {}, {0, 0}},
      {"save and restore the cursor", esc + "[3;4H" + esc + "[s" + esc + "[20;1H" + esc + "[u*", {{2, 3, 0x072A}}, {2, 4}},
      {"2J clears in the current colours and goes home", "x" + esc + "[44m" + esc + "[2J",
       {{0, 0, 0x1720}, {24, 79, 0x1720}}, {0, 0}},
      {"K erases to the line's end", "abcdef" + esc + "[1;3H" + esc + "[K",
       {{0, 0, 0x0761}, {0, 1, 0x0762}, {0, 2, 0x0720}, {0, 5, 0x0720}}, {0, 2}},
      {"line wrap: the 81st character starts the next line", std::string(81, 'w'), {{0, 79, 0x0777}, {1, 0, 0x0777}},
       {1, 1}},
      {"=7l: no wrap, the last column is written over", esc + "[=7l" + std::string(80, 'w') + "z",
       {{0, 79, 0x077A}, {1, 0, 0x0720}}, {0, 79}},
      {"?7h and 7h turn wrap back on", esc + "[=7l" + esc + "[?7h" + std::string(81, 'w'), {{1, 0, 0x0777}}, {1, 1}},
      {"=1h: the 40-column mode", esc + "[=1h" + std::string(41, 'v'), {{1, 0, 0x0776}}, {1, 1}, true, std::nullopt, {},
       40},
      {"6n: the cursor's place answered as typed keys", esc + "[3;5H" + esc + "[6n", {}, {2, 4}, true, std::nullopt,
       esc + "[03;05R"},
      {"key reassignment is refused and shows nothing", esc + "[0;59;\"dir\";13pok", {{0, 0, 0x076F}, {0, 1, 0x076B}},
       {0, 2}},
      {"ESC not followed by [ is a glyph", esc + "X", {{0, 0, 0x071B}, {0, 1, 0x0758}}, {0, 2}},
      {"a sequence ANSI.SYS does not know is dropped", esc + "[5za", {{0, 0, 0x0761}}, {0, 1}},
      {"CR, LF, BS and BEL", "ab\x08" "c\x07\r\nd", {{0, 0, 0x0761}, {0, 1, 0x0763}, {1, 0, 0x0764}}, {1, 1}},
      {"LF on the last line scrolls, the new line in the current colours",
       esc + "[25;1H" + esc + "[33mq\n",
       {{23, 0, 0x0671}, {24, 0, 0x0620}, {24, 79, 0x0620}},
       {24, 1}},
      {"a tab goes on to the next multiple of 8", "a\tb\tc", {{0, 8, 0x0762}, {0, 16, 0x0763}, {0, 1, 0x0720}}, {0, 17}},
      {"without ANSI.SYS the sequence shows as it is", esc + "[32mG",
       {{0, 0, 0x071B}, {0, 1, 0x075B}, {0, 4, 0x076D}, {0, 5, 0x0747}}, {0, 6}, false},
  };
  for (const AnsiRow& row : rows) {
    SCOPED_TRACE(row.name);
    CaptureMachine t;
    t.machine.ansi_sys_loaded = row.ansi_sys;
    if (row.mode) {
      pc::Registers r;
      r.ax = *row.mode;
      t.machine.interrupt(0x10, r);
    }
    pc::write_standard_output(t.machine, bytes(row.shown));
    EXPECT_EQ(show(t.console->bytes()), show(bytes(row.shown))) << "the byte stream keeps every byte";
    pc::TextScreen s = t.machine.screen();
    EXPECT_EQ(s.columns, row.columns);
    for (const Cell& c : row.cells)
      EXPECT_EQ(hex_word(s.cell(c.row, c.column)), hex_word(c.cell)) << "cell " << c.row << "," << c.column;
    word cursor = t.machine.memory().read_word(pc::bios_data_segment, pc::bda::cursor);
    EXPECT_EQ(pc::high_byte(cursor), row.cursor.first) << "cursor row";
    EXPECT_EQ(pc::low_byte(cursor), row.cursor.second) << "cursor column";
    std::string answer;
    while (pc::dos_input_waiting(t.machine)) answer += static_cast<char>(pc::dos_character_input(t.machine));
    EXPECT_EQ(show(bytes(answer)), show(bytes(row.answer)));
  }
}

// COLOUR.EXE's sequence then a line: the line shows green on black, as the
// utility means it to on a DOS screen.
TEST(AnsiSys, TheColourSequenceTurnsWhatFollowsGreen) {
  CaptureMachine t;
  pc::write_standard_output(t.machine, Bytes{0x1B, '[', '3', '2', ';', '4', '0', 'm'});
  EXPECT_EQ(t.machine.ansi_sys.attribute(), 0x02);
  pc::write_standard_output(t.machine, bytes("ok\r\n"));
  EXPECT_EQ(hex_word(t.machine.screen().cell(0, 0)), hex_word(make_word(0x02, 'o')));
}

}  // namespace
}  // namespace test
