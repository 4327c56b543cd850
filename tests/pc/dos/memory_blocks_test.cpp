// The chain of memory blocks a loaded program finds (DOS's block,
// COMMAND.COM's resident part and environment, its environment's block,
// its own, the free rest) and 48h, 49h and 4Ah over it; and the
// environment block, which ends with the program's full name.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "dosrun/launch.h"
#include "pc/dos/loader.h"
#include "pc/dos/memory_blocks.h"
#include "pc/dos/services.h"
#include "support/bytes.h"
#include "support/dos_result.h"
#include "support/host_tree.h"
#include "support/test_machine.h"
#include "support/watchdog.h"

namespace test {
namespace {

// The prefix of a program whose environment (with its name) takes 4
// paragraphs, and the blocks below it: DOS's, COMMAND.COM's two, its
// environment's.
constexpr pc::segment psp = 0x0E04;
std::vector<std::string> below(std::vector<std::string> more) {
  std::vector<std::string> blocks = {"M 0008 0231", "M 0D93 0060", "M 0D93 000A", "M 0E04 0004"};
  blocks.insert(blocks.end(), more.begin(), more.end());
  return blocks;
}

// Each block of the chain as "M 0100 001E": mark, owner, paragraphs.
std::vector<std::string> chain(const pc::Memory& m) {
  std::vector<std::string> out;
  for (pc::segment at = pc::first_memory_block;;) {
    byte mark = m.read_byte(at, 0);
    word owner = m.read_word(at, 1), size = m.read_word(at, 3);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%c %04X %04X", mark, owner, size);
    out.push_back(buf);
    if (mark != 'M' || out.size() > 16) break;
    at = static_cast<pc::segment>(at + 1 + size);
  }
  return out;
}

TEST(DosMemory, EnvironmentEndsWithTheProgramsName) {
  CaptureMachine t;
  ASSERT_TRUE(std::holds_alternative<pc::LoadedProgram>(pc::load_program(t.machine, Bytes{0xC3}, "/some/dir/where.com", {})));
  word env = t.machine.memory().read_word(psp, 0x2C);
  EXPECT_EQ(hex_word(env), hex_word(psp - 5));
  std::string want = std::string("COMSPEC=C:\\COMMAND.COM\0PATH=C:\\\0PROMPT=$P$G\0\0\x01\0C:\\WHERE.COM\0", 57);
  EXPECT_EQ(show(t.machine.memory().read_bytes(env, 0, want.size())), show(bytes(want)));
}

TEST(DosMemory, AllocateFreeAndResizeOverTheChain) {
  CaptureMachine t;
  ASSERT_TRUE(std::holds_alternative<pc::LoadedProgram>(pc::load_program(t.machine, Bytes{0xC3}, "PROG.COM", {})));
  pc::Memory& mem = t.machine.memory();
  EXPECT_EQ(chain(mem), below({"Z 0E04 91FC"})) << "a COM program owns all memory";
  word largest = 0;
  EXPECT_EQ(result_of(pc::dos_allocate(t.machine, 0x10, largest)), 0xE008);
  EXPECT_EQ(largest, 0);

  // Smaller: the rest becomes a free block.
  EXPECT_EQ(result_of(pc::dos_resize(t.machine, psp, 0x1000, largest)), 0);
  EXPECT_EQ(chain(mem), below({"M 0E04 1000", "Z 0000 81FB"}));
  EXPECT_EQ(hex_word(result_of(pc::dos_allocate(t.machine, 0x100, largest))), hex_word(0x1E05));
  EXPECT_EQ(result_of(pc::dos_allocate(t.machine, 0x9000, largest)), 0xE008);
  EXPECT_EQ(hex_word(largest), hex_word(0x80FA));
  EXPECT_EQ(chain(mem), below({"M 0E04 1000", "M 0E04 0100", "Z 0000 80FA"}));

  // Freed: marked free where it stands, as MS-DOS frees a block, with no
  // walk; freeing twice is refused, and so is a segment with no control
  // block before it. The next walk (48h) joins it with the free block after it.
  EXPECT_EQ(result_of(pc::dos_free(t.machine, 0x1E05)), 0);
  EXPECT_EQ(chain(mem), below({"M 0E04 1000", "M 0000 0100", "Z 0000 80FA"}));
  EXPECT_EQ(result_of(pc::dos_free(t.machine, 0x1E05)), 0xE009);
  EXPECT_EQ(result_of(pc::dos_free(t.machine, 0x5000)), 0xE009);
  EXPECT_EQ(result_of(pc::dos_allocate(t.machine, 0x9000, largest)), 0xE008);
  EXPECT_EQ(hex_word(largest), hex_word(0x81FB));
  EXPECT_EQ(chain(mem), below({"M 0E04 1000", "Z 0000 81FB"}));

  // Larger: over the free block after it, as far as it reaches.
  EXPECT_EQ(result_of(pc::dos_resize(t.machine, psp, 0xA000, largest)), 0xE008);
  EXPECT_EQ(hex_word(largest), hex_word(0x91FC));
  EXPECT_EQ(result_of(pc::dos_resize(t.machine, psp, 0x91FC, largest)), 0);
  EXPECT_EQ(chain(mem), below({"Z 0E04 91FC"}));
}

// An MZ program whose block ends below the top of conventional memory
// leaves the rest free for 48h.
TEST(DosMemory, MzProgramLeavesTheRestFree) {
  CaptureMachine t;
  Bytes mz(0x40, 0);
  mz[0] = 'M', mz[1] = 'Z';
  mz[2] = 0x40, mz[4] = 1;      // 64 bytes in one page
  mz[8] = 2;                    // a header of 2 paragraphs
  mz[0x0A] = 0x10, mz[0x0C] = 0x10;  // 10h paragraphs more, at least and at most
  mz[0x10] = 0x80;              // SP
  ASSERT_TRUE(std::holds_alternative<pc::LoadedProgram>(pc::load_program(t.machine, mz, "SMALL.EXE", {})));
  std::vector<std::string> c = chain(t.machine.memory());
  ASSERT_EQ(c.size(), 6u);
  EXPECT_EQ(c[4], "M 0E04 0022");
  EXPECT_EQ(c[5].substr(0, 6), "Z 0000");
  word largest = 0;
  EXPECT_EQ(hex_word(result_of(pc::dos_allocate(t.machine, 0x20, largest))), hex_word(0x0E27));
}

// 58h's strategies over holes of 200h and 100h paragraphs and the free
// rest: first fit takes the first hole, best fit the smaller, last fit the
// top end of the last free block.
TEST(DosMemory, AllocationStrategies) {
  struct Row {
    word strategy;
    word expected;  // the block 48h gives for 80h paragraphs
  };
  for (Row row : {Row{0, 0x1E05}, Row{1, 0x2017}, Row{2, 0xA000 - 0x80}}) {
    SCOPED_TRACE(row.strategy);
    CaptureMachine t;
    ASSERT_TRUE(std::holds_alternative<pc::LoadedProgram>(pc::load_program(t.machine, Bytes{0xC3}, "PROG.COM", {})));
    word largest = 0;
    ASSERT_EQ(result_of(pc::dos_resize(t.machine, psp, 0x1000, largest)), 0);
    word x = result_of(pc::dos_allocate(t.machine, 0x200, largest));   // 1E05h
    word y = result_of(pc::dos_allocate(t.machine, 0x10, largest));    // 2006h
    word z = result_of(pc::dos_allocate(t.machine, 0x100, largest));   // 2017h
    ASSERT_EQ(hex_word(z), hex_word(0x2017));
    ASSERT_NE(result_of(pc::dos_allocate(t.machine, 0x10, largest)), 0xE008);  // keeps the second hole closed
    ASSERT_EQ(result_of(pc::dos_free(t.machine, x)), 0);
    ASSERT_EQ(result_of(pc::dos_free(t.machine, z)), 0);
    (void)y;
    ASSERT_FALSE(pc::dos_allocation_strategy(t.machine, 1, row.strategy).failed());
    EXPECT_EQ(hex_word(result_of(pc::dos_allocate(t.machine, 0x80, largest))), hex_word(row.expected));
  }
}

// A chain that loops, runs past the megabyte or breaks its marks is "memory
// control blocks destroyed" (7) to 48h and 4Ah, at once: each walk is
// bounded, whatever the blocks say. The chain before: DOS's block at 0B60h,
// the program's at 0E03h (1000h paragraphs), a free one at 1E04h (81FBh,
// the last).
TEST(DosMemory, BrokenChainsAreDestroyedBlocks) {
  struct Row {
    std::string name;
    pc::segment at;
    byte mark;
    word owner, paragraphs;
  };
  const std::vector<Row> rows = {
      {"a block of FFFFh paragraphs, itself again once 16 bits wrap", 0x0E03, 'M', psp, 0xFFFF},
      {"a block pointing back at the first", 0x1E04, 'M', 0, 0xED5B},
      {"a free block pointing at itself", 0x1E04, 'M', 0, 0xFFFF},
      {"the last block marked M, the chain running past its end", 0x1E04, 'M', 0, 0x81FB},
      {"a mark that is neither M nor Z", 0x0B60, 'X', 0x0008, 0x0231},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    int answered = within(std::chrono::seconds(20), [&] {
      CaptureMachine t;
      if (!std::holds_alternative<pc::LoadedProgram>(pc::load_program(t.machine, Bytes{0xC3}, "PROG.COM", {}))) return 1;
      word largest = 0;
      if (result_of(pc::dos_resize(t.machine, psp, 0x1000, largest)) != 0) return 2;
      pc::Memory& mem = t.machine.memory();
      mem.write_byte(row.at, 0, row.mark);
      mem.write_word(row.at, 1, row.owner);
      mem.write_word(row.at, 3, row.paragraphs);
      if (result_of(pc::dos_allocate(t.machine, 0x10, largest)) != 0xE007) return 3;
      if (result_of(pc::dos_resize(t.machine, psp, 0x0800, largest)) != 0xE007) return 4;
      return 0;
    });
    EXPECT_EQ(answered, 0) << "1: not loaded, 2: not shrunk, 3: 48h, 4: 4Ah did not answer 7";
  }
}

std::vector<HostEntry> fixture_on_drive(const std::string& name) {
  std::ifstream in(std::string(DOS_FIXTURE_DIR) + "/" + name, std::ios::binary);
  return {file(name, std::string(std::istreambuf_iterator<char>(in), {}))};
}

// A child that breaks its parent's block before it ends: DOS frees the
// child's blocks over that chain and halts, as MS-DOS does.
TEST(DosMemory, ChildBreakingItsParentsBlockHaltsDos) {
  int status = within(std::chrono::seconds(20), [] {
    CaptureMachine t;
    make_tree(t.drive_root(), fixture_on_drive("CRUSH.COM"));
    dosrun::Launch r = dosrun::launch(t.machine, (t.drive_root() / "CRUSH.COM").string(), {}, {10'000'000, true, nullptr});
    return r.status == 125 && r.error.find("Memory allocation error") != std::string::npos ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
}

// Tens of thousands of blocks, and 48h asked for ever: each ask walks them
// all, and the budget counting that work ends the run at once (counting
// the program's instructions alone, it would take billions of visits). The
// budget runs out almost always inside a walk, and at times in the few
// instructions between two.
TEST(DosMemory, WalksOfAHugeChainCountAgainstTheBudget) {
  int status = within(std::chrono::seconds(20), [] {
    CaptureMachine t;
    dosrun::Launch r = dosrun::launch(t.machine, std::string(DOS_FIXTURE_DIR) + "/BLOCKS.COM", {}, {3'000'000, false, nullptr});
    return r.status == 125 && r.error.find("the budget of 3000000 rounds ran out") != std::string::npos ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace test
