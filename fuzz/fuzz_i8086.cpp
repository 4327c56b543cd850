// The 8086 interpreter on any bytes as code, from any registers: no crash,
// nothing read or written outside the megabyte (AddressSanitizer watches the
// memory's edges), the read-only area unchanged, and the round limit holds.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_machine.h"
#include "i8086/cpu.h"

namespace {

constexpr i8086::linear rom_base = 0xF0000;
constexpr i8086::word rom_size = 256;
constexpr std::uint64_t round_limit = 5000;

// Service entries return at once; every write must name a real address.
class FuzzHost final : public i8086::Host {
 public:
  explicit FuzzHost(i8086::Cpu& cpu) : cpu_(cpu) {}
  void service(i8086::word) override {
    cpu_.return_from_interrupt();
    ++services;
  }
  void written(i8086::linear address, i8086::word size) override {
    FUZZ_CHECK(size == 1 || size == 2, "a write of %u bytes", size);
    FUZZ_CHECK(address + size <= i8086::memory_size, "a write at %05X", address);
    FUZZ_CHECK(address + size <= rom_base || address >= rom_base + rom_size, "a write reported in ROM at %05X",
               address);
  }
  std::uint64_t services = 0;

 private:
  i8086::Cpu& cpu_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t state_size = 14 * 2 + 1;
  if (size < state_size) return 0;
  std::vector<std::uint8_t> memory(i8086::memory_size);
  i8086::word w[14];
  std::memcpy(w, data, sizeof w);
  bool strict = data[28] & 1;
  i8086::Registers r{w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10], w[11], w[12], w[13]};

  // The code at CS:IP, wrapping inside the segment; every vector at an entry.
  for (std::size_t i = state_size; i < size; ++i)
    memory[i8086::to_linear(r.cs, static_cast<i8086::word>(r.ip + (i - state_size)))] = data[i];
  for (unsigned n = 0; n < 256; ++n) {
    memory[n * 4] = static_cast<std::uint8_t>(n);
    memory[n * 4 + 1] = 0;
    memory[n * 4 + 2] = 0x00;
    memory[n * 4 + 3] = 0xF0;
  }
  std::vector<std::uint8_t> rom(memory.begin() + rom_base, memory.begin() + rom_base + rom_size);

  i8086::Cpu cpu(memory.data());
  cpu.set_registers(r);
  cpu.set_service_area(rom_base, rom_size);
  cpu.set_read_only(rom_base, rom_size);
  cpu.watch_writes(true);
  cpu.set_strict(strict);
  FuzzHost host(cpu);
  i8086::Stop stop = cpu.run(host, {round_limit, std::nullopt});
  FUZZ_CHECK(cpu.rounds() <= round_limit, "%llu rounds", static_cast<unsigned long long>(cpu.rounds()));
  FUZZ_CHECK(cpu.instructions() <= cpu.rounds(), "more instructions than rounds");
  FUZZ_CHECK(stop.kind != i8086::Stop::Kind::later_processor || strict, "a strict stop without strict mode");
  FUZZ_CHECK(std::memcmp(rom.data(), memory.data() + rom_base, rom_size) == 0, "the read-only area changed");
  i8086::Registers after = cpu.registers();
  FUZZ_CHECK((after.flags & i8086::flag::always_set) == i8086::flag::always_set, "FLAGS %04X", after.flags);
  return 0;
}
