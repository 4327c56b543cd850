// Service calls with any registers over any memory: random INT 21h calls,
// each after random bytes written to low memory (the vectors, the BIOS
// data area, the chain of memory blocks, the program), on a loaded program
// and a drive of its own. Every call must come back, and spend no more of
// its allowance of work than one last step past it: a call that ran past
// its bound, or round for ever (libFuzzer's -timeout), is a finding.
#include <cstdint>
#include <cstring>

#include "fuzz_machine.h"
#include "pc/core/vector_table.h"
#include "pc/dos/loader.h"

namespace {

constexpr std::uint64_t allowance = 100'000;
// The most one step of a service charges at once: a whole segment moved.
constexpr std::uint64_t largest_step = 0x10000;
constexpr std::size_t call_size = 12;

fuzz::Sandbox& sandbox() {
  static fuzz::Sandbox s("fuzz_services");
  return s;
}

pc::word word_at(const std::uint8_t* p) { return static_cast<pc::word>(p[0] | p[1] << 8); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Sandbox& box = sandbox();
  box.reset({{"FILE.TXT", "inside"}, {"RET.COM", "\xC3"}});
  pc::Devices devices = fuzz::captured_devices(box.root().string());
  devices.drives[pc::drive_index::c] = std::make_unique<pc::FolderDrive>(box.root().string(), 1 << 20);
  pc::Machine m(std::move(devices));
  std::uint8_t ret = 0xC3;
  pc::LoadResult loaded = pc::load_program(m, std::span<const std::uint8_t>(&ret, 1), "RET.COM", {});
  FUZZ_CHECK(std::holds_alternative<pc::LoadedProgram>(loaded), "the program loads");
  const pc::segment psp = std::get<pc::LoadedProgram>(loaded).start.psp;
  const pc::segment segments[4] = {psp, 0x2000, 0x0000, 0x00E0};

  // Each call: AX, BX, CX, DX, the data segment's pick and a patch of four
  // bytes at an offset of low memory (the first 64 KiB).
  for (std::size_t at = 0; at + call_size <= size && !m.ended(); at += call_size) {
    const std::uint8_t* c = data + at;
    pc::word patch_at = word_at(c + 9);
    m.memory().write_byte(0, patch_at, c[11]);
    m.memory().write_byte(0, static_cast<pc::word>(patch_at + 1), c[8]);
    pc::Registers r;
    r.ax = word_at(c);
    r.bx = word_at(c + 2);
    r.cx = word_at(c + 4);
    r.dx = word_at(c + 6);
    r.ds = r.es = segments[c[8] & 3];
    r.cs = r.ss = psp;
    r.sp = 0xFFFE;
    m.work().allow(allowance);
    m.interrupt(pc::interrupt_vector::dos, r);
    FUZZ_CHECK(m.work().spent() <= allowance + largest_step, "INT 21h AX=%04X spent %llu rounds", word_at(c),
               static_cast<unsigned long long>(m.work().spent()));
    // A Ctrl-C handler of the program's own is the executor's to call; here
    // the call simply goes on.
    m.break_requested = false;
  }
  return 0;
}
