// The 8086 interpreter beyond what the hardware suite shows: which forms
// strict mode stops at, the service area, the read-only area and the write
// watch, the round limit inside a repeated instruction, and code that runs
// across the end of its segment.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "i8086/cpu.h"
#include "i8086/differences.h"

namespace {

using i8086::byte;
using i8086::linear;
using i8086::word;

struct DifferenceRow {
  std::vector<byte> code;
  std::optional<std::string> named;  // the start of what strict mode names; nullopt: every x86 runs it alike
};

// Strict mode stops at the 8086's aliases and undocumented forms, and at
// the opcodes later processors gave other meanings; never at a documented
// 8086 instruction.
TEST(LaterProcessorDifferences, NameTheFormsThatDiffer) {
  const std::vector<DifferenceRow> rows = {
      {{0x0F, 0x00}, "0Fh (POP CS"},
      {{0x60}, "60h (JO, an alias of 70h"},
      {{0x68, 0x34, 0x12}, "68h (JS, an alias of 78h"},
      {{0x2E, 0x66, 0x90}, "66h (JBE, an alias of 76h"},
      {{0xC0, 0x01, 0x00}, "C0h (RET immediate"},
      {{0xC1}, "C1h (RET"},
      {{0xC8, 0x00, 0x00}, "C8h (RETF immediate"},
      {{0xC9}, "C9h (RETF"},
      {{0xD6}, "D6h (SALC"},
      {{0xF1, 0x90}, "F1h (an alias of the LOCK prefix"},
      {{0xD9, 0xC0}, "D9h (ESC"},
      {{0x8C, 0xE0}, "8Ch /4 (MOV"},
      {{0x8E, 0xC8}, "8Eh /1 (MOV to CS"},
      {{0x8D, 0xC0}, "8Dh (a register operand"},
      {{0x8F, 0xC8}, "8Fh /1 (POP"},
      {{0xC6, 0xC8, 0x01}, "C6h /1 (MOV immediate"},
      {{0xD0, 0xF0}, "D0h /6 (SETMO"},
      {{0xD3, 0xF0}, "D3h /6 (SETMO"},
      {{0xF6, 0xC8, 0x01}, "F6h /1 (TEST, an alias"},
      {{0xF3, 0xF7, 0xF9}, "F7h /7 (REP before IMUL or IDIV"},
      {{0xF2, 0xF6, 0xE9}, "F6h /5 (REP before IMUL or IDIV"},
      {{0xFE, 0xD0}, "FEh /2 (undefined"},
      {{0xFF, 0xF8}, "FFh /7 (PUSH, an alias"},
      {{0xFF, 0xD8}, "FFh /3 (a far CALL or JMP through a register"},
      {{0x70, 0x00}, std::nullopt},
      {{0x8C, 0xD8}, std::nullopt},
      {{0x8E, 0xD8}, std::nullopt},
      {{0x8D, 0x06, 0x00, 0x01}, std::nullopt},
      {{0xD1, 0xE0}, std::nullopt},
      {{0xF7, 0xF9}, std::nullopt},
      {{0xF3, 0xA4}, std::nullopt},
      {{0xFF, 0x1E, 0x00, 0x01}, std::nullopt},
      {{0xFF, 0xF0}, std::nullopt},
      {{0x54}, std::nullopt},
      {{0xC2, 0x02, 0x00}, std::nullopt},
      {{0x9B}, std::nullopt},
  };
  for (const DifferenceRow& row : rows) {
    std::optional<std::string> got = i8086::later_processor_difference(row.code);
    SCOPED_TRACE(got.value_or("(none)"));
    ASSERT_EQ(got.has_value(), row.named.has_value());
    if (row.named) {
      EXPECT_EQ(got->rfind(*row.named, 0), 0u);
    }
  }
}

class RecordingHost final : public i8086::Host {
 public:
  explicit RecordingHost(i8086::Cpu& driven) : cpu(driven) {}
  void service(word entry) override {
    entries.push_back(entry);
    cpu.return_from_interrupt();
    if (entries.size() >= stop_after) cpu.stop();
  }
  void written(linear address, word size) override { writes.push_back({address, size}); }
  i8086::Cpu& cpu;
  std::vector<word> entries;
  std::vector<std::pair<linear, word>> writes;
  std::size_t stop_after = 1;
};

struct Machine {
  std::vector<byte> memory = std::vector<byte>(i8086::memory_size);
  i8086::Cpu cpu{memory.data()};
  RecordingHost host{cpu};
  void code(word cs, word ip, std::vector<byte> bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) memory[i8086::to_linear(cs, static_cast<word>(ip + i))] = bytes[i];
    i8086::Registers r;
    r.cs = cs;
    r.ip = ip;
    r.ss = 0x3000;
    r.sp = 0x0100;
    cpu.set_registers(r);
  }
};

