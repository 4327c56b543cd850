// The executable loader on any file: a file it refuses leaves memory as it
// was; a file it loads lies inside conventional memory above the prefix,
// with a block at least as large as the image and registers inside it.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_machine.h"
#include "pc/dos/loader.h"
#include "pc/dos/memory_blocks.h"
#include "pc/dos/program_start.h"
#include "pc/dos/psp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte picks the name: a COM program, or an MZ executable.
  if (size == 0) return 0;
  const char* name = (data[0] & 1) ? "FUZZ.COM" : "FUZZ.EXE";
  std::span<const std::uint8_t> file(data + 1, size - 1);

  pc::Machine m(fuzz::captured_devices("/nonexistent"));
  // A fresh machine's memory: the vector table and the service entries.
  static const std::vector<std::uint8_t> fresh(m.memory().host_bytes(), m.memory().host_bytes() + pc::memory_size);
  pc::LoadResult r = pc::load_program(m, file, name, {});
  const std::uint8_t* mem = m.memory().host_bytes();
  constexpr pc::linear conventional_top = pc::to_linear(pc::conventional_end, 0);
  auto as_fresh = [&](pc::linear from, pc::linear to) {
    return std::memcmp(mem + from, fresh.data() + from, to - from) == 0;
  };
  if (std::holds_alternative<pc::LoadFailure>(r)) {
    FUZZ_CHECK(as_fresh(0, pc::memory_size), "a refused file left bytes in memory");
    return 0;
  }
  const auto& p = std::get<pc::LoadedProgram>(r);
  // Below the prefix only the chain of memory blocks, COMMAND.COM's resident
  // part and the environments change, and INT 22h, which leads back to it.
  constexpr pc::linear terminate_vector = 0x22 * 4;
  FUZZ_CHECK(as_fresh(0, terminate_vector), "a vector below INT 22h");
  FUZZ_CHECK(as_fresh(terminate_vector + 4, pc::to_linear(pc::first_memory_block, 0)), "a byte below the memory blocks");
  FUZZ_CHECK(as_fresh(conventional_top, pc::memory_size), "a byte above conventional memory");
  FUZZ_CHECK(p.memory_top <= pc::conventional_end, "memory top %04X", p.memory_top);
  FUZZ_CHECK(m.memory().read_word(p.start.psp, 2) == p.memory_top, "the prefix's memory top");
  std::size_t block = static_cast<std::size_t>(p.memory_top - p.start.psp) * pc::paragraph;
  std::size_t image = p.format == pc::ExecutableFormat::com ? file.size() + 0x100 : 0;
  FUZZ_CHECK(block >= image, "a block of %zu bytes for an image of %zu", block, image);
  pc::linear entry = pc::to_linear(p.registers.cs, p.registers.ip);
  FUZZ_CHECK(entry >= pc::to_linear(p.start.psp, 0x100) && entry < pc::to_linear(p.memory_top, 0), "entry %05X", entry);
  return 0;
}
