// The chain of memory blocks a loaded program finds (its environment's
// block, its own, the free rest) and 48h, 49h and 4Ah over it; and the
// environment block, which ends with the program's full name.
#include <gtest/gtest.h>

#include "pc/dos/loader.h"
#include "pc/dos/memory_blocks.h"
#include "pc/dos/services.h"
#include "support/bytes.h"
#include "support/dos_result.h"
#include "support/test_machine.h"

namespace test {
namespace {

constexpr pc::segment psp = 0x0100;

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
  EXPECT_EQ(hex_word(env), hex_word(pc::first_memory_block + 1));
  std::string want = std::string("COMSPEC=C:\\COMMAND.COM\0PATH=C:\\\0PROMPT=$P$G\0\0\x01\0C:\\WHERE.COM\0", 57);
  EXPECT_EQ(show(t.machine.memory().read_bytes(env, 0, want.size())), show(bytes(want)));
}

TEST(DosMemory, AllocateFreeAndResizeOverTheChain) {
  CaptureMachine t;
  ASSERT_TRUE(std::holds_alternative<pc::LoadedProgram>(pc::load_program(t.machine, Bytes{0xC3}, "PROG.COM", {})));
  pc::Memory& mem = t.machine.memory();
  EXPECT_EQ(chain(mem), (std::vector<std::string>{"M 0100 001E", "Z 0100 9F00"})) << "a COM program owns all memory";
  word largest = 0;
  EXPECT_EQ(result_of(pc::dos_allocate(t.machine, 0x10, largest)), 0xE008);
  EXPECT_EQ(largest, 0);

  // Smaller: the rest becomes a free block.
  EXPECT_EQ(result_of(pc::dos_resize(t.machine, psp, 0x1000, largest)), 0);
  EXPECT_EQ(chain(mem), (std::vector<std::string>{"M 0100 001E", "M 0100 1000", "Z 0000 8EFF"}));
  EXPECT_EQ(hex_word(result_of(pc::dos_allocate(t.machine, 0x100, largest))), hex_word(0x1101));
  EXPECT_EQ(result_of(pc::dos_allocate(t.machine, 0x9000, largest)), 0xE008);
  EXPECT_EQ(hex_word(largest), hex_word(0x8DFE));
  EXPECT_EQ(chain(mem), (std::vector<std::string>{"M 0100 001E", "M 0100 1000", "M 0100 0100", "Z 0000 8DFE"}));

  // Freed: joined with the free block after it; freeing twice is refused.
  EXPECT_EQ(result_of(pc::dos_free(t.machine, 0x1101)), 0);
  EXPECT_EQ(chain(mem), (std::vector<std::string>{"M 0100 001E", "M 0100 1000", "Z 0000 8EFF"}));
  EXPECT_EQ(result_of(pc::dos_free(t.machine, 0x1101)), 0xE009);
  EXPECT_EQ(result_of(pc::dos_free(t.machine, 0x5000)), 0xE009);

  // Larger: over the free block after it, as far as it reaches.
  EXPECT_EQ(result_of(pc::dos_resize(t.machine, psp, 0xA000, largest)), 0xE008);
  EXPECT_EQ(hex_word(largest), hex_word(0x9F00));
  EXPECT_EQ(result_of(pc::dos_resize(t.machine, psp, 0x9F00, largest)), 0);
  EXPECT_EQ(chain(mem), (std::vector<std::string>{"M 0100 001E", "Z 0100 9F00"}));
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
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[1], "M 0100 0022");
  EXPECT_EQ(c[2].substr(0, 6), "Z 0000");
  word largest = 0;
  EXPECT_EQ(hex_word(result_of(pc::dos_allocate(t.machine, 0x20, largest))), hex_word(0x0123));
}

}  // namespace
}  // namespace test
