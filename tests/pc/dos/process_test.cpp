// EXEC (4Bh) through the model's interrupt entry: load without running
// (01h) and its parameter block, overlays (03h) with their relocations, the
// memory a child needs, the handles it inherits, the nesting limit, and
// memory and handles as they were once a child has ended.
#include <gtest/gtest.h>

#include "pc/dos/loader.h"
#include "pc/dos/memory_blocks.h"
#include "pc/dos/services.h"
#include "support/bytes.h"
#include "support/host_tree.h"
#include "support/test_machine.h"

namespace test {
namespace {

constexpr pc::segment parent_psp = 0x0E04;  // a program of a short name, started first
constexpr near_ptr name_at = 0x0300, block_at = 0x0340, tail_at = 0x0380;

// A machine running a parent COM program that kept `keep` paragraphs of its
// block, with CHILD.COM (a near return) and OVL.EXE on drive C:.
struct Family {
  explicit Family(word keep = 0x100) {
    Bytes overlay = {'M', 'Z', 0x24, 0, 1, 0, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x1C, 0};
    overlay.resize(0x20, 0);
    overlay[0x1C] = 0x02, overlay[0x1D] = 0;  // the one relocation: offset 2, segment 0
    overlay = overlay + Bytes{0xAA, 0xBB, 0x34, 0x12};
    make_tree(t.drive_root(), {file("CHILD.COM", "\xC3"), file("OVL.EXE", std::string(overlay.begin(), overlay.end()))});
    pc::load_program(t.machine, Bytes{0xC3}, "PARENT.COM", {});
    word largest = 0;
    pc::dos_resize(t.machine, parent_psp, keep, largest);
    pc::Memory& mem = t.machine.memory();
    mem.write_bytes(parent_psp, tail_at, Bytes{3, ' ', 'h', 'i', 0x0D});
    mem.write_word(parent_psp, block_at, 0);
    mem.write_word(parent_psp, block_at + 2, tail_at);
    mem.write_word(parent_psp, block_at + 4, parent_psp);
    for (word f : {6, 10}) {
      mem.write_word(parent_psp, static_cast<word>(block_at + f), 0x5C);
      mem.write_word(parent_psp, static_cast<word>(block_at + f + 2), parent_psp);
    }
  }
  pc::Registers exec(byte function, const std::string& name) {
    t.machine.memory().write_bytes(parent_psp, name_at, bytes(name) + Bytes{0});
    pc::Registers r;
    r.ax = pc::make_word(0x4B, function);
    r.ds = r.es = r.cs = r.ss = parent_psp;
    r.dx = name_at;
    r.bx = block_at;
    r.ip = 0x1234;
    r.sp = 0xF000;
    EXPECT_EQ(t.machine.interrupt(0x21, r), pc::Service::handled);
    return r;
  }
  pc::Registers end_child(byte code) {
    pc::Registers r;
    r.ax = pc::make_word(0x4C, code);
    t.machine.interrupt(0x21, r);
    return r;
  }
  CaptureMachine t;
};


TEST(DosExec, LoadWithoutRunningFillsTheBlock) {
  Family f;
  pc::Registers r = f.exec(0x01, "CHILD.COM");
  ASSERT_FALSE(r.carry()) << hex_word(r.ax);
  EXPECT_EQ(hex_word(r.ip), "1234h") << "the parent goes on";
  pc::Memory& mem = f.t.machine.memory();
  pc::segment child = f.t.machine.current_psp;
  EXPECT_NE(child, parent_psp);
  EXPECT_EQ(hex_word(mem.read_word(parent_psp, block_at + 0x12)), "0100h") << "IP";
  EXPECT_EQ(mem.read_word(parent_psp, block_at + 0x14), child) << "CS";
  EXPECT_EQ(mem.read_word(parent_psp, block_at + 0x10), child) << "SS";
  EXPECT_EQ(hex_word(mem.read_word(parent_psp, block_at + 0x0E)), "FFFCh") << "SP, below the start-up AX";
  EXPECT_EQ(mem.read_word(child, 0xFFFC), 0) << "AX: both FCBs name the current drive";
  EXPECT_EQ(mem.read_word(child, 0x16), parent_psp) << "the child's prefix names its parent";
  EXPECT_EQ(show(mem.read_bytes(child, 0x80, 5)), show(Bytes{3, ' ', 'h', 'i', 0x0D}));
  // When the debugger's child ends, the parent gets its registers of the 4B01h again.
  pc::Registers back = f.end_child(9);
  EXPECT_EQ(hex_word(back.ip), "1234h");
  EXPECT_EQ(f.t.machine.current_psp, parent_psp);
  EXPECT_EQ(pc::dos_child_return_code(f.t.machine), 0x0009);
  EXPECT_FALSE(f.t.machine.ended());
}

TEST(DosExec, OverlayIsRelocated) {
  Family f;
  f.t.machine.memory().write_word(parent_psp, block_at, 0x3000);
  f.t.machine.memory().write_word(parent_psp, block_at + 2, 0x0100);
  pc::Registers r = f.exec(0x03, "OVL.EXE");
  ASSERT_FALSE(r.carry()) << hex_word(r.ax);
  EXPECT_EQ(hex(f.t.machine.memory().read_bytes(0x3000, 0, 4)), "AA BB 34 13") << "1234h plus 0100h";
  EXPECT_EQ(f.t.machine.current_psp, parent_psp) << "an overlay is no process";
}

// An overlay is never put over the BIOS's read-only area at F000:0000: the
// load is refused with insufficient memory and the area stays as it was.
TEST(DosExec, OverlayOverTheReadOnlyAreaIsRefused) {
  Family f;
  pc::Memory& mem = f.t.machine.memory();
  Bytes before = mem.read_bytes(0xF000, 0, 0x100);
  for (word at : {0xF000, 0xF00F}) {
    SCOPED_TRACE(hex_word(at));
    mem.write_word(parent_psp, block_at, at);
    mem.write_word(parent_psp, block_at + 2, 0);
    pc::Registers r = f.exec(0x03, "OVL.EXE");
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ax, 8);
  }
  EXPECT_EQ(hex(mem.read_bytes(0xF000, 0, 0x100)), hex(before));
}

// A debugger's way: load with 01h, put its own address at the child's
// prefix 0Ah, and regain control there when the child ends, with INT 22h
// pointing at it; the child starts with FFh in AL and AH for FCBs naming
// drives there are not (A: and Z:).
TEST(DosExec, TheChildsEndGoesToItsPrefixTerminateAddress) {
  Family f;
  pc::Memory& mem = f.t.machine.memory();
  mem.write_byte(parent_psp, 0x5C, 7);   // the first FCB: G:
  mem.write_byte(parent_psp, 0x6C, 26);  // the second: Z:
  mem.write_word(parent_psp, block_at + 10, 0x6C);
  pc::Registers r = f.exec(0x01, "CHILD.COM");
  ASSERT_FALSE(r.carry()) << hex_word(r.ax);
  pc::segment child = f.t.machine.current_psp;
  EXPECT_EQ(hex_word(mem.read_word(child, 0xFFFC)), "FFFFh") << "the start-up AX on the child's stack";
  EXPECT_EQ(hex_word(mem.read_word(child, 0x0A)), "1234h") << "EXEC put the parent's return there";
  mem.write_word(child, 0x0A, 0x0555);
  mem.write_word(child, 0x0C, 0x0777);
  pc::Registers back = f.end_child(3);
  EXPECT_EQ(hex_word(back.cs), "0777h");
  EXPECT_EQ(hex_word(back.ip), "0555h");
  EXPECT_EQ(hex_word(mem.read_word(0, 0x22 * 4)), "0555h") << "INT 22h from the child's prefix";
  EXPECT_EQ(hex_word(mem.read_word(0, 0x22 * 4 + 2)), "0777h");
  EXPECT_EQ(pc::dos_child_return_code(f.t.machine), 0x0003);
}

// A parent that kept all its memory leaves none for a child.
TEST(DosExec, AChildNeedsFreeMemory) {
  Family f(0x9F00);
  pc::Registers r = f.exec(0x00, "CHILD.COM");
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, 8);
  Family g;
  r = g.exec(0x00, "MISSING.COM");
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, 2);
}

