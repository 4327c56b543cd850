// The machine's interrupt entry, as an emulated INT reaches it: the services
// small DOS programs ask for first, each answering as MS-DOS documents it
// (the version, Ctrl-Break checking, the vectors, the date and time, the
// prefix, ending, the direct console functions and the BIOS's equipment,
// memory, timer, cursor and video mode), and what the model does not offer.
#include <gtest/gtest.h>

#include "pc/bios/services.h"
#include "support/bytes.h"
#include "support/test_machine.h"

namespace test {
namespace {

struct Call {
  byte vector;
  word ax, bx = 0, cx = 0, dx = 0;
};

struct Want {
  std::optional<word> ax, bx, cx, dx, es;
  std::optional<bool> zero;
  std::optional<bool> carry = std::nullopt;
};

struct ControlRow {
  std::string name;
  std::vector<Call> before;  // calls made first, their results not looked at
  Call call;
  Want want;
  std::string keys = {};
  std::string shown = {};
  bool redirected = false;
};

TEST(ControlServices, AnswerAsMsDosDocuments) {
  constexpr word ticks_high = 1'021'518 >> 16, ticks_low = 1'021'518 & 0xFFFF;
  const std::vector<ControlRow> rows = {
      {"30h: MS-DOS 3.30 by Microsoft", {}, {0x21, 0x3000, 0x1234, 0x5678}, {0x1E03, 0xFF00, 0, {}, {}, {}}},
      {"33h 00h: Ctrl-Break checking starts off", {}, {0x21, 0x3300, 0, 0, 0x12FF}, {{}, {}, {}, 0x1200, {}, {}}},
      {"33h 01h sets it, 00h gives it", {{0x21, 0x3301, 0, 0, 0x0001}}, {0x21, 0x3300}, {{}, {}, {}, 0x0001, {}, {}}},
      {"33h with another AL: AL = FFh", {}, {0x21, 0x3305}, {0x33FF, {}, {}, {}, {}, {}}},
      {"35h gives what 25h set", {{0x21, 0x2560, 0, 0, 0x1234}}, {0x21, 0x3560}, {{}, 0x1234, {}, {}, 0x3000, {}}},
      {"35h of a vector at its entry", {}, {0x21, 0x3521}, {{}, 0x0021, {}, {}, 0xF000, {}}},
      {"2Ah: the date, weekday in AL", {}, {0x21, 0x2A00}, {0x2A02, {}, 2026, 0x0C16, {}, {}}},
      {"2Ch: the time", {}, {0x21, 0x2C00}, {{}, {}, 0x0F23, 0x072A, {}, {}}},
      {"2Bh: 29 February of a leap year", {}, {0x21, 0x2B00, 0, 2024, 0x021D}, {0x2B00, {}, {}, {}, {}, {}}},
      {"2Bh: 29 February 2000", {}, {0x21, 0x2B00, 0, 2000, 0x021D}, {0x2B00, {}, {}, {}, {}, {}}},
      {"2Bh: 29 February of another year", {}, {0x21, 0x2B00, 0, 2023, 0x021D}, {0x2BFF, {}, {}, {}, {}, {}}},
      {"2Bh: before 1980", {}, {0x21, 0x2B00, 0, 1979, 0x0C1F}, {0x2BFF, {}, {}, {}, {}, {}}},
      {"2Bh: after 2099", {}, {0x21, 0x2B00, 0, 2100, 0x0101}, {0x2BFF, {}, {}, {}, {}, {}}},
      {"2Bh: month 13", {}, {0x21, 0x2B00, 0, 2026, 0x0D01}, {0x2BFF, {}, {}, {}, {}, {}}},
      {"2Bh changes no clock", {{0x21, 0x2B00, 0, 1999, 0x0101}}, {0x21, 0x2A00}, {0x2A02, {}, 2026, 0x0C16, {}, {}}},
      {"2Dh: 23:59:59.99", {}, {0x21, 0x2D00, 0, 0x173B, 0x3B63}, {0x2D00, {}, {}, {}, {}, {}}},
      {"2Dh: hour 24", {}, {0x21, 0x2D00, 0, 0x1800, 0}, {0x2DFF, {}, {}, {}, {}, {}}},
      {"2Dh: hundredths 100", {}, {0x21, 0x2D00, 0, 0, 0x0064}, {0x2DFF, {}, {}, {}, {}, {}}},
      {"4Dh: no child has run", {}, {0x21, 0x4D00}, {0x0000, {}, {}, {}, {}, {}}},
      {"62h: the prefix", {}, {0x21, 0x6200}, {{}, 0x0100, {}, {}, {}, {}}},
      {"51h: the prefix", {}, {0x21, 0x5100}, {{}, 0x0100, {}, {}, {}, {}}},
      {"01h: a key, shown", {}, {0x21, 0x0100}, {0x0178, {}, {}, {}, {}, {}}, "x", "x"},
      {"01h: redirected, echoed", {}, {0x21, 0x0100}, {0x0178, {}, {}, {}, {}, {}}, "x", "x", true},
      {"01h: redirected input at its end, nothing echoed", {}, {0x21, 0x0100}, {0x011A, {}, {}, {}, {}, {}}, "", "", true},
      {"06h FFh: no key waiting", {}, {0x21, 0x06FF, 0, 0, 0x00FF}, {0x0600, {}, {}, {}, {}, true}},
      {"06h FFh: a key waiting", {}, {0x21, 0x06FF, 0, 0, 0x00FF}, {0x066B, {}, {}, {}, {}, false}, "k"},
      {"06h: output of DL", {}, {0x21, 0x0600, 0, 0, 0x0051}, {0x0651, {}, {}, {}, {}, {}}, "", "Q"},
      {"07h: Ctrl-C is a character", {}, {0x21, 0x0700}, {0x0703, {}, {}, {}, {}, {}}, "\x03"},
      {"0Bh: a key waiting", {}, {0x21, 0x0B00}, {0x0BFF, {}, {}, {}, {}, {}}, "z"},
      {"0Bh: none", {}, {0x21, 0x0B00}, {0x0B00, {}, {}, {}, {}, {}}},
      {"0Bh: redirected input at its end", {}, {0x21, 0x0B00}, {0x0B00, {}, {}, {}, {}, {}}, "", "", true},
      {"0Ch then 08h", {}, {0x21, 0x0C08}, {0x0C61, {}, {}, {}, {}, {}}, "a"},
      {"0Ch with another AL", {}, {0x21, 0x0C02}, {0x0C00, {}, {}, {}, {}, {}}, "a"},
      {"INT 11h: one printer, colour video, two diskette drives", {}, {0x11, 0}, {0x4061, {}, {}, {}, {}, {}}},
      {"INT 12h: 640 KiB", {}, {0x12, 0}, {640, {}, {}, {}, {}, {}}},
      {"INT 1Ah 00h: ticks since midnight", {}, {0x1A, 0x0000}, {0x0000, {}, ticks_high, ticks_low, {}, {}}},
      {"INT 10h 03h: the cursor", {}, {0x10, 0x0300, 0x0000}, {{}, {}, 0x0607, 0x0000, {}, {}}},
      {"INT 10h 0Fh: 80-column colour text, page 0", {}, {0x10, 0x0F00, 0x0055}, {0x5003, 0x0055, {}, {}, {}, {}}},
      {"0Dh: nothing is buffered", {}, {0x21, 0x0D00}, {0x0D00, {}, {}, {}, {}, {}}},
      {"1Bh: drive C:'s allocation, and the media byte in its parameter block", {}, {0x21, 0x1B00}, {0x1B40, 0x0658, 0x0200, 0xFFFF, {}, {}}},
      {"1Ch for a drive there is not: AL = FFh", {}, {0x21, 0x1C00, 0, 0, 0x0005}, {0x1CFF, {}, {}, {}, {}, {}}},
      {"2Eh sets the verify flag, 54h gives it", {{0x21, 0x2E01}}, {0x21, 0x5400}, {0x5401, {}, {}, {}, {}, {}}},
      {"34h: the InDOS flag in DOS's data", {}, {0x21, 0x3400}, {{}, 0x0000, {}, {}, 0x0070, {}}},
      {"37h 00h: the switch character", {}, {0x21, 0x3700}, {0x3700, {}, {}, 0x002F, {}, {}}},
      {"38h 00h: the United States", {}, {0x21, 0x3800, 0, 0, 0x0100}, {{}, 0x0001, {}, {}, {}, {}, false}},
      {"38h for another country: file not found", {}, {0x21, 0x3831, 0, 0, 0x0100}, {0x0002, {}, {}, {}, {}, {}, true}},
      {"50h then 62h", {{0x21, 0x5000, 0x2000}}, {0x21, 0x6200}, {{}, 0x2000, {}, {}, {}, {}}},
      {"58h: first fit, then last fit as set", {{0x21, 0x5801, 0x0002}}, {0x21, 0x5800}, {0x0002, {}, {}, {}, {}, {}, false}},
      {"58h with no such strategy: invalid function", {}, {0x21, 0x5801, 0x0003}, {0x0001, {}, {}, {}, {}, {}, true}},
      {"59h before any error: none", {}, {0x21, 0x5900}, {0x0000, 0x0000, {}, {}, {}, {}}},
      {"59h after a failed open: not found, ask again, a disk", {{0x21, 0x3D00}}, {0x21, 0x5900},
       {0x0002, 0x0803, {}, {}, {}, {}}},
      {"59h after 48h over no chain: destroyed, end at once, memory", {{0x21, 0x4800, 0x0001}}, {0x21, 0x5900},
       {0x0007, 0x0705, 0x0500, {}, {}, {}}},
      {"5Ch without SHARE: invalid function", {}, {0x21, 0x5C00}, {0x0001, {}, {}, {}, {}, {}, true}},
      {"65h 01h: the extended country information", {}, {0x21, 0x6501, 0, 41}, {0x6501, {}, 41, {}, {}, {}, false}},
      {"65h 01h into 20 bytes: as many", {}, {0x21, 0x6501, 0, 20}, {0x6501, {}, 20, {}, {}, {}, false}},
      {"65h 02h into 4 bytes: too few", {}, {0x21, 0x6502, 0, 4}, {0x0001, {}, {}, {}, {}, {}, true}},
      {"65h 07h: no double-byte table in DOS 3.30", {}, {0x21, 0x6507, 0, 5}, {0x0001, {}, {}, {}, {}, {}, true}},
      {"66h 01h: code page 437", {}, {0x21, 0x6601}, {{}, 0x01B5, {}, 0x01B5, {}, {}, false}},
      {"67h: room for 40 handles", {}, {0x21, 0x6700, 40}, {0x6700, {}, {}, {}, {}, {}, false}},
      {"67h: 300 is past the limit", {}, {0x21, 0x6700, 300}, {0x0004, {}, {}, {}, {}, {}, true}},
      {"68h on the console handle", {}, {0x21, 0x6800, 1}, {{}, {}, {}, {}, {}, {}, false}},
      {"44h 08h: C: is fixed", {}, {0x21, 0x4408, 0x0003}, {0x0001, {}, {}, {}, {}, {}, false}},
      {"44h 09h: C: is local", {}, {0x21, 0x4409, 0x0000}, {0x4409, {}, {}, 0x0000, {}, {}, false}},
      {"44h 08h: A:, a diskette drive, is removable", {}, {0x21, 0x4408, 0x0001}, {0x0000, {}, {}, {}, {}, {}, false}},
      {"44h 08h for a drive there is not", {}, {0x21, 0x4408, 0x0007}, {0x000F, {}, {}, {}, {}, {}, true}},
      {"INT 2Fh: SHARE is not installed", {}, {0x2F, 0x1000}, {0x1000, {}, {}, {}, {}, {}}},
      {"INT 33h 00h: no mouse driver", {}, {0x33, 0x0000}, {0x0000, {}, {}, {}, {}, {}}},
      {"INT 15h: no AT system services", {}, {0x15, 0x8800}, {0x8600, {}, {}, {}, {}, {}, true}},
      {"INT 1Ah 02h: the real-time clock's time in BCD", {}, {0x1A, 0x0200}, {{}, {}, 0x1535, 0x0700, {}, {}, false}},
      {"INT 1Ah 04h: its date in BCD", {}, {0x1A, 0x0400}, {{}, {}, 0x2026, 0x1222, {}, {}, false}},
  };
  for (const ControlRow& row : rows) {
    SCOPED_TRACE(row.name);
    CaptureMachine t(row.redirected ? Streams{bytes(row.keys)} : Streams{});
    if (!row.redirected) t.keyboard->type_text(bytes(row.keys));
    auto registers = [](const Call& c) {
      pc::Registers r;
      r.ax = c.ax, r.bx = c.bx, r.cx = c.cx, r.dx = c.dx;
      r.ds = r.es = 0x3000;
      return r;
    };
    for (const Call& c : row.before) {
      pc::Registers r = registers(c);
      ASSERT_EQ(t.machine.interrupt(c.vector, r), pc::Service::handled);
    }
    pc::Registers r = registers(row.call);
    ASSERT_EQ(t.machine.interrupt(row.call.vector, r), pc::Service::handled);
    auto expect = [](const char* name, word got, std::optional<word> want) {
      if (want) {
        EXPECT_EQ(hex_word(got), hex_word(*want)) << name;
      }
    };
    expect("AX", r.ax, row.want.ax);
    expect("BX", r.bx, row.want.bx);
    expect("CX", r.cx, row.want.cx);
    expect("DX", r.dx, row.want.dx);
    expect("ES", r.es, row.want.es);
    if (row.want.zero) {
      EXPECT_EQ(r.zero(), *row.want.zero);
    }
    if (row.want.carry) {
      EXPECT_EQ(r.carry(), *row.want.carry);
    }
    EXPECT_EQ(show(t.console->bytes()), row.shown);
    EXPECT_FALSE(t.machine.ended());
  }
}

// 00h ends the program with return code 0; 31h ends it staying resident,
// and the run ends with its return code.
// 65h 02h, 04h and 06h: the subfunction and a far pointer to a table that
// starts with its length; in code page 437 as the model keeps it, no
// letter above 7Fh changes case, and a-z sort with A-Z.
TEST(ControlServices, CountryTables) {
  struct TableRow {
    byte subfunction;
    word length;
    std::vector<std::pair<word, byte>> entries;  // index into the table, its byte
  };
  const std::vector<TableRow> rows = {
      {0x02, 0x80, {{0x00, 0x80}, {0x01, 0x81}, {0x04, 0x84}, {0x7F, 0xFF}}},
      {0x04, 0x80, {{0x00, 0x80}, {0x24, 0xA4}, {0x7F, 0xFF}}},
      {0x06, 0x100, {{'A', 'A'}, {'a', 'A'}, {'z', 'Z'}, {'{', '{'}, {'0', '0'}, {0x84, 0x84}, {0xFF, 0xFF}}},
  };
  for (const TableRow& row : rows) {
    SCOPED_TRACE(hex_word(row.subfunction));
    CaptureMachine t;
    pc::Memory& m = t.machine.memory();
    m.fill(0x3000, 0, 8, 0xEE);
    pc::Registers r;
    r.ax = static_cast<word>(0x6500 | row.subfunction);
    r.bx = r.dx = 0xFFFF;
    r.cx = 8;
    r.es = 0x3000;
    r.di = 0;
    t.machine.interrupt(0x21, r);
    ASSERT_FALSE(r.carry());
    EXPECT_EQ(r.cx, 5) << "the bytes written";
    EXPECT_EQ(m.read_byte(0x3000, 0), row.subfunction);
    EXPECT_EQ(m.read_byte(0x3000, 5), 0xEE) << "nothing past them";
    pc::segment seg = m.read_word(0x3000, 3);
    word at = m.read_word(0x3000, 1);
    EXPECT_EQ(m.read_word(seg, at), row.length);
    for (auto [index, value] : row.entries)
      EXPECT_EQ(hex_word(m.read_byte(seg, static_cast<word>(at + 2 + index))), hex_word(value)) << index;
  }
}

TEST(ControlServices, EndingThroughZeroAndStayingResident) {
  CaptureMachine ended;
  pc::Registers r;
  r.ax = 0x0000;
  ASSERT_EQ(ended.machine.interrupt(0x21, r), pc::Service::handled);
  EXPECT_EQ(ended.machine.termination(), pc::Termination::exit);
  EXPECT_EQ(pc::host_exit_status(ended.machine), 0);

  CaptureMachine resident;
  r.ax = 0x3107;
  r.dx = 0x0010;
  ASSERT_EQ(resident.machine.interrupt(0x21, r), pc::Service::handled);
  EXPECT_EQ(resident.machine.termination(), pc::Termination::resident);
  EXPECT_EQ(pc::host_exit_status(resident.machine), 7);
}

pc::Registers dos(byte function, pc::segment ds = 0, word dx = 0) {
  pc::Registers r;
  r.set_ah(function);
  r.ds = ds;
  r.dx = dx;
  return r;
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
  EXPECT_EQ(t.machine.interrupt(0x34, other), pc::Service::not_offered);
  EXPECT_FALSE(t.machine.ended());
}

// A PC AT (model byte FCh, as dosrun makes a 286's machine) answers INT
// 15h C0h with its configuration table; a PC, with no AT services.
TEST(Machine, AtConfigurationTable) {
  for (bool at : {false, true}) {
    SCOPED_TRACE(at ? "PC AT" : "PC");
    CaptureMachine t;
    pc::bios_set_machine_model(t.machine, at ? pc::machine_model::at : pc::machine_model::pc);
    EXPECT_EQ(t.machine.memory().read_byte(0xF000, 0xFFFE), at ? 0xFC : 0xFF);
    pc::Registers r;
    r.ax = 0xC000;
    ASSERT_EQ(t.machine.interrupt(0x15, r), pc::Service::handled);
    EXPECT_EQ(r.carry(), !at);
    if (at) {
      EXPECT_EQ(r.ah(), 0);
      EXPECT_EQ(hex(t.machine.memory().read_bytes(r.es, r.bx, 6)), hex(Bytes{8, 0, 0xFC, 0x01, 0x00, 0x20}));
    } else {
      EXPECT_EQ(r.ah(), 0x86);
    }
  }
}

}  // namespace
}  // namespace test
