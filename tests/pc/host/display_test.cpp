// The display: how an attribute looks, the terminal drawing a screen and
// then only what changed, and code page 437 as UTF-8, checked against the
// Unicode table of the console font Debian ships for it.
#include <gtest/gtest.h>
#include <zlib.h>

#include <set>
#include <string>
#include <vector>

#include "pc/host/cp437.h"
#include "pc/host/display.h"
#include "support/bytes.h"

namespace test {
namespace {

using pc::make_word;

// An attribute's colours: colour text with blinking or bright backgrounds,
// and the monochrome adapter's five looks.
TEST(Display, AttributesLookAsTheCardShowsThem) {
  struct Row {
    byte attribute;
    bool blink, monochrome;
    pc::CellLook look;
  };
  const std::vector<Row> rows = {
      {0x07, true, false, {7, 0, false, false}},   {0x1E, true, false, {14, 1, false, false}},
      {0x9F, true, false, {15, 1, true, false}},   {0x9F, false, false, {15, 9, false, false}},
      {0x07, true, true, {7, 0, false, false}},    {0x0F, true, true, {15, 0, false, false}},
      {0x01, true, true, {7, 0, false, true}},     {0x70, true, true, {0, 7, false, false}},
      {0x00, true, true, {0, 0, false, false}},    {0x88, false, true, {0, 0, false, false}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(hex_word(r.attribute));
    EXPECT_EQ(pc::look_of(r.attribute, r.blink, r.monochrome), r.look);
  }
  EXPECT_EQ(pc::sgr_of({2, 0, false, false}, false), "\x1b[0;32;40m") << "the PC's green is the terminal's green";
  EXPECT_EQ(pc::sgr_of({9, 4, true, false}, false), "\x1b[0;94;41;5m");
  EXPECT_EQ(pc::sgr_of({6, 0, false, false}, true), "\x1b[0;38;2;170;85;0;48;2;0;0;0m") << "brown, not dark yellow";
}

pc::TextScreen screen_with(int row, int column, word cell) {
  pc::TextScreen s;
  s.cells[static_cast<std::size_t>(row * 80 + column)] = cell;
  return s;
}

// The first screen clears the terminal and draws every cell; the next draws
// only the run that changed, placed and coloured; a hidden cursor is hidden.
TEST(Display, TerminalDrawsOnlyWhatChanged) {
  pc::TextScreen first = screen_with(0, 0, 0x0241);
  std::string all = pc::terminal_update(first, std::nullopt, false);
  EXPECT_EQ(all.rfind("\x1b[0m\x1b[H\x1b[2J\x1b[1;1H\x1b[0;32;40mA\x1b[0;37;40m ", 0), 0u) << show(bytes(all));
  EXPECT_NE(all.find("\x1b[?25h"), std::string::npos);

  pc::TextScreen second = first;
  second.cells[10 * 80 + 5] = make_word(0x1F, 0xC9);  // a box corner, white on blue
  second.cells[10 * 80 + 6] = make_word(0x1F, 0xCD);
  second.cursor_visible = false;
  std::string changed = pc::terminal_update(second, first, false);
  EXPECT_EQ(changed, "\x1b[11;6H\x1b[0;97;44m\xE2\x95\x94\xE2\x95\x90\x1b[0m\x1b[?25l") << show(bytes(changed));
  EXPECT_EQ(pc::terminal_update(second, second, false), "") << "nothing changed, nothing sent";
}

// A terminal smaller than the screen shows the part around the cursor,
// moved as little as keeps the cursor in view; one big enough shows all.
TEST(Display, TerminalSmallerThanTheScreenFollowsTheCursor) {
  struct Row {
    int rows, columns;          // the terminal's
    int cursor_row, cursor_column;
    int shown_row, shown_column;  // the view before
    int first_row, first_column;
  };
  const std::vector<Row> table = {
      {24, 80, 24, 0, 0, 0, 1, 0},    // the last row, below the view: it moves one down
      {24, 80, 0, 0, 1, 0, 0, 0},     // above it: up to the cursor
      {24, 80, 10, 0, 1, 0, 1, 0},    // inside it: it stays
      {30, 100, 24, 79, 0, 0, 0, 0},  // big enough: the whole screen
      {10, 40, 12, 50, 0, 0, 3, 11},
      {10, 40, 24, 79, 0, 0, 15, 40},  // never past the screen's ends
  };
  for (const Row& r : table) {
    pc::TextScreen screen;
    screen.cursor_row = r.cursor_row;
    screen.cursor_column = r.cursor_column;
    pc::TerminalSize view =
        pc::view_for(screen, {r.rows, r.columns}, {r.rows, r.columns, r.shown_row, r.shown_column});
    EXPECT_EQ(view.first_row, r.first_row) << r.rows << "x" << r.columns << " at " << r.cursor_row;
    EXPECT_EQ(view.first_column, r.first_column) << r.rows << "x" << r.columns << " at " << r.cursor_column;
  }

  // Drawn from its view: the screen's row 25 on the terminal's row 24,
  // the cursor there too; nothing beyond the terminal's edge.
  pc::TextScreen s = screen_with(24, 79, 0x0758);
  s.cursor_row = 24;
  s.cursor_column = 3;
  std::string out = pc::terminal_update(s, std::nullopt, false, {24, 80, 1, 0});
  EXPECT_NE(out.find("\x1b[24;1H" + std::string(79, ' ') + "X"), std::string::npos) << show(bytes(out));
  EXPECT_EQ(out.find("\x1b[25;"), std::string::npos);
  EXPECT_NE(out.find("\x1b[24;4H\x1b[?25h"), std::string::npos) << "the cursor in view";
  std::string narrow = pc::terminal_update(s, std::nullopt, false, {25, 40});
  EXPECT_EQ(narrow.find("X"), std::string::npos) << "column 80 is past a view of 40 from the left";
}

// Typed characters beyond ASCII come as their code page 437 codes.
TEST(Cp437, CharactersReadBackToTheirCodes) {
  for (unsigned c = 1; c < 0x100; ++c) {
    std::optional<byte> back = pc::unicode_to_cp437(pc::cp437_to_unicode(static_cast<byte>(c)));
    ASSERT_TRUE(back) << hex_word(static_cast<word>(c));
    EXPECT_EQ(*back, c);
  }
  EXPECT_FALSE(pc::unicode_to_cp437(U'\u20AC')) << "the euro sign is no code of 437";
}

// Each code's character is one the font's own table gives its glyph (00h,
// which shows nothing, excepted).
TEST(Cp437, AgreesWithTheConsoleFontsUnicodeTable) {
  const char* path = "/usr/share/consolefonts/default8x16.psf.gz";
  gzFile in = gzopen(path, "rb");
  if (!in) GTEST_SKIP() << path << " is missing (Debian's console-data; scripts/setup.sh installs it)";
  Bytes font;
  byte chunk[4096];
  for (int n; (n = gzread(in, chunk, sizeof chunk)) > 0;) font.insert(font.end(), chunk, chunk + n);
  gzclose(in);
  ASSERT_GE(font.size(), 4u + 256 * 16);
  ASSERT_EQ(font[0], 0x36);
  ASSERT_TRUE(font[2] & 0x02) << "the font has a Unicode table";
  std::size_t at = 4 + 256 * std::size_t{font[3]};
  for (int glyph = 0; glyph < 256; ++glyph) {
    std::set<char32_t> shows;
    for (; at + 1 < font.size(); at += 2) {
      char32_t cp = static_cast<char32_t>(font[at] | font[at + 1] << 8);
      if (cp == 0xFFFF) break;
      shows.insert(cp);
    }
    at += 2;
    if (glyph == 0) continue;
    EXPECT_TRUE(shows.count(pc::cp437_to_unicode(static_cast<byte>(glyph)))) << "code " << hex_word(static_cast<word>(glyph));
  }
  std::string utf8;
  pc::append_utf8(utf8, pc::cp437_to_unicode(0x01));
  pc::append_utf8(utf8, pc::cp437_to_unicode(0x82));
  pc::append_utf8(utf8, pc::cp437_to_unicode('A'));
  EXPECT_EQ(utf8, "\xE2\x98\xBA\xC3\xA9" "A");
}

}  // namespace
}  // namespace test
