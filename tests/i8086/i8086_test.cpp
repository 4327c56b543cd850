// The 8086 interpreter beyond what the hardware suite shows: which forms
// strict mode stops at, the service area, the read-only area and the write
// watch, the round limit inside a repeated instruction, code that runs
// across the end of its segment, and the exact mode's prefetch queue.
#include <gtest/gtest.h>

#include <optional>
#include <span>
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
    raised_at.push_back({cpu.instruction_cs(), cpu.instruction_ip()});
    cpu.return_from_interrupt();
    if (entries.size() >= stop_after) cpu.stop();
  }
  void written(linear address, word size) override { writes.push_back({address, size}); }
  i8086::Cpu& cpu;
  std::vector<word> entries;
  std::vector<std::pair<word, word>> raised_at;  // where the instruction that reached each entry began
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

// Every write lands but the bytes in a read-only area (here one in the
// middle of memory, 80000h-800FFh), a word's bytes wrapping as its address
// does; watched, the host sees each write that landed, a word as one where
// its two bytes landed in order. AX is BBAAh; CX 4 for the repeats.
TEST(I8086, WritesLandOutsideTheReadOnlyAreaAndAreSeenWhenWatched) {
  struct Row {
    word seg, offset;  // DS:BX, and ES:DI for the repeats
    std::vector<byte> code;
    std::vector<std::pair<linear, byte>> after;  // a dropped byte stays 0
    std::vector<std::pair<linear, word>> seen;
    const char* name;
  };
  const std::vector<byte> word_write = {0x89, 0x07}, byte_write = {0x88, 0x07};
  const std::vector<byte> rep_stosb = {0xF3, 0xAA}, rep_stosw = {0xF3, 0xAB};
  const Row rows[] = {
      {0x7000, 0x0000, word_write, {{0x70000, 0xAA}, {0x70001, 0xBB}}, {{0x70000, 2}}, "word below"},
      {0x7FFF, 0x000F, word_write, {{0x7FFFF, 0xAA}, {0x80000, 0}}, {{0x7FFFF, 1}}, "word into the area"},
      {0x8000, 0x0010, word_write, {{0x80010, 0}, {0x80011, 0}}, {}, "word inside"},
      {0x8000, 0x00FF, word_write, {{0x800FF, 0}, {0x80100, 0xBB}}, {{0x80100, 1}}, "word out of the area"},
      {0x9000, 0x0001, word_write, {{0x90001, 0xAA}, {0x90002, 0xBB}}, {{0x90001, 2}}, "word above"},
      {0x2000, 0xFFFF, word_write, {{0x2FFFF, 0xAA}, {0x20000, 0xBB}}, {{0x2FFFF, 1}, {0x20000, 1}}, "word at FFFFh"},
      {0xFFFF, 0x000F, word_write, {{0xFFFFF, 0xAA}, {0x00000, 0xBB}}, {{0xFFFFF, 1}, {0x00000, 1}},
       "word at the last byte of memory"},
      {0x8000, 0x0080, byte_write, {{0x80080, 0}}, {}, "byte inside"},
      {0x9000, 0x0000, byte_write, {{0x90000, 0xAA}}, {{0x90000, 1}}, "byte above"},
      {0x7FFF, 0x000E, rep_stosb, {{0x7FFFE, 0xAA}, {0x7FFFF, 0xAA}, {0x80000, 0}, {0x80001, 0}},
       {{0x7FFFE, 1}, {0x7FFFF, 1}}, "rep stosb into the area"},
      {0x9000, 0x0000, rep_stosw, {{0x90000, 0xAA}, {0x90007, 0xBB}, {0x90008, 0}},
       {{0x90000, 2}, {0x90002, 2}, {0x90004, 2}, {0x90006, 2}}, "rep stosw above"},
  };
  for (const Row& row : rows) {
    for (bool watched : {false, true}) {
      SCOPED_TRACE(std::string(row.name) + (watched ? ", watched" : ""));
      Machine m;
      m.cpu.set_read_only(0x80000, 0x100);
      m.cpu.watch_writes(watched);
      std::vector<byte> code = row.code;
      code.push_back(0xF4);
      m.code(0x1000, 0, code);
      i8086::Registers r = m.cpu.registers();
      r.ax = 0xBBAA;
      r.cx = 4;
      r.ds = r.es = row.seg;
      r.bx = r.di = row.offset;
      m.cpu.set_registers(r);
      EXPECT_EQ(m.cpu.run(m.host).kind, i8086::Stop::Kind::halted);
      for (const auto& [address, value] : row.after) EXPECT_EQ(m.memory[address], value) << std::hex << address;
      const std::vector<std::pair<linear, word>> none;
      EXPECT_EQ(m.host.writes, watched ? row.seen : none);
    }
  }
}

