// The program loader: MZ executables and COM programs placed in memory as
// DOS places them, and every malformed file refused with a clear reason.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "dosrun/launch.h"
#include "pc/dos/loader.h"
#include "pc/dos/mz_header.h"
#include "pc/dos/psp.h"
#include "support/bytes.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"

namespace test {
namespace {

// The prefix of a program of a short name, started first (pc/dos/program_start.h).
constexpr pc::segment psp = 0x0E04;
constexpr pc::segment load_segment = psp + pc::psp_paragraphs;

struct Mz {
  Bytes image = Bytes(32, 0x90);
  word min_alloc = 0;
  word max_alloc = 0xFFFF;
  word cs = 0, ip = 0, ss = 0, sp = 0x100;
  std::vector<std::pair<word, word>> relocations;  // segment, offset within the image
};

void put_word(Bytes& b, std::size_t at, word w) {
  b[at] = pc::low_byte(w);
  b[at + 1] = pc::high_byte(w);
}

// A well-formed MZ file: the header and relocation table in whole paragraphs,
// then the image.
Bytes mz_file(const Mz& m) {
  std::size_t table = sizeof(pc::MzHeader);
  std::size_t header = (table + m.relocations.size() * 4 + 15) / 16 * 16;
  Bytes f(header, 0);
  f[0] = 'M', f[1] = 'Z';
  std::size_t size = header + m.image.size();
  put_word(f, 0x02, static_cast<word>(size % 512));
  put_word(f, 0x04, static_cast<word>((size + 511) / 512));
  put_word(f, 0x06, static_cast<word>(m.relocations.size()));
  put_word(f, 0x08, static_cast<word>(header / 16));
  put_word(f, 0x0A, m.min_alloc);
  put_word(f, 0x0C, m.max_alloc);
  put_word(f, 0x0E, m.ss);
  put_word(f, 0x10, m.sp);
  put_word(f, 0x14, m.ip);
  put_word(f, 0x16, m.cs);
  put_word(f, 0x18, static_cast<word>(table));
  for (std::size_t i = 0; i < m.relocations.size(); ++i) {
    put_word(f, table + i * 4, m.relocations[i].second);
    put_word(f, table + i * 4 + 2, m.relocations[i].first);
  }
  return f + m.image;
}

Bytes with_word(Bytes b, std::size_t at, word w) {
  put_word(b, at, w);
  return b;
}

const pc::LoadedProgram& loaded(const pc::LoadResult& r) {
  if (auto* f = std::get_if<pc::LoadFailure>(&r)) ADD_FAILURE() << f->message;
  return std::get<pc::LoadedProgram>(r);
}

// The block an MZ program gets: its minimum at least, its maximum when
// conventional memory holds it, never more than there is.
TEST(Loader, MzBlockHonoursMinimumAndMaximumAllocation) {
  struct Row {
    word min_alloc, max_alloc;
    pc::segment top;
  };
  const word image_paragraphs = 2;
  const std::vector<Row> rows = {
      {0x10, 0x0000, load_segment + image_paragraphs + 0x10},
      {0x10, 0x0020, load_segment + image_paragraphs + 0x20},
      // Both 0: loaded high, with all the memory there is.
      {0x00, 0x0000, pc::conventional_end},
      {0x10, 0xFFFF, pc::conventional_end},
      {0x9000, 0xFFFF, pc::conventional_end},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(hex_word(r.min_alloc) + " " + hex_word(r.max_alloc));
    CaptureMachine t;
    Mz m;
    m.min_alloc = r.min_alloc;
    m.max_alloc = r.max_alloc;
    pc::LoadResult result = pc::load_program(t.machine, mz_file(m), "X.EXE", {});
    const pc::LoadedProgram& p = loaded(result);
    EXPECT_EQ(p.memory_top, r.top);
    EXPECT_EQ(t.machine.memory().read_word(psp, 2), r.top);
    const bool high = r.min_alloc == 0 && r.max_alloc == 0;
    EXPECT_EQ(p.registers.cs, high ? pc::conventional_end - image_paragraphs : load_segment);
    EXPECT_EQ(p.registers.ds, psp) << "the prefix stays at the block's start";
  }
}

// A load module that ends early by less than a page loads, as MS-DOS reads
// the file up to its end: the bytes it holds in place, the memory after
// them as it was. The last page's count 0 (or 512) is a whole page. One
// that lacks a whole page is cut short.
TEST(Loader, ImageShortOfItsHeaderByLessThanAPageLoads) {
  struct Row {
    std::string name;
    std::size_t cut;                 // bytes taken off the file's end
    std::optional<word> last_page;   // the count written over the header's
    std::optional<word> pages;
    bool loads;
  };
  const std::vector<Row> rows = {
      {"short by 1", 1, {}, {}, true},
      {"short by 2", 2, {}, {}, true},
      {"short by 511", 511, {}, {}, true},
      {"short by 512", 512, {}, {}, false},
      {"last page 0: a whole page, short by 480", 0, 0, {}, true},
      {"last page 512: a whole page, short by 480", 0, 512, {}, true},
      {"last page 0 with a page more: short by 992", 0, 0, 4, false},
  };
  Mz m;
  m.image = Bytes(1024, 0x90);  // with its header of 32 bytes: 3 pages, 32 bytes in the last
  m.image[0] = 0xC3;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Bytes file = mz_file(m);
    if (r.last_page) put_word(file, 0x02, *r.last_page);
    if (r.pages) put_word(file, 0x04, *r.pages);
    file.resize(file.size() - r.cut);
    CaptureMachine t;
    t.machine.memory().fill(load_segment, 0, 0x800, 0xEE);
    pc::LoadResult result = pc::load_program(t.machine, file, "SHORT.EXE", {});
    ASSERT_EQ(std::holds_alternative<pc::LoadedProgram>(result), r.loads);
    if (!r.loads) {
      EXPECT_NE(std::get<pc::LoadFailure>(result).message.find("the file holds"), std::string::npos);
      continue;
    }
    const std::size_t held = file.size() - 32;
    pc::Memory& mem = t.machine.memory();
    EXPECT_EQ(mem.read_byte(load_segment, 0), 0xC3);
    EXPECT_EQ(mem.read_byte(load_segment, static_cast<word>(held - 1)), 0x90) << "the last byte the file holds";
    EXPECT_EQ(mem.read_byte(load_segment, static_cast<word>(held)), 0xEE) << "the memory after it as it was";
  }
}

TEST(Loader, MzRegistersRelocationsAndPrefix) {
  CaptureMachine t;
  Mz m;
  m.image = Bytes(48, 0);
  put_word(m.image, 4, 0x0001);
  put_word(m.image, 16 + 6, 0x0002);  // segment 1, offset 6
  put_word(m.image, 10, 0x7777);      // not relocated
  m.relocations = {{0, 4}, {1, 6}};
  m.cs = 1, m.ip = 0x0005, m.ss = 2, m.sp = 0x0080;
  Bytes tail = bytes(" ab");
  pc::LoadResult result = pc::load_program(t.machine, mz_file(m), "x.exe", tail);
  const pc::LoadedProgram& p = loaded(result);
  EXPECT_EQ(p.format, pc::ExecutableFormat::mz);
  EXPECT_EQ(p.registers.cs, load_segment + 1);
  EXPECT_EQ(p.registers.ip, 0x0005);
  EXPECT_EQ(p.registers.ss, load_segment + 2);
  EXPECT_EQ(p.registers.sp, 0x0080);
  EXPECT_EQ(p.registers.ds, psp);
  EXPECT_EQ(p.registers.es, psp);
  auto& mem = t.machine.memory();
  EXPECT_EQ(mem.read_word(load_segment, 4), load_segment + 1);
  EXPECT_EQ(mem.read_word(load_segment + 1, 6), load_segment + 2);
  EXPECT_EQ(mem.read_word(load_segment, 10), 0x7777);
  EXPECT_EQ(mem.read_word(psp, 0), 0x20CD);
  EXPECT_EQ(hex(mem.read_bytes(psp, 0x80, 5)), hex(Bytes{3} + tail + Bytes{0x0D}));
}

// A COM program, or a file named .EXE without the MZ (or ZM) signature,
// which DOS loads as a COM program too.
TEST(Loader, ComAtThePrefixWithAZeroWordOnItsStack) {
  struct ComRow {
    std::size_t size;
    const char* name;
  };
  for (ComRow row : {ComRow{1, "PROG.com"}, ComRow{pc::max_com_size, "PROG.COM"}, ComRow{3, "TEXT.EXE"},
                     ComRow{1, "tool.exe"}}) {
    SCOPED_TRACE(row.name);
    CaptureMachine t;
    t.machine.memory().write_word(psp, 0xFFFE, 0xFFFF);
    Bytes file(row.size, 0xC3);
    pc::LoadResult result = pc::load_program(t.machine, file, row.name, {});
    const pc::LoadedProgram& p = loaded(result);
    EXPECT_EQ(p.format, pc::ExecutableFormat::com);
    for (pc::segment s : {p.registers.cs, p.registers.ds, p.registers.es, p.registers.ss}) EXPECT_EQ(s, psp);
    EXPECT_EQ(p.registers.ip, 0x100);
    EXPECT_EQ(p.registers.sp, 0xFFFE);
    EXPECT_EQ(t.machine.memory().read_word(psp, 0xFFFE), 0);
    EXPECT_EQ(t.machine.memory().read_byte(psp, 0x100), 0xC3);
    EXPECT_EQ(p.memory_top, pc::conventional_end);
  }
}

// Every malformed file is refused with exit status 126 and a reason, never
// loaded in part and never a crash.
TEST(Loader, MalformedFilesAreRefused) {
  struct Row {
    std::string name;
    std::string file_name;
    Bytes file;
    std::string reason;
  };
  const Bytes good = mz_file(Mz{});
  Mz far_relocation;
  far_relocation.relocations = {{0, 31}};
  Mz beyond_relocation;
  beyond_relocation.relocations = {{0x1000, 0}};
  Mz huge;
  huge.min_alloc = 0xA000;
  Bytes short_table = with_word(mz_file(far_relocation), 0x18, 0x0C);
  const std::vector<Row> rows = {
      {"no .COM or .EXE name", "TEXT.BAT", bytes("echo hello\r\n"), "not a DOS executable"},
      {"empty, with no such name", "EMPTY", {}, "not a DOS executable"},
      {"too large for a COM program, named .EXE", "BIG.EXE", Bytes(pc::max_com_size + 1, 0x90), "at most 65280"},
      {"signature alone", "SIG.EXE", bytes("MZ"), "MZ header is cut short"},
      {"header cut short", "CUT.EXE", Bytes(good.begin(), good.begin() + 20), "MZ header is cut short"},
      {"image cut short by a page", "IMAGE.EXE", with_word(good, 0x04, 2), "the file holds"},
      {"no pages", "PAGES.EXE", with_word(good, 0x04, 0), "impossible file size"},
      {"last page over 512", "LAST.EXE", with_word(good, 0x02, 513), "impossible file size"},
      {"header smaller than itself", "HDR.EXE", with_word(good, 0x08, 1), "header's size"},
      {"header past the module", "HDR2.EXE", with_word(good, 0x08, 0x100), "header's size"},
      {"relocation table past the header", "RT.EXE", with_word(mz_file(far_relocation), 0x18, 0x1E), "relocation table"},
      {"relocation table inside the header fields", "RT2.EXE", short_table, "relocation table"},
      {"relocation over the image's end", "REL.EXE", mz_file(far_relocation), "relocation 0 lies outside"},
      {"relocation far past the image", "REL2.EXE", mz_file(beyond_relocation), "relocation 0 lies outside"},
      {"too much memory needed", "HUGE.EXE", mz_file(huge), "of memory"},
      // Found by fuzzing: an entry point far past the image.
      {"entry point past the image", "ENTRY.EXE", with_word(good, 0x16, 0xF800), "entry point"},
      {"entry point just past the image", "ENTRY2.EXE", with_word(good, 0x14, 32), "entry point"},
      {"COM one byte too large", "BIG.COM", Bytes(pc::max_com_size + 1, 0x90), "at most 65280 bytes"},
      {"larger than memory", "VAST.COM", Bytes((1 << 20) + 1, 0), "too large"},
  };
  TempDir dir;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::string path = (dir.path() / r.file_name).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(r.file.data()),
                                                static_cast<std::streamsize>(r.file.size()));
    CaptureMachine t;
    dosrun::Launch result = dosrun::launch(t.machine, path, {}, {});
    EXPECT_EQ(result.status, dosrun::exit_status::not_executable);
    EXPECT_NE(result.error.find(r.reason), std::string::npos) << result.error;
    EXPECT_EQ(result.instructions, 0u);
    EXPECT_EQ(t.machine.memory().read_word(psp, 0), 0) << "nothing is loaded";
  }
}

}  // namespace
}  // namespace test