// A handle opened with bit 7 of its mode is not inherited; the others are.
// Once the child has ended, the parent's handles and memory are as they were.
TEST(DosExec, HandlesInheritedAndEverythingBackAfterwards) {
  Family f;
  pc::Memory& mem = f.t.machine.memory();
  mem.write_bytes(parent_psp, name_at, bytes("CHILD.COM") + Bytes{0});
  word kept = pc::dos_open(f.t.machine, parent_psp, name_at, 0x00).value();
  word private_handle = pc::dos_open(f.t.machine, parent_psp, name_at, 0x80).value();
  // The chain's blocks up to and with the free one after the parent's, whose
  // control block lies just past the parent's 100h paragraphs: what a child
  // must leave as it found it.
  constexpr word free_block = parent_psp + 0x100;
  auto owned = [&] { return mem.read_bytes(pc::first_memory_block, 0, (free_block + 1 - pc::first_memory_block) * 16); };
  std::vector<byte> before = owned();
  pc::Registers child = f.exec(0x00, "CHILD.COM");
  ASSERT_NE(child.cs, parent_psp);
  EXPECT_NE(f.t.machine.handles().find(kept), nullptr);
  EXPECT_EQ(f.t.machine.handles().find(private_handle), nullptr);
  f.end_child(0);
  EXPECT_NE(f.t.machine.handles().find(private_handle), nullptr) << "the parent's own again";
  EXPECT_TRUE(owned() == before) << "the chain, the parent's environment and block";
}