// Code reaches a service entry however it gets there: a far jump into it,
// a near jump in a segment that covers it, running on into it, or starting
// there.
TEST(I8086, EveryWayIntoTheServiceAreaReachesTheHost) {
  struct Row {
    word cs, ip;
    std::vector<byte> code;
    word entry;
    std::uint64_t rounds;  // before the entry
    const char* name;
  };
  const Row rows[] = {
      {0x1000, 0x0000, {0xEA, 0x40, 0x00, 0x00, 0xF0}, 0x40, 1, "jmp far F000:0040"},
      {0xF000, 0x0100, {0xE9, 0x1E, 0xFF}, 0x21, 1, "jmp near 0021 in F000"},
      {0xE010, 0x0000, {0xE9, 0xED, 0xFF}, 0xF0, 1, "jmp near FFF0 in E010"},
      {0xEFFF, 0x000E, {0x90, 0x90}, 0x00, 2, "on past EFFF:000F"},
      {0xF001, 0x0000, {}, 0x10, 0, "starting at F001:0000"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Machine m;
    m.cpu.set_service_area(0xF0000, 256);
    m.code(row.cs, row.ip, row.code);
    EXPECT_EQ(m.cpu.run(m.host, {1000, std::nullopt}).kind, i8086::Stop::Kind::stopped);
    EXPECT_EQ(m.host.entries, std::vector<word>{row.entry});
    EXPECT_EQ(m.cpu.rounds(), row.rounds);
  }
}

// Whichever way CS is loaded, the host sees the instruction that reached a
// service entry where it began in the new segment: the INT 21h after two
// NOPs there, though only IP is recorded where no CS is loaded.
TEST(I8086, ServiceEntrySeesTheSegmentTheCodeRanIn) {
  struct Row {
    std::vector<byte> code;  // at 1000:0000, reaching 2000:landing
    word landing;
    const char* name;
  };
  const Row rows[] = {
      // The shield after MOV SS puts the far jump on the checked path.
      {{0x8C, 0xD0, 0x8E, 0xD0, 0xEA, 0x10, 0x00, 0x00, 0x20}, 0x10, "mov ax, ss; mov ss, ax; jmp far"},
      {{0x90, 0xEA, 0x10, 0x00, 0x00, 0x20}, 0x10, "nop; jmp far"},
      {{0x90, 0x9A, 0x10, 0x00, 0x00, 0x20}, 0x10, "nop; call far"},
      {{0xB8, 0x00, 0x20, 0x50, 0xB8, 0x10, 0x00, 0x50, 0xCB}, 0x10, "push 2000h; push 10h; retf"},
      {{0x9C, 0xB8, 0x00, 0x20, 0x50, 0xB8, 0x10, 0x00, 0x50, 0xCF}, 0x10, "pushf; push 2000h; push 10h; iret"},
      {{0x90, 0xCD, 0x80}, 0x10, "nop; int 80h, to 2000:0010"},
      {{0xB8, 0x00, 0x20, 0x50, 0x0F}, 0x05, "push 2000h; pop cs"},
      {{0xB8, 0x00, 0x20, 0x8E, 0xC8}, 0x05, "mov ax, 2000h; mov cs, ax"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Machine m;
    m.cpu.set_service_area(0xF0000, 256);
    m.memory[0x21 * 4] = 0x21;
    m.memory[0x21 * 4 + 3] = 0xF0;  // 21h -> F000:0021
    m.memory[0x80 * 4] = 0x10;
    m.memory[0x80 * 4 + 3] = 0x20;  // 80h -> 2000:0010
    m.code(0x1000, 0, row.code);
    const byte there[] = {0x90, 0x90, 0xCD, 0x21, 0xF4};  // nop; nop; int 21h; hlt
    for (std::size_t i = 0; i < sizeof there; ++i) m.memory[0x20000 + row.landing + i] = there[i];
    EXPECT_EQ(m.cpu.run(m.host, {1000, std::nullopt}).kind, i8086::Stop::Kind::stopped);
    const std::vector<std::pair<word, word>> raised = {{0x2000, static_cast<word>(row.landing + 2)}};
    EXPECT_EQ(m.host.raised_at, raised);
  }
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

// The limit stops a run of the cheapest instructions (INC AX, two clocks
// each) at its very round, with polls between or without.
TEST(I8086, RoundLimitStopsAtItsRound) {
  struct Row {
    std::uint64_t limit, poll_every;
  };
  const Row rows[] = {{1, 0}, {2, 0}, {7, 0}, {1000, 0}, {5000, 0}, {1000, 3}, {5000, 4096}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.limit);
    Machine m;
    m.code(0x1000, 0, std::vector<byte>(6000, 0x40));
    i8086::Stop s = m.cpu.run(m.host, {row.limit, std::nullopt, row.poll_every});
    EXPECT_EQ(s.kind, i8086::Stop::Kind::budget);
    EXPECT_EQ(m.cpu.rounds(), row.limit);
    EXPECT_EQ(m.cpu.registers().ax, row.limit);
    EXPECT_EQ(m.cpu.registers().ip, row.limit);
  }
}

// A run to an address stops before the instruction that begins there,
// whether it is the first or one that the run reaches, in any code segment.
TEST(I8086, RunToAnAddressStopsBeforeItsInstruction) {
  struct Row {
    word cs, ip;
    word run;  // INC AX instructions before the address
  };
  const Row rows[] = {{0x1000, 0x0000, 0}, {0x1000, 0x0000, 1}, {0x1000, 0x0000, 7}, {0x2345, 0x0100, 12}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.run);
    Machine m;
    std::vector<byte> code(20, 0x40);
    code.push_back(0xF4);
    m.code(row.cs, row.ip, code);
    const linear until = i8086::to_linear(row.cs, static_cast<word>(row.ip + row.run));
    EXPECT_EQ(m.cpu.run(m.host, {0, until}).kind, i8086::Stop::Kind::stopped);
    EXPECT_EQ(m.cpu.registers().ax, row.run);
    EXPECT_EQ(m.cpu.registers().ip, row.ip + row.run);
  }
}

// An instruction that straddles offset FFFFh takes its next bytes from
// offset 0 of the same segment, and the code after it runs at the offsets
// past 0 (a CALL there pushes one); IN from a port no device answers gives
// FFh.
TEST(I8086, CodeWrapsInsideItsSegmentAndUnansweredPortsReadFFh) {
  Machine m;
  // mov ax, 1234h at CS:FFFF: B8 at FFFF, 34 12 at offsets 0 and 1; then
  // in al, 60h; call $+3 (to the HLT at 7, pushing 7); hlt
  m.code(0x1000, 0xFFFF, {0xB8});
  const byte after[] = {0x34, 0x12, 0xE4, 0x60, 0xE8, 0x00, 0x00, 0xF4};
  for (std::size_t i = 0; i < sizeof after; ++i) m.memory[0x10000 + i] = after[i];
  i8086::Stop s = m.cpu.run(m.host);
  EXPECT_EQ(s.kind, i8086::Stop::Kind::halted);
  EXPECT_EQ(m.cpu.registers().ax, 0x12FF);
  EXPECT_EQ(m.cpu.registers().ip, 8);
  EXPECT_EQ(m.cpu.registers().sp, 0x00FE);
  EXPECT_EQ(m.memory[0x300FE] | m.memory[0x300FF] << 8, 7) << "the return address, inside the segment";
}

// A word of code (MOV AX, 1234h's immediate) takes its bytes in order up to
// the last offset of its segment and the last byte of memory, and wraps to
// offset 0 or to the first byte past them, whatever CS is, as the first
// instruction of a run or after a NOP (where a CS of F000h at most is on the
// fast path).
TEST(I8086, WordsOfCodeWrapInsideTheirSegmentAndTheMegabyte) {
  struct Row {
    word cs, ip;  // of the opcode
    const char* name;
  };
  const Row rows[] = {
      {0x1000, 0xFFFD, "immediate at the segment's last two offsets"},
      {0x1000, 0xFFFE, "immediate across offset FFFFh"},
      {0xF000, 0xFFFE, "immediate across FFFFFh and offset FFFFh at once"},
      {0xFFFF, 0x000D, "immediate at the last two bytes of memory"},
      {0xFFFF, 0x000E, "immediate across the megabyte"},
      {0xFFFF, 0x000F, "immediate past the megabyte"},
  };
  for (const Row& row : rows) {
    for (bool after_nop : {false, true}) {
      SCOPED_TRACE(row.name);
      SCOPED_TRACE(after_nop ? "after a NOP" : "first");
      Machine m;
      if (after_nop) {
        m.code(row.cs, static_cast<word>(row.ip - 1), {0x90, 0xB8, 0x34, 0x12, 0xF4});  // nop; mov ax, 1234h; hlt
      } else {
        m.code(row.cs, row.ip, {0xB8, 0x34, 0x12, 0xF4});
      }
      EXPECT_EQ(m.cpu.run(m.host).kind, i8086::Stop::Kind::halted);
      EXPECT_EQ(m.cpu.registers().ax, 0x1234);
      EXPECT_EQ(m.cpu.registers().ip, static_cast<word>(row.ip + 4));
    }
  }
}

// Code at a CS above F000h runs on from the last byte of memory into the
// first: 24 INC AX from FFFF:0008, the last 8 past the megabyte, then HLT.
TEST(I8086, CodeRunsOnPastTheMegabyte) {
  Machine m;
  std::vector<byte> code(24, 0x40);
  code.push_back(0xF4);
  m.code(0xFFFF, 0x0008, code);
  EXPECT_EQ(m.cpu.run(m.host).kind, i8086::Stop::Kind::halted);
  EXPECT_EQ(m.cpu.registers().ax, 24);
  EXPECT_EQ(m.cpu.registers().ip, 0x0008 + 25);
  EXPECT_EQ(m.memory[0x00008], 0x40) << "the code past the megabyte is at the bottom of memory";
}

// POP CS and MOV CS, the 8086's own, load CS alone: the code runs on at
// the next offset of the new segment, and a far jump's return goes back.
TEST(I8086, CodeRunsOnInTheSegmentThatCsWasLoadedWith) {
  struct Row {
    std::vector<byte> load_cs;  // with AX = 2000h
    const char* name;
  };
  const Row rows[] = {{{0x50, 0x0F}, "push ax; pop cs"}, {{0x8E, 0xC8}, "mov cs, ax"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Machine m;
    std::vector<byte> code = {0xB8, 0x00, 0x20};  // mov ax, 2000h
    code.insert(code.end(), row.load_cs.begin(), row.load_cs.end());
    const word next = static_cast<word>(code.size());
    code.push_back(0xF4);  // hlt, where the old segment would run on
    m.code(0x1000, 0, code);
    // At 2000:next: mov bx, 1234h; jmp far 1000:next
    const byte there[] = {0xBB, 0x34, 0x12, 0xEA, static_cast<byte>(next), 0x00, 0x00, 0x10};
    for (std::size_t i = 0; i < sizeof there; ++i) m.memory[0x20000 + next + i] = there[i];
    EXPECT_EQ(m.cpu.run(m.host).kind, i8086::Stop::Kind::halted);
    EXPECT_EQ(m.cpu.registers().bx, 0x1234);
    EXPECT_EQ(m.cpu.registers().cs, 0x1000);
    EXPECT_EQ(m.cpu.registers().ip, next + 1);
  }
}

// A word read or written at offset FFFFh has its high byte at offset 0 of
// the segment, and one at the last byte of memory has it at the first, read
// whole or a byte at a time, through an offset in the instruction or a
// ModR/M byte; a byte beside them stays as it was.
TEST(I8086, WordsWrapInsideTheirSegmentAndTheMegabyte) {
  struct Row {
    word ds, offset;
    linear low, high, beside;
  };
  const Row rows[] = {
      {0x2000, 0x1233, 0x21233, 0x21234, 0x21235},  // an odd offset, nothing wrapping
      {0x2000, 0xFFFF, 0x2FFFF, 0x20000, 0x30000},
      {0xFFFF, 0x000F, 0xFFFFF, 0x00000, 0x00001},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.low);
    Machine m;
    // mov ax, [offset]; mov cx, [offset]; mov dl, [offset]; mov dh, [offset + 1];
    // mov [offset], bx; hlt (the second to fourth through a ModR/M byte)
    const byte lo = static_cast<byte>(row.offset), hi = static_cast<byte>(row.offset >> 8);
    const word next = static_cast<word>(row.offset + 1);
    const byte next_lo = static_cast<byte>(next), next_hi = static_cast<byte>(next >> 8);
    m.code(0x1000, 0,
           {0xA1, lo, hi, 0x8B, 0x0E, lo, hi, 0x8A, 0x16, lo, hi, 0x8A, 0x36, next_lo, next_hi, 0x89, 0x1E, lo, hi, 0xF4});
    i8086::Registers r = m.cpu.registers();
    r.ds = row.ds;
    r.bx = 0xABCD;
    m.cpu.set_registers(r);
    m.memory[row.low] = 0x34;
    m.memory[row.high] = 0x12;
    m.memory[row.beside] = 0x5A;
    EXPECT_EQ(m.cpu.run(m.host).kind, i8086::Stop::Kind::halted);
    EXPECT_EQ(m.cpu.registers().ax, 0x1234);
    EXPECT_EQ(m.cpu.registers().cx, 0x1234);
    EXPECT_EQ(m.cpu.registers().dx, 0x1234);
    EXPECT_EQ(m.memory[row.low], 0xCD);
    EXPECT_EQ(m.memory[row.high], 0xAB);
    EXPECT_EQ(m.memory[row.beside], 0x5A);
  }
}

// A write to the byte after a REP STOSB, which the prefetch queue already
// holds by then: the fast form runs the byte as written, the exact mode as
// it was fetched, unless a jump (even to the next instruction, JMP $+2)
// flushes the queue between.
TEST(I8086, ExactModeRunsCodeAsFetched) {
  // mov al,40h / mov di,13 / mov cx,1 / push cs / pop es / rep stosb / nop / nop (13) / hlt
  const std::vector<byte> no_jump = {0xB0, 0x40, 0xBF, 0x0D, 0x00, 0xB9, 0x01, 0x00,
                                     0x0E, 0x07, 0xF3, 0xAA, 0x90, 0x90, 0xF4};
  // the same with jmp short $+2 after the STOSB and the NOP at 14
  const std::vector<byte> jump = {0xB0, 0x40, 0xBF, 0x0E, 0x00, 0xB9, 0x01, 0x00,
                                  0x0E, 0x07, 0xF3, 0xAA, 0xEB, 0x00, 0x90, 0xF4};
  struct Row {
    const char* what;
    const std::vector<byte>& code;
    bool exact;
    word ax;  // 0041h when INC AX ran over the NOP, 0040h when the NOP did
  };
  const Row rows[] = {
      {"fast", no_jump, false, 0x0041},
      {"exact", no_jump, true, 0x0040},
      {"fast, JMP $+2", jump, false, 0x0041},
      {"exact, JMP $+2 flushes", jump, true, 0x0041},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Machine m;
    m.code(0x1000, 0, row.code);
    m.cpu.set_exact(row.exact);
    i8086::Stop s = m.cpu.run(m.host);
    EXPECT_EQ(s.kind, i8086::Stop::Kind::halted);
    EXPECT_EQ(m.memory[0x10000 + row.code.size() - 2], 0x40) << "the write itself lands either way";
    EXPECT_EQ(m.cpu.registers().ax, row.ax);
  }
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

// A host with one interrupt line: it raises INTR when the clock reaches
// its alarm, answers the acknowledge with vector 40h (a service entry), and
// records where each interrupt would return to.
class InterruptingHost final : public i8086::Host {
 public:
  explicit InterruptingHost(i8086::Cpu& driven) : cpu(driven) {}
  void service(word) override {
    cpu.return_from_interrupt();
    returns_to.push_back(cpu.registers().ip);
    clocks_at_entry.push_back(cpu.clocks());
  }
  void clock_reached() override { cpu.set_interrupt_request(true); }
  byte acknowledge_interrupt() override {
    cpu.set_interrupt_request(false);
    return 0x40;
  }
  i8086::Cpu& cpu;
  std::vector<word> returns_to;
  std::vector<std::uint64_t> clocks_at_entry;
};

struct InterruptMachine {
  std::vector<byte> memory = std::vector<byte>(i8086::memory_size);
  i8086::Cpu cpu{memory.data()};
  InterruptingHost host{cpu};
  InterruptMachine(std::vector<byte> code, word flags) {
    memory[0x40 * 4] = 0x40;
    memory[0x40 * 4 + 3] = 0xF0;  // 40h -> F000:0040
    cpu.set_service_area(0xF0000, 256);
    for (std::size_t i = 0; i < code.size(); ++i) memory[0x10000 + i] = code[i];
    i8086::Registers r;
    r.cs = 0x1000;
    r.ss = 0x3000;
    r.sp = 0x0100;
    r.flags = flags;
    cpu.set_registers(r);
  }
};

// The interrupt is taken between instructions once IF is set, but not
// right after STI, MOV SS or POP SS (any segment register load): the
// instruction after them runs first. The request comes at clock 1, during
// the first instruction.
TEST(I8086, InterruptsWaitForIfAndTheShields) {
  using i8086::flag::interrupt;
  struct Row {
    const char* what;
    std::vector<byte> code;  // ends in CLI, HLT
    word flags;
    std::optional<word> returns_to;
  } rows[] = {
      {"after the instruction it came in", {0x90, 0x90, 0xFA, 0xF4}, interrupt, 1},
      {"IF clear: never", {0x90, 0x90, 0xFA, 0xF4}, 0, std::nullopt},
      {"STI shields the next instruction", {0xFB, 0x90, 0x90, 0xFA, 0xF4}, 0, 2},
      {"STI, then CLI before it could come", {0xFB, 0xFA, 0x90, 0xF4}, 0, std::nullopt},
      {"MOV SS shields", {0x8E, 0xD0, 0x90, 0x90, 0xFA, 0xF4}, interrupt, 3},
      {"POP SS shields", {0x17, 0x90, 0x90, 0xFA, 0xF4}, interrupt, 2},
      {"MOV ES shields as well", {0x8E, 0xC0, 0x90, 0x90, 0xFA, 0xF4}, interrupt, 3},
      {"STI then MOV SS: two shields in a row", {0xFB, 0x8E, 0xD0, 0x90, 0x90, 0xFA, 0xF4}, 0, 4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    InterruptMachine m(row.code, row.flags);
    m.cpu.set_alarm(1);
    i8086::Stop s = m.cpu.run(m.host);
    EXPECT_EQ(s.kind, i8086::Stop::Kind::halted);
    if (row.returns_to) {
      EXPECT_EQ(m.host.returns_to, std::vector<word>{*row.returns_to});
    } else {
      EXPECT_TRUE(m.host.returns_to.empty());
    }
  }
}

// HLT with IF set waits for the interrupt: the clock runs on to the
// host's alarm, the interrupt returns past the HLT. With IF clear, or no
// alarm to come, the run ends halted.
TEST(I8086, HaltWaitsForTheNextInterrupt) {
  InterruptMachine m({0xF4, 0x90, 0xFA, 0xF4}, i8086::flag::interrupt);
  m.cpu.set_alarm(5000);
  EXPECT_EQ(m.cpu.run(m.host).kind, i8086::Stop::Kind::halted);
  EXPECT_EQ(m.host.returns_to, std::vector<word>{1});
  ASSERT_EQ(m.host.clocks_at_entry.size(), 1u);
  EXPECT_EQ(m.host.clocks_at_entry[0], 5000u + 61) << "the wait, then the interrupt sequence's 61 clocks";
  EXPECT_EQ(m.cpu.registers().ip, 4);

  InterruptMachine idle({0xF4, 0x90}, i8086::flag::interrupt);
  EXPECT_EQ(idle.cpu.run(idle.host).kind, i8086::Stop::Kind::halted) << "no alarm: nothing will come";
  EXPECT_EQ(idle.cpu.registers().ip, 1);
}

// An interrupt between the rounds of REP ES: MOVSB returns to its last
// prefix alone, as the 8086 does: the copy then goes on for one round
// without REP. Without an interrupt the same cut loses nothing.
TEST(I8086, InterruptedRepeatResumesAtItsLastPrefix) {
  // rep es: movsb / cli / hlt, CX = 10, DS:SI = 2000:0000, ES:DI = 2000:0100
  InterruptMachine m({0xF3, 0x26, 0xA4, 0xFA, 0xF4}, i8086::flag::interrupt);
  i8086::Registers r = m.cpu.registers();
  r.cx = 10;
  r.ds = r.es = 0x2000;
  r.di = 0x100;
  m.cpu.set_registers(r);
  for (int i = 0; i < 10; ++i) m.memory[0x20000 + i] = static_cast<byte>(i + 1);
  // Two prefixes (4), the repeat's start (7), then 17 a round: the request
  // comes in the third round.
  m.cpu.set_alarm(4 + 7 + 17 * 2 + 1);
  EXPECT_EQ(m.cpu.run(m.host).kind, i8086::Stop::Kind::halted);
  EXPECT_EQ(m.host.returns_to, std::vector<word>{1}) << "to the ES: prefix";
  EXPECT_EQ(m.cpu.registers().cx, 7) << "three rounds; the one more without REP leaves CX";
  EXPECT_EQ(m.memory[0x20103], 4);
  EXPECT_EQ(m.memory[0x20104], 0);
  EXPECT_EQ(m.cpu.registers().ip, 5);
}

// A result's flags, as the instructions after it read them: after each ALU
// operation, INC and DEC, each of the sixteen conditional jumps takes the
// branch its flags (as the hardware suite checks them) say, ADC adds its
// CF, INC keeps its CF, and SALC copies it. The operands are the edges:
// zero, the sign bit, carries out of the top and out of bit 3; CF is set
// before some, for ADC, SBB, INC and DEC to carry in or keep.
TEST(I8086, AluFlagsAsTheNextInstructionReadsThem) {
  using namespace i8086::flag;
  struct Operands {
    word a, b;
    bool carry_in;
  } operands[] = {
      {0x0000, 0x0000, false}, {0x0001, 0x0001, false}, {0x007F, 0x0001, false}, {0x0080, 0x0080, true},
      {0x00FF, 0x0001, false}, {0x7FFF, 0x0001, true},  {0x8000, 0xFFFF, false}, {0x1234, 0x1234, true},
      {0x0005, 0x0007, false}, {0x0008, 0x0009, true},  {0xFFFF, 0xFFFF, true},
  };
  auto run = [](std::vector<byte> code, const Operands& o) {
    InterruptMachine m(std::move(code), o.carry_in ? carry : 0);
    i8086::Registers r = m.cpu.registers();
    r.ax = o.a;
    r.bx = o.b;
    m.cpu.set_registers(r);
    EXPECT_EQ(m.cpu.run(m.host).kind, i8086::Stop::Kind::halted);
    return m.cpu.registers();
  };
  // op al, bl and op ax, bx for each ALU operation; INC and DEC of AX and AL.
  std::vector<std::vector<byte>> results;
  for (unsigned op = 0; op < 8; ++op)
    for (unsigned wide = 0; wide < 2; ++wide) results.push_back({static_cast<byte>(op * 8 + wide), 0xD8});
  results.insert(results.end(), {{0x40}, {0x48}, {0xFE, 0xC0}, {0xFE, 0xC8}});
  for (const std::vector<byte>& result : results) {
    auto then = [&](std::vector<byte> next) {
      std::vector<byte> code = result;
      code.insert(code.end(), next.begin(), next.end());
      code.push_back(0xF4);
      return code;
    };
    for (const Operands& o : operands) {
      SCOPED_TRACE("opcode " + std::to_string(result[0]) + " on " + std::to_string(o.a) + ", " + std::to_string(o.b));
      const word f = run(then({}), o).flags;
      const bool cf = f & carry, zf = f & zero, sf = f & sign, of = f & overflow, pf = f & parity;
      const bool tests[8] = {of, cf, zf, cf || zf, sf, pf, sf != of, zf || sf != of};
      for (unsigned cc = 0; cc < 16; ++cc) {
        // jcc +2 over MOV CL, 1
        const bool taken = (cc & 1) ? !tests[cc >> 1] : tests[cc >> 1];
        EXPECT_EQ(run(then({static_cast<byte>(0x70 + cc), 0x02, 0xB1, 0x01}), o).cx, taken ? 0 : 1)
            << "condition " << cc;
      }
      EXPECT_EQ(run(then({0x83, 0xD2, 0x00}), o).dx, cf ? 1 : 0) << "adc dx, 0";
      EXPECT_EQ(run(then({0x46}), o).flags & carry, f & carry) << "inc si";
      EXPECT_EQ(run(then({0xD6}), o).ax & 0xFF, cf ? 0xFF : 0x00) << "salc";
    }
  }
}

// A repeated move onto its own source, a byte on, runs round by round as
// the chip's: each round reads what the last one wrote. MOVSB spreads the
// first byte; MOVSW reads both bytes of a word before writing either.
TEST(I8086, OverlappingRepeatedMovesRunRoundByRound) {
  struct Row {
    const char* what;
    byte opcode;
    word cx;
    std::vector<byte> after;  // the first 8 bytes, from 1, 2, ... 8
  } rows[] = {
      {"rep movsb, DI = SI + 1", 0xA4, 7, {1, 1, 1, 1, 1, 1, 1, 1}},
      {"rep movsw, DI = SI + 1", 0xA5, 3, {1, 1, 2, 2, 4, 4, 6, 8}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    InterruptMachine m({0xF3, row.opcode, 0xFA, 0xF4}, 0);
    i8086::Registers r = m.cpu.registers();
    r.cx = row.cx;
    r.ds = r.es = 0x2000;
    r.si = 0;
    r.di = 1;
    m.cpu.set_registers(r);
    for (int i = 0; i < 8; ++i) m.memory[0x20000 + i] = static_cast<byte>(i + 1);
    EXPECT_EQ(m.cpu.run(m.host).kind, i8086::Stop::Kind::halted);
    EXPECT_EQ(std::vector<byte>(m.memory.begin() + 0x20000, m.memory.begin() + 0x20008), row.after);
    EXPECT_EQ(m.cpu.registers().cx, 0);
  }
}

// A row of a table of clocks: one instruction and the registers it starts
// from, and the clocks it takes.
struct ClockRow {
  const char* what;
  std::vector<byte> code;
  word ax, bx, cx;
  std::uint64_t clocks;
  word si = 0, di = 0;
};

// Each row's instruction run alone, by step(), on the processor given.
void expect_clocks(std::span<const ClockRow> rows, i8086::Processor processor) {
  for (const ClockRow& row : rows) {
    SCOPED_TRACE(row.what);
    InterruptMachine m(row.code, i8086::flag::zero);
    m.cpu.set_processor(processor);
    i8086::Registers r = m.cpu.registers();
    r.ax = row.ax;
    r.bx = row.bx;
    r.cx = row.cx;
    r.si = row.si;
    r.di = row.di;
    m.cpu.set_registers(r);
    m.cpu.step(m.host);
    EXPECT_EQ(m.cpu.clocks(), row.clocks);
  }
}

// The clocks of an instruction, as the 8086's manual gives them: the
// register and memory forms, the effective address's own clocks, four more
// for a word at an odd address, a jump taken or not, a repeat's rounds;
// and the chip's own where the hardware suite shows them to differ.
TEST(I8086, ClocksOfEachInstruction) {
  const ClockRow rows[] = {
      {"mov ax, bx", {0x8B, 0xC3}, 0, 0, 3, 2},
      {"add ax, [bx+si]", {0x03, 0x00}, 0, 0, 3, 9 + 7},
      {"add [bx+si+12h], ax", {0x01, 0x40, 0x12}, 0, 0, 3, 16 + 11},
      {"add ax, [bx] at an odd address", {0x03, 0x07}, 0, 1, 3, 9 + 5 + 4},
      {"mov ax, [1234h]", {0xA1, 0x34, 0x12}, 0, 0, 3, 10},
      {"es: mov ax, [1234h]", {0x26, 0xA1, 0x34, 0x12}, 0, 0, 3, 2 + 10},
      {"jz taken", {0x74, 0x00}, 0, 0, 3, 16},
      {"jnz not taken", {0x75, 0x00}, 0, 0, 3, 4},
      {"push bx: the chip's 10, not the manual's 11", {0x53}, 0, 0, 3, 10},
      {"cwd: a clock more for a negative AX", {0x99}, 0x8000, 0, 3, 6},
      {"cwd, AX positive", {0x99}, 0x7FFF, 0, 3, 5},
      {"aam 10 (AL = 100, quotient 00001010): the divide loop's clocks after 77", {0xD4, 0x0A}, 100, 0, 3, 77 + 2},
      {"aad 10: a clock for each of the base's two bits after 59", {0xD5, 0x0A}, 0x0105, 0, 3, 59 + 2},
      {"salc with CF clear: 3", {0xD6}, 0, 0, 3, 3},
      {"aaa, no adjustment: a clock more", {0x37}, 0x0005, 0, 3, 9},
      {"aaa adjusting", {0x37}, 0x000B, 0, 3, 8},
      // -3 * 32: the magnitudes' bits (3 has two), 14 more for AL alone negative.
      {"imul bl with AL negative", {0xF6, 0xEB}, 0x00FD, 0x0020, 3, 80 + 2 + 14},
      {"imul bl, both negative: one more", {0xF6, 0xEB}, 0x00FD, 0x00E0, 3, 80 + 2 + 1},
      {"shl ax, cl (CL = 3)", {0xD3, 0xE0}, 0, 0, 3, 8 + 4 * 3},
      {"rep stosb (CX = 3)", {0xF3, 0xAA}, 0, 0, 3, 9 + 10 * 3},
      {"rep stosb (CX = 0)", {0xF3, 0xAA}, 0, 0, 0, 9},
      {"rep stosw (CX = 3), DI odd: four more a round", {0xF3, 0xAB}, 0, 0, 3, 9 + (10 + 4) * 3, 0, 0x201},
      {"rep movsb (CX = 3)", {0xF3, 0xA4}, 0, 0, 3, 9 + 17 * 3, 0x100, 0x200},
      {"rep movsw (CX = 3), SI and DI odd: eight more a round", {0xF3, 0xA5}, 0, 0, 3, 9 + (17 + 8) * 3, 0x101,
       0x201},
      {"rep lodsw (CX = 3), SI odd", {0xF3, 0xAD}, 0, 0, 3, 9 + (13 + 4) * 3, 0x101},
      {"int 40h", {0xCD, 0x40}, 0, 0, 3, 51},
      {"lahf: the chip's 2, not the manual's 4", {0x9F}, 0, 0, 3, 2},
      {"ret: 16 with the queue refilled, not 8", {0xC3}, 0, 0, 3, 16},
      {"mul bl: a clock for each of AL's bits, one less for a high half", {0xF6, 0xE3}, 0x000F, 0x0020, 3, 70 + 4 - 1},
      {"div bl, the divide error before the loop", {0xF6, 0xF3}, 0x0500, 0x0002, 3, 60},
      // 100 / 7: quotient 00001110, its three bits set by the comparison.
      {"div bl: a clock for each quotient bit compared in", {0xF6, 0xF3}, 100, 7, 3, 80 + 3},
      // 100 / 11: quotient 00001001, two bits compared in, the last set.
      {"div bl: two more when the last bit is set", {0xF6, 0xF3}, 100, 11, 3, 80 + 2 + 2},
  };
  expect_clocks(rows, i8086::Processor::i8086);
}

}  // namespace

namespace {

// The 80286's clocks, as its reference gives them: no clocks for an
// effective address but one of three parts, none for a prefix or an odd
// word, a jump's clocks with one more for each byte of the instruction it
// reaches (here the zeros after the code, ADD [BX+SI], AL: two bytes, or the
// code's own first byte for RET, whose stack holds 0), a repeat's base and
// rounds, and the same clocks whatever a multiply's operands.
TEST(I80286, ClocksOfEachInstruction) {
  const ClockRow rows[] = {
      {"mov ax, bx", {0x8B, 0xC3}, 0, 0, 3, 2},
      {"mov ax, [bx+si]", {0x8B, 0x00}, 0, 0, 3, 5},
      {"mov [bx+si+12h], ax: an address of three parts", {0x89, 0x40, 0x12}, 0, 0, 3, 3 + 1},
      {"add ax, [bx] at an odd address", {0x03, 0x07}, 0, 1, 3, 7},
      {"cmp ax, [bx]", {0x3B, 0x07}, 0, 0, 3, 6},
      {"add word [bx], 5", {0x83, 0x07, 0x05}, 0, 0, 3, 7},
      {"es: mov ax, [1234h]", {0x26, 0xA1, 0x34, 0x12}, 0, 0, 3, 5},
      {"jz taken", {0x74, 0x00}, 0, 0, 3, 7 + 2},
      {"jnz not taken", {0x75, 0x00}, 0, 0, 3, 3},
      {"loop taken", {0xE2, 0x00}, 0, 0, 3, 8 + 2},
      {"push bx", {0x53}, 0, 0, 3, 3},
      {"pop bx", {0x5B}, 0, 0, 3, 5},
      {"cwd", {0x99}, 0x8000, 0, 3, 2},
      {"aam 10", {0xD4, 0x0A}, 100, 0, 3, 16},
      {"mul bl", {0xF6, 0xE3}, 0x000F, 0x0020, 3, 13},
      {"imul bl with AL negative", {0xF6, 0xEB}, 0x00FD, 0x0020, 3, 13},
      {"mul word [bx]", {0xF7, 0x27}, 0x000F, 0, 3, 24},
      {"div bl", {0xF6, 0xF3}, 100, 7, 3, 14},
      {"idiv bx", {0xF7, 0xFB}, 100, 7, 3, 25},
      {"shl ax, cl (CL = 3)", {0xD3, 0xE0}, 0, 0, 3, 5 + 3},
      {"shl ax, 3", {0xC1, 0xE0, 0x03}, 0, 0, 3, 5 + 3},
      {"rep stosb (CX = 3)", {0xF3, 0xAA}, 0, 0, 3, 4 + 3 * 3},
      {"rep stosb (CX = 0)", {0xF3, 0xAA}, 0, 0, 0, 4},
      {"rep movsw (CX = 3), SI and DI odd", {0xF3, 0xA5}, 0, 0, 3, 5 + 4 * 3, 0x101, 0x201},
      {"rep cmpsb (CX = 3), equal", {0xF3, 0xA6}, 0, 0, 3, 5 + 9 * 3, 0x300, 0x200},
      {"movsb once", {0xA4}, 0, 0, 3, 5},
      {"int 40h", {0xCD, 0x40}, 0, 0, 3, 23 + 2},
      {"ret", {0xC3}, 0, 0, 3, 11 + 1},
      {"pusha", {0x60}, 0, 0, 3, 17},
      {"enter 8, 0", {0xC8, 0x08, 0x00, 0x00}, 0, 0, 3, 11},
      {"imul ax, bx, 5", {0x6B, 0xC3, 0x05}, 0, 2, 3, 21},
      {"lds si, [bx]", {0xC5, 0x37}, 0, 0, 3, 7},
  };
  expect_clocks(rows, i8086::Processor::i80286);
}

}  // namespace

namespace {

// Repeated LODS, CMPS and SCAS end as the chip's round by round does,
// however the core runs their rounds: the registers, the flags of the last
// comparison and the rounds counted match the exact mode's, which runs each
// round on the bus; so does a run that the round limit cuts in the middle.
// The first difference between the areas lies at byte 300 (a word's high
// byte at 301); AL and AX match the target's bytes up to it. With a source
// of other bytes, the areas are equal first there.
TEST(I8086, RepeatedSearchesEndAsRoundByRound) {
  struct Row {
    const char* what;
    std::vector<byte> code;  // then CLI, HLT
    word cx, si, di;
    byte source_fill = 7;
  } rows[] = {
      {"repe cmpsb, a difference within CX", {0xF3, 0xA6}, 1000, 0, 0},
      {"repe cmpsw, from odd addresses", {0xF3, 0xA7}, 1000, 1, 1},
      {"repe cmpsb, none within CX", {0xF3, 0xA6}, 200, 0, 0},
      {"repne cmpsb: the areas differ at once", {0xF2, 0xA6}, 1000, 0, 0},
      {"repne cmpsb, the areas equal first at the difference", {0xF2, 0xA6}, 1000, 0, 0, 8},
      {"repne cmpsw, from odd addresses, equal first at the difference", {0xF2, 0xA7}, 1000, 1, 1, 8},
      {"repe scasw, AX as the target's words", {0xF3, 0xAF}, 1000, 0, 0},
      {"repne scasw, AX never found", {0xF2, 0xAF}, 100, 0, 500},
      {"repe scasb, AL as the target's bytes", {0xF3, 0xAE}, 1000, 0, 0},
      {"repne scasw, AX found at the difference", {0xF2, 0xAF}, 1000, 0, 0},
      {"repne scasb, AL never found", {0xF2, 0xAE}, 250, 0, 500},
      {"rep lodsw", {0xF3, 0xAD}, 700, 3, 0},
      {"rep lodsb, SI running past FFFFh", {0xF3, 0xAC}, 600, 0xFF00, 0},
      {"repe cmpsb, DI running past FFFFh", {0xF3, 0xA6}, 600, 0, 0xFF00},
  };
  for (const Row& row : rows) {
    for (std::uint64_t limit : {std::uint64_t{0}, std::uint64_t{150}}) {
      SCOPED_TRACE(std::string(row.what) + (limit ? ", cut at 150 rounds" : ""));
      std::vector<byte> code = row.code;
      code.insert(code.end(), {0xFA, 0xF4});
      auto run = [&](bool exact) {
        InterruptMachine m(code, 0);
        i8086::Registers r = m.cpu.registers();
        r.cx = row.cx;
        r.si = row.si;
        r.di = row.di;
        r.ds = 0x2000;
        r.es = 0x4000;
        const bool repe_scasw = row.code[0] == 0xF3 && row.code[1] == 0xAF;
        r.ax = repe_scasw ? 0x0707 : row.code[1] == 0xAF ? 0x0201 : 0x0007;  // the word at the difference; 07h the bytes before it
        m.cpu.set_registers(r);
        for (linear i = 0; i < 0x10000; ++i) {
          m.memory[0x20000 + i] = row.source_fill;
          m.memory[0x40000 + i] = 7;
        }
        for (linear seg : {linear{0x20000}, linear{0x40000}}) m.memory[seg + ((row.di + 300) & 0xFFFF)] = 1;
        m.memory[0x40000 + ((row.di + 300) & 0xFFFF)] = 1;
        m.memory[0x40000 + ((row.di + 301) & 0xFFFF)] = 2;
        m.memory[0x20000 + ((row.si + 300) & 0xFFFF)] = 9;
        if (row.source_fill != 7) {
          m.memory[0x20000 + ((row.si + 300) & 0xFFFF)] = 1;
          m.memory[0x20000 + ((row.si + 301) & 0xFFFF)] = 2;
        }
        m.cpu.set_exact(exact);
        i8086::Limits limits;
        limits.rounds = limit;
        m.cpu.run(m.host, limits);
        return std::pair{m.cpu.registers(), m.cpu.rounds()};
      };
      auto [fast, fast_rounds] = run(false);
      auto [exact, exact_rounds] = run(true);
      EXPECT_EQ(fast.ax, exact.ax);
      EXPECT_EQ(fast.cx, exact.cx);
      EXPECT_EQ(fast.si, exact.si);
      EXPECT_EQ(fast.di, exact.di);
      EXPECT_EQ(fast.ip, exact.ip);
      EXPECT_EQ(fast.flags, exact.flags);
      EXPECT_EQ(fast_rounds, exact_rounds);
    }
  }
}

}  // namespace

namespace {

// Repeated MOVS and STOS, upwards and downwards, onto their own source a
// byte or a word away, leave memory and the registers as the exact mode's
// round-by-round run does, whole and cut by the round limit.
TEST(I8086, RepeatedMovesEndAsRoundByRound) {
  struct Row {
    const char* what;
    byte opcode;
    bool down;
    word cx, si, di;
    word segment = 0x2000;  // DS and ES
  } rows[] = {
      {"rep movsb up, DI = SI + 1", 0xA4, false, 500, 100, 101},
      {"rep movsw up, DI = SI + 1", 0xA5, false, 500, 100, 101},
      {"rep movsb down, DI = SI + 1", 0xA4, true, 500, 700, 701},
      {"rep movsw down, DI = SI - 1", 0xA5, true, 500, 1001, 1000},
      {"rep movsw down, DI = SI + 1: each word's bytes read before either is written", 0xA5, true, 500, 1000, 1001},
      {"rep movsw down, DI = SI + 3", 0xA5, true, 400, 900, 903},
      {"rep stosw down, from an odd DI", 0xAB, true, 300, 0, 999},
      {"rep movsb down, SI running below 0", 0xA4, true, 300, 100, 2000},
      {"rep stosb down, DI running below 0", 0xAA, true, 300, 0, 100},
      {"rep stosb down through FFFF:xxxx, across the megabyte's top", 0xAA, true, 300, 0, 300, 0xFFFF},
      {"rep movsw down through FFFF:xxxx, across the megabyte's top", 0xA5, true, 300, 0x300, 600, 0xFFFF},
  };
  for (const Row& row : rows) {
    for (std::uint64_t limit : {std::uint64_t{0}, std::uint64_t{150}}) {
      SCOPED_TRACE(std::string(row.what) + (limit ? ", cut at 150 rounds" : ""));
      auto run = [&](bool exact) {
        InterruptMachine m({0xF3, row.opcode, 0xFA, 0xF4}, row.down ? i8086::flag::direction : 0);
        i8086::Registers r = m.cpu.registers();
        r.cx = row.cx;
        r.si = row.si;
        r.di = row.di;
        r.ds = r.es = row.segment;
        r.ax = 0xA55A;
        m.cpu.set_registers(r);
        const linear base = linear{row.segment} * 16;
        for (linear i = 0; i < 0x10000; ++i) m.memory[(base + i) % i8086::memory_size] = static_cast<byte>(i * 7 + 3);
        m.cpu.set_exact(exact);
        i8086::Limits limits;
        limits.rounds = limit;
        m.cpu.run(m.host, limits);
        return std::tuple{m.cpu.registers(), m.cpu.rounds(), m.memory};
      };
      auto [fast, fast_rounds, fast_memory] = run(false);
      auto [exact, exact_rounds, exact_memory] = run(true);
      EXPECT_EQ(fast.cx, exact.cx);
      EXPECT_EQ(fast.si, exact.si);
      EXPECT_EQ(fast.di, exact.di);
      EXPECT_EQ(fast.ip, exact.ip);
      EXPECT_EQ(fast_rounds, exact_rounds);
      EXPECT_TRUE(fast_memory == exact_memory) << "the areas differ";
    }
  }
}

}  // namespace

namespace {

// A host that serves each entry at once from its INT: it sees the
// registers as the IRET at the end of a handler would leave them, and the
// frame the INT pushes written below SP, in the order of its pushes, as
// the watch of writes reports them; under TF the CPU takes the long way.
class AtOnceHost final : public i8086::Host {
 public:
  explicit AtOnceHost(i8086::Cpu& driven) : cpu(driven) {}
  bool serves_at_once(word) override { return true; }
  void service_at_once(word entry) override {
    at_once.push_back(entry);
    seen = cpu.registers();
  }
  void service(word entry) override {
    the_long_way.push_back(entry);
    cpu.return_from_interrupt();
  }
  void written(linear address, word size) override { writes.push_back({address, size}); }
  i8086::Cpu& cpu;
  std::vector<word> at_once, the_long_way;
  i8086::Registers seen;
  std::vector<std::pair<linear, word>> writes;
};

TEST(I8086, AnIntoTheServiceAreaIsServedAtOnceWhenTheHostWill) {
  for (bool trap : {false, true}) {
    SCOPED_TRACE(trap ? "under TF" : "no TF");
    std::vector<byte> memory(i8086::memory_size);
    i8086::Cpu cpu(memory.data());
    AtOnceHost host(cpu);
    memory[0x21 * 4] = 0x21;
    memory[0x21 * 4 + 3] = 0xF0;  // 21h -> F000:0021
    cpu.set_service_area(0xF0000, 256);
    cpu.set_read_only(0xF0000, 256);
    cpu.watch_writes(true);
    const std::vector<byte> code = {0xCD, 0x21, 0xFA, 0xF4};  // int 21h; cli; hlt
    std::copy(code.begin(), code.end(), memory.begin() + 0x10000);
    i8086::Registers r;
    r.cs = 0x1000;
    r.ss = 0x3000;
    r.sp = 0x0100;
    r.flags = static_cast<word>(i8086::flag::always_set | i8086::flag::carry | (trap ? i8086::flag::trap : 0));
    cpu.set_registers(r);
    if (trap) {
      // The single-step trap's vector: an IRET at 0:0400h.
      memory[1 * 4] = 0x00;
      memory[1 * 4 + 1] = 0x04;
      memory[0x400] = 0xCF;
    }
    cpu.run(host);
    if (trap) {
      EXPECT_TRUE(host.at_once.empty());
      EXPECT_EQ(host.the_long_way, std::vector<word>{0x21});
      continue;
    }
    EXPECT_EQ(host.at_once, std::vector<word>{0x21});
    EXPECT_TRUE(host.the_long_way.empty());
    EXPECT_EQ(host.seen.ip, 2) << "past the INT";
    EXPECT_EQ(host.seen.cs, 0x1000);
    EXPECT_EQ(host.seen.sp, 0x0100);
    EXPECT_EQ(host.seen.flags & i8086::flag::carry, i8086::flag::carry);
    const std::vector<std::pair<linear, word>> frame = {{0x300FE, 2}, {0x300FC, 2}, {0x300FA, 2}};
    EXPECT_EQ(host.writes, frame);
    EXPECT_EQ(memory[0x300FA], 2) << "IP";
    EXPECT_EQ(memory[0x300FC] | memory[0x300FD] << 8, 0x1000) << "CS";
    EXPECT_EQ(memory[0x300FE] & i8086::flag::carry, i8086::flag::carry) << "FLAGS";
  }
}

}  // namespace
