// INT 10h as the PC BIOS documents it, through the machine's interrupt
// entry: each function's effect on the cells, the attributes, the cursor and
// the BIOS data area, and what it answers.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "pc/bios/bios_data.h"
#include "pc/bios/video_card.h"
#include "support/bytes.h"
#include "support/test_machine.h"

namespace test {
namespace {

using pc::high_byte;
using pc::low_byte;
using pc::make_word;

constexpr pc::segment colour_memory = 0xB800, text_segment = 0x3000;
constexpr word text_offset = 0x0100;

struct Call {
  word ax, bx = 0, cx = 0, dx = 0;
  Bytes text = {};  // at ES:BP for 13h
};

struct Cell {
  int row, column;
  word cell;
  byte page = 0;
};

struct Data {
  word field;
  int size;  // 1 or 2 bytes
  word value;
};

struct Answer {
  std::optional<word> ax, bx, cx, dx;
};

struct VideoRow {
  std::string name;
  std::vector<Call> calls;  // the last one's answer is checked
  std::vector<Cell> cells = {};
  std::optional<std::pair<int, int>> cursor = {};  // page 0's row and column in the data area
  std::vector<Data> data = {};
  Answer answer = {};
  bool patterned = false;  // page 0 filled first with pattern() cells
  bool offered = true;
  std::string stream = {};  // the console's byte stream
};

// A cell that tells where it was: the column's letter, the row as attribute.
word pattern(int row, int column) { return make_word(static_cast<byte>(0x10 + row), static_cast<byte>('A' + column % 26)); }

word blank(byte attribute) { return make_word(attribute, ' '); }

TEST(BiosVideo, FunctionsAsTheBiosDocumentsThem) {
  const word a24 = high_byte(pattern(24, 0));
  const std::vector<VideoRow> rows = {
      {"00h 03h clears to grey spaces and resets the data area",
       {{0x0200, 0, 0, 0x050A}, {0x0003}},
       {{0, 0, 0x0720}, {24, 79, 0x0720}},
       std::make_pair(0, 0),
       {{pc::bda::video_mode, 1, 0x03}, {pc::bda::columns, 2, 80}, {pc::bda::page_size, 2, 0x1000},
        {pc::bda::crtc_port, 2, 0x3D4}, {pc::bda::rows_less_one, 1, 24}, {pc::bda::character_height, 2, 16},
        {pc::bda::cursor_start, 1, 0x06}, {pc::bda::cursor_end, 1, 0x07}, {pc::bda::equipment, 2, 0x4061}},
       {},
       true},
      {"00h with bit 7 keeps video memory, and 0Fh tells", {{0x0083}, {0x0F00}}, {{3, 4, pattern(3, 4)}}, {}, {},
       {0x5083, {}, {}, {}}, true},
      {"00h 07h: monochrome, the equipment word and the display combination follow",
       {{0x0007}, {0x1A00}},
       {},
       {},
       {{pc::bda::video_mode, 1, 0x07}, {pc::bda::crtc_port, 2, 0x3B4}, {pc::bda::equipment, 2, 0x4071},
        {pc::bda::character_height, 2, 14}},
       {0x1A1A, 0x0007, {}, {}}},
      {"00h 01h: 40 columns", {{0x0001}, {0x0F00}}, {}, {}, {{pc::bda::columns, 2, 40}, {pc::bda::page_size, 2, 0x0800}},
       {0x2801, {}, {}, {}}},
      {"00h 13h: a graphics mode is set", {{0x0013}}, {}, {}, {{pc::bda::video_mode, 1, 0x13}}},
      {"00h 42h, no such mode, changes nothing", {{0x0042}}, {{0, 0, pattern(0, 0)}}, {}, {{pc::bda::video_mode, 1, 0x03}},
       {}, true},
      {"01h: the cursor's lines, 20h hides it", {{0x0100, 0, 0x2000}}, {}, {},
       {{pc::bda::cursor_start, 1, 0x20}, {pc::bda::cursor_end, 1, 0x00}}},
      {"02h then 03h: the cursor and its shape", {{0x0200, 0, 0, 0x050A}, {0x0300}}, {}, std::make_pair(5, 10), {},
       {{}, {}, 0x0607, 0x050A}},
      {"02h on page 2 keeps page 0's", {{0x0200, 0x0200, 0, 0x0304}, {0x0300, 0x0200}}, {}, std::make_pair(0, 0),
       {{static_cast<word>(pc::bda::cursor + 4), 2, 0x0304}}, {{}, {}, {}, 0x0304}},
      {"05h shows page 1", {{0x0501}, {0x0F00}}, {}, {},
       {{pc::bda::active_page, 1, 1}, {pc::bda::page_start, 2, 0x1000}}, {{}, 0x0100, {}, {}}},
      {"05h with no such page changes nothing", {{0x0509}}, {}, {}, {{pc::bda::active_page, 1, 0}}},
      {"06h scrolls a window up two lines, opening them in BH",
       {{0x0602, 0x4F00, 0x050A, 0x0A14}},
       {{5, 10, pattern(7, 10)}, {8, 20, pattern(10, 20)}, {9, 10, blank(0x4F)}, {10, 20, blank(0x4F)},
        {5, 9, pattern(5, 9)}, {11, 10, pattern(11, 10)}, {4, 15, pattern(4, 15)}},
       {},
       {},
       {},
       true},
      {"06h with AL 0 blanks the window", {{0x0600, 0x1E00, 0x0000, 0x0101}},
       {{0, 0, blank(0x1E)}, {1, 1, blank(0x1E)}, {2, 0, pattern(2, 0)}, {0, 2, pattern(0, 2)}}, {}, {}, {}, true},
      {"06h with more lines than the window blanks it", {{0x0609, 0x1E00, 0x0000, 0x0101}},
       {{0, 0, blank(0x1E)}, {1, 1, blank(0x1E)}}, {}, {}, {}, true},
      {"06h over the screen's edges is cut there", {{0x0601, 0x0700, 0x144A, 0x1E5A}},
       {{20, 79, pattern(21, 79)}, {24, 79, blank(0x07)}, {24, 74, blank(0x07)}, {20, 73, pattern(20, 73)}}, {}, {}, {},
       true},
      {"07h scrolls the whole screen down", {{0x0701, 0x0200, 0x0000, 0x184F}},
       {{1, 0, pattern(0, 0)}, {24, 79, pattern(23, 79)}, {0, 0, blank(0x02)}, {0, 79, blank(0x02)}}, {}, {}, {}, true},
      {"08h reads the cell at the cursor", {{0x0200, 0, 0, 0x0304}, {0x0800}}, {}, {}, {}, {pattern(3, 4), {}, {}, {}},
       true},
      {"09h writes CX cells past the line's end; the cursor stays",
       {{0x0200, 0, 0, 0x004E}, {0x0958, 0x001E, 5}},
       {{0, 78, 0x1E58}, {0, 79, 0x1E58}, {1, 0, 0x1E58}, {1, 2, 0x1E58}, {1, 3, pattern(1, 3)}},
       std::make_pair(0, 78),
       {},
       {},
       true},
      {"0Ah writes characters and keeps each cell's attribute", {{0x0200, 0, 0, 0x0102}, {0x0A2A, 0, 2}},
       {{1, 2, make_word(0x11, '*')}, {1, 3, make_word(0x11, '*')}, {1, 4, pattern(1, 4)}}, std::make_pair(1, 2), {}, {},
       true},
      {"0Eh: CR, LF, BS and BEL move the cursor or nothing",
       {{0x0E41}, {0x0E42}, {0x0E08}, {0x0E07}, {0x0E43}, {0x0E0D}, {0x0E0A}, {0x0E44}},
       {{0, 0, 0x0741}, {0, 1, 0x0743}, {1, 0, 0x0744}, {0, 2, 0x0720}},
       std::make_pair(1, 1),
       {},
       {},
       false,
       true,
       "AB\x08\x07" "C\r\nD"},
      {"0Eh at the bottom right scrolls, the new line in the attribute at the cursor",
       {{0x0200, 0, 0, 0x184F}, {0x0E5A}},
       {{23, 79, make_word(high_byte(pattern(24, 79)), 'Z')}, {0, 0, pattern(1, 0)}, {24, 0, blank(static_cast<byte>(a24))},
        {24, 79, blank(static_cast<byte>(a24))}},
       std::make_pair(24, 0),
       {},
       {},
       true,
       true,
       "Z"},
      {"0Eh to page 1 writes there and not on the stream", {{0x0E51, 0x0100}},
       {{0, 0, 0x0751, 1}, {0, 0, 0x0720, 0}}, {}, {{static_cast<word>(pc::bda::cursor + 2), 2, 0x0001}}},
      {"13h form 0: one attribute, the controls act, the cursor stays",
       {{0x1300, 0x001F, 5, 0x0203, Bytes{'H', 'i', 0x0D, 0x0A, 'X'}}},
       {{2, 3, 0x1F48}, {2, 4, 0x1F69}, {3, 0, 0x1F58}, {2, 5, 0x0720}},
       std::make_pair(0, 0)},
      {"13h form 1 leaves the cursor after the text", {{0x1301, 0x0070, 2, 0x0A4F, Bytes{'a', 'b'}}},
       {{10, 79, 0x7061}, {11, 0, 0x7062}}, std::make_pair(11, 1)},
      {"13h forms 2 and 3: attributes from the text", {{0x1303, 0x0000, 2, 0x0000, Bytes{'a', 0x4E, 'b', 0x2A}}},
       {{0, 0, 0x4E61}, {0, 1, 0x2A62}}, std::make_pair(0, 2)},
      {"1Ah 00h: a VGA with a colour display, consistent with INT 11h", {{0x1A00, 0xFFFF}}, {}, {}, {},
       {0x1A1A, 0x0008, {}, {}}},
      {"12h BL=10h: colour, 256 KiB", {{0x1200, 0x0010}}, {}, {}, {}, {{}, 0x0003, 0x0009, {}}},
      {"12h BL=20h is not offered", {{0x1200, 0x0020}}, {}, {}, {}, {}, false, false},
      {"0Ch, writing a pixel, is not offered", {{0x0C01}}, {}, {}, {}, {}, false, false},
  };
  for (const VideoRow& row : rows) {
    SCOPED_TRACE(row.name);
    CaptureMachine t;
    pc::Memory& m = t.machine.memory();
    if (row.patterned)
      for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) m.write_word(colour_memory, static_cast<word>((r * 80 + c) * 2), pattern(r, c));
    pc::Registers regs;
    pc::Service served = pc::Service::handled;
    for (const Call& call : row.calls) {
      regs = {};
      regs.ax = call.ax, regs.bx = call.bx, regs.cx = call.cx, regs.dx = call.dx;
      regs.es = text_segment, regs.bp = text_offset;
      m.write_bytes(text_segment, text_offset, call.text);
      served = t.machine.interrupt(0x10, regs);
    }
    EXPECT_EQ(served == pc::Service::handled, row.offered);
    for (const Cell& c : row.cells) {
      word at = static_cast<word>(c.page * 0x1000 + (c.row * 80 + c.column) * 2);
      EXPECT_EQ(hex_word(m.read_word(colour_memory, at)), hex_word(c.cell)) << "cell " << c.row << "," << c.column;
    }
    if (row.cursor) {
      word w = m.read_word(pc::bios_data_segment, pc::bda::cursor);
      EXPECT_EQ(high_byte(w), row.cursor->first) << "cursor row";
      EXPECT_EQ(low_byte(w), row.cursor->second) << "cursor column";
    }
    for (const Data& d : row.data) {
      word got = d.size == 1 ? m.read_byte(pc::bios_data_segment, d.field) : m.read_word(pc::bios_data_segment, d.field);
      EXPECT_EQ(hex_word(got), hex_word(d.value)) << "data area at " << hex_word(d.field);
    }
    auto expect = [](const char* name, word got, std::optional<word> want) {
      if (want) {
        EXPECT_EQ(hex_word(got), hex_word(*want)) << name;
      }
    };
    expect("AX", regs.ax, row.answer.ax);
    expect("BX", regs.bx, row.answer.bx);
    expect("CX", regs.cx, row.answer.cx);
    expect("DX", regs.dx, row.answer.dx);
    EXPECT_EQ(show(t.console->bytes()), show(bytes(row.stream)));
  }
}

// The card shows what the data area and its registers say: the active
// page from its start address, the cursor where 02h put it, hidden by 01h.
TEST(BiosVideo, TheCardShowsTheActivePageAndTheCursor) {
  CaptureMachine t;
  pc::Registers r;
  r.ax = 0x0E61;  // 'a' on page 0
  t.machine.interrupt(0x10, r);
  r = {};
  r.ax = 0x0E62, r.bx = 0x0100;  // 'b' on page 1
  t.machine.interrupt(0x10, r);
  r = {};
  r.ax = 0x0200, r.bx = 0x0100, r.dx = 0x0C28;
  t.machine.interrupt(0x10, r);
  pc::TextScreen page0 = t.machine.screen();
  EXPECT_EQ(low_byte(page0.cell(0, 0)), 'a');
  EXPECT_EQ(page0.cursor_row, 0);
  EXPECT_EQ(page0.cursor_column, 1);
  r = {};
  r.ax = 0x0501;
  t.machine.interrupt(0x10, r);
  pc::TextScreen page1 = t.machine.screen();
  EXPECT_EQ(low_byte(page1.cell(0, 0)), 'b');
  EXPECT_EQ(page1.cursor_row, 12);
  EXPECT_EQ(page1.cursor_column, 40);
  EXPECT_TRUE(page1.cursor_visible);
  r = {};
  r.ax = 0x0100, r.cx = 0x2607;
  t.machine.interrupt(0x10, r);
  EXPECT_FALSE(t.machine.screen().cursor_visible);
}

// The CRTC's registers through ports 3D4h and 3D5h move the cursor the
// display shows; the status port's retrace bits change from read to read.
TEST(BiosVideo, CrtcPortsAndTheRetraceBits) {
  CaptureMachine t;
  t.machine.port_out(0x3D4, pc::crtc::cursor_high);
  t.machine.port_out(0x3D5, 0x01);
  t.machine.port_out(0x3D4, pc::crtc::cursor_low);
  t.machine.port_out(0x3D5, 0x41);  // 0141h = 321 = row 4, column 1
  pc::TextScreen s = t.machine.screen();
  EXPECT_EQ(s.cursor_row, 4);
  EXPECT_EQ(s.cursor_column, 1);
  EXPECT_EQ(t.machine.port_in(0x3D5), 0x41);
  byte first = t.machine.port_in(0x3DA), second = t.machine.port_in(0x3DA);
  EXPECT_NE(first & 0x08, second & 0x08);
  EXPECT_EQ(t.machine.port_in(0x3B4), 0xFF) << "the monochrome ports answer only in mode 07h";
}

}  // namespace
}  // namespace test