// At most 16 children run one above another.
TEST(DosExec, NestingIsBounded) {
  Family f;
  for (int depth = 1; depth <= 16; ++depth) {
    pc::Registers r = f.exec(0x00, "CHILD.COM");
    ASSERT_FALSE(r.carry()) << "depth " << depth;
    word largest = 0;
    pc::dos_resize(f.t.machine, f.t.machine.current_psp, 0x20, largest);
  }
  pc::Registers r = f.exec(0x00, "CHILD.COM");
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, 8);
}

// 26h and 55h, as DOS 1 and 2 debuggers use them: a copy of the running
// program's prefix at DX, its exit vectors (0Ah-15h) those that INT 22h-24h
// hold now; 26h leaves no parent and the running program's memory top, 55h
// makes it the running program's child with SI's memory top, and current.
TEST(DosCreatePsp, CopiesThePrefixAsDos1And2DebuggersExpect) {
  struct Row {
    std::string name;
    byte function;
    word parent, memory_top;
    bool becomes_current;
  };
  CaptureMachine t;
  auto loaded = std::get<pc::LoadedProgram>(pc::load_program(t.machine, Bytes{0xC3}, "DEBUG.COM", Bytes{' ', 'x'}));
  const pc::segment psp = loaded.start.psp;
  const word own_top = t.machine.memory().read_word(psp, 0x02);
  const std::vector<Row> rows = {
      {"26h: a copy, no parent", 0x26, 0x0000, own_top, false},
      {"55h: a child of the running program", 0x55, psp, 0x9000, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    pc::Memory& mem = t.machine.memory();
    t.machine.current_psp = psp;
    // The exit vectors as a debugger sets them before it makes the prefix.
    for (word v = 0; v < 3; ++v) {
      mem.write_word(0, static_cast<word>((0x22 + v) * 4), static_cast<word>(0x1110 * (v + 1)));
      mem.write_word(0, static_cast<word>((0x22 + v) * 4 + 2), 0x2222);
    }
    const pc::segment at = 0x8000;
    pc::Registers regs;
    regs.ax = pc::make_word(r.function, 0);
    regs.dx = at;
    regs.si = 0x9000;
    ASSERT_EQ(t.machine.interrupt(0x21, regs), pc::Service::handled);
    Bytes want = mem.read_bytes(psp, 0, 0x100);
    for (word v = 0; v < 3; ++v) {
      word offset = static_cast<word>(0x0A + 4 * v), value = static_cast<word>(0x1110 * (v + 1));
      want[offset] = pc::low_byte(value), want[offset + 1] = pc::high_byte(value);
      want[offset + 2] = 0x22, want[offset + 3] = 0x22;
    }
    want[0x02] = pc::low_byte(r.memory_top), want[0x03] = pc::high_byte(r.memory_top);
    want[0x16] = pc::low_byte(r.parent), want[0x17] = pc::high_byte(r.parent);
    EXPECT_EQ(show(mem.read_bytes(at, 0, 0x100)), show(want));
    EXPECT_EQ(mem.read_bytes(at, 0x81, 2), (Bytes{' ', 'x'})) << "the tail comes with the copy";
    EXPECT_EQ(t.machine.current_psp, r.becomes_current ? at : psp);
  }
}

}  // namespace
}  // namespace test