// INT 21h through a vector that points into the service area reaches the
// host with the frame on the stack; a write into the read-only area is
// dropped and not reported; other writes are, with their size.
TEST(I8086, ServiceAreaReadOnlyAreaAndWriteWatch) {
  Machine m;
  m.memory[0x21 * 4] = 0x21;
  m.memory[0x21 * 4 + 3] = 0xF0;  // 21h -> F000:0021
  m.cpu.set_service_area(0xF0000, 256);
  m.cpu.set_read_only(0xF0000, 256);
  m.cpu.watch_writes(true);
  // mov ax,F000h / mov ds,ax / mov byte [0010h],55h / int 21h
  m.code(0x1000, 0, {0xB8, 0x00, 0xF0, 0x8E, 0xD8, 0xC6, 0x06, 0x10, 0x00, 0x55, 0xCD, 0x21, 0xF4});
  i8086::Stop s = m.cpu.run(m.host);
  EXPECT_EQ(s.kind, i8086::Stop::Kind::stopped);
  EXPECT_EQ(m.host.entries, std::vector<word>{0x21});
  EXPECT_EQ(m.memory[0xF0010], 0) << "the read-only area took a write";
  // The INT's frame: FLAGS, CS, IP, each a word write.
  std::vector<std::pair<linear, word>> frame = {{0x300FE, 2}, {0x300FC, 2}, {0x300FA, 2}};
  EXPECT_EQ(m.host.writes, frame);
  i8086::Registers r = m.cpu.registers();
  EXPECT_EQ(r.ip, 12) << "IRET's return lands past the INT";
  EXPECT_EQ(r.sp, 0x0100);
  EXPECT_EQ(m.cpu.instruction_ip(), 10) << "the instruction that raised it";
}

// The limit cuts a REP MOVSB between rounds, leaving CS:IP at its first
// prefix and CX at the rounds left; run again, it finishes the copy.
TEST(I8086, RoundLimitCutsARepeatedInstructionBetweenRounds) {
  Machine m;
  // es: rep movsb, with CX = 10 and DS:SI = ES:DI + 100h
  m.code(0x1000, 0, {0x26, 0xF3, 0xA4, 0xF4});
  i8086::Registers r = m.cpu.registers();
  r.cx = 10;
  r.ds = r.es = 0x2000;
  r.si = 0;
  r.di = 0x100;
  m.cpu.set_registers(r);
  for (int i = 0; i < 10; ++i) m.memory[0x20000 + i] = static_cast<byte>(i + 1);
  i8086::Stop s = m.cpu.run(m.host, {4, std::nullopt});
  EXPECT_EQ(s.kind, i8086::Stop::Kind::budget);
  EXPECT_EQ(m.cpu.registers().cx, 6);
  EXPECT_EQ(m.cpu.registers().ip, 0);
  EXPECT_EQ(m.cpu.rounds(), 4u);
  EXPECT_EQ(m.memory[0x20103], 4);
  EXPECT_EQ(m.memory[0x20104], 0);
  m.cpu.reset_counts();
  s = m.cpu.run(m.host, {});
  EXPECT_EQ(s.kind, i8086::Stop::Kind::halted);
  EXPECT_EQ(m.cpu.registers().cx, 0);
  EXPECT_EQ(m.memory[0x20109], 10);
  EXPECT_EQ(m.cpu.instructions(), 2u) << "the REP again, and HLT";
  EXPECT_EQ(m.cpu.rounds(), 7u);
}

// An instruction that straddles offset FFFFh takes its next bytes from
// offset 0 of the same segment; IN from a port no device answers gives FFh.
TEST(I8086, CodeWrapsInsideItsSegmentAndUnansweredPortsReadFFh) {
  Machine m;
  // mov ax, 1234h at CS:FFFF: B8 at FFFF, 34 12 at offsets 0 and 1; then in al, 60h; hlt
  m.code(0x1000, 0xFFFF, {0xB8});
  m.memory[0x10000] = 0x34;
  m.memory[0x10001] = 0x12;
  m.memory[0x10002] = 0xE4;
  m.memory[0x10003] = 0x60;
  m.memory[0x10004] = 0xF4;
  i8086::Stop s = m.cpu.run(m.host);
  EXPECT_EQ(s.kind, i8086::Stop::Kind::halted);
  EXPECT_EQ(m.cpu.registers().ax, 0x12FF);
  EXPECT_EQ(m.cpu.registers().ip, 5);
}

// Strict mode stops before the instruction, with nothing changed.
TEST(I8086, StrictModeStopsBeforeTheInstruction) {
  Machine m;
  m.code(0x1000, 0, {0x90, 0xD6, 0xF4});
  m.cpu.set_strict(true);
  i8086::Stop s = m.cpu.run(m.host);
  EXPECT_EQ(s.kind, i8086::Stop::Kind::later_processor);
  EXPECT_EQ(s.detail.rfind("D6h (SALC", 0), 0u) << s.detail;
  EXPECT_EQ(m.cpu.registers().ip, 1);
  m.cpu.set_strict(false);
  i8086::Registers r = m.cpu.registers();
  r.flags |= i8086::flag::carry;
  m.cpu.set_registers(r);
  EXPECT_EQ(m.cpu.run(m.host).kind, i8086::Stop::Kind::halted);
  EXPECT_EQ(m.cpu.registers().ax & 0xFF, 0xFF) << "SALC copies CF into AL";
}

}  // namespace
