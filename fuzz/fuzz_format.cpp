// The formatter on any format text and argument words: str_printf's text
// has no NUL before its end and its length is what it gives back; nothing
// beyond the terminator or before the buffer changes; con_printf, on a fresh
// data segment, keeps to con_buffer and shows its text up to the first "$".
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "console_colour/colour_main.h"
#include "fuzz_machine.h"
#include "pc/native.h"
#include "runtime/data_segment.h"
#include "runtime/format.h"
#include "runtime/startup.h"

namespace area = runtime::area;

namespace {
constexpr pc::near_ptr format_at = 0x0400;
constexpr std::size_t max_format = 0x200;
constexpr pc::near_ptr buffer_at = 0x4000;
constexpr std::size_t checked_output = 0x3000;  // longer output may legally run over anything
constexpr std::uint8_t canary = 0xA5;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint8_t* nul = static_cast<const std::uint8_t*>(std::memchr(data, 0, std::min(size, max_format)));
  std::size_t format_size = nul ? static_cast<std::size_t>(nul - data) : std::min(size, max_format);
  std::vector<std::uint8_t> format(data, data + format_size);
  format.push_back(0);
  std::vector<pc::word> args;
  for (std::size_t i = format_size + 1; i + 1 < size && args.size() < 16; i += 2)
    args.push_back(static_cast<pc::word>(data[i] | data[i + 1] << 8));

  pc::Machine m(fuzz::captured_devices("/nonexistent"));
  constexpr auto image = console_colour::initial_data();
  pc::ProgramStart start = pc::load_native(m, {}, image);
  runtime::Env env{m};
  env.data = runtime::data_segment_of(start);
  env.psp = start.psp;
  pc::Memory& mem = m.memory();
  mem.write_bytes(env.data, format_at, format);
  mem.write_bytes(env.data, buffer_at, std::vector<std::uint8_t>(checked_output + 2, canary));
  const std::uint8_t* segment_bytes = mem.host_bytes() + pc::to_linear(env.data, 0);
  std::vector<std::uint8_t> before(segment_bytes, segment_bytes + buffer_at);

  pc::word length = 0;
  pc::run_native(m, [&] {
    runtime::ArgFrame frame(env, args);
    length = runtime::str_printf(env, buffer_at, format_at, frame.first());
  });
  if (length < checked_output) {
    const std::uint8_t* after = segment_bytes;
    for (pc::word i = 0; i < length; ++i)
      FUZZ_CHECK(after[buffer_at + i] != 0, "a NUL at %u of a text of %u", i, length);
    FUZZ_CHECK(after[buffer_at + length] == 0, "no NUL after a text of %u", length);
    FUZZ_CHECK(after[buffer_at + length + 1] == canary, "a byte stored past the NUL");
    for (std::size_t i = 0; i < buffer_at; ++i) {
      bool scratch = i >= area::num_scratch && i < area::num_scratch + runtime::num_scratch_size;
      bool frame = i >= runtime::stack_top - 64 && i < runtime::stack_top;  // the arguments below the stack top
      if (!scratch && !frame) FUZZ_CHECK(after[i] == before[i], "byte %zu before the buffer changed", i);
    }
  }

  // con_printf on the same input: con_buffer alone changes among the areas.
  // A long text from str_printf may have run over the whole segment, the
  // power-of-ten table included, so the segment starts afresh.
  mem.write_bytes(env.data, 0, std::vector<std::uint8_t>(image.begin(), image.end()));
  mem.write_bytes(env.data, format_at, format);
  std::vector<std::uint8_t> areas = mem.read_bytes(env.data, 0, area::program_data);
  pc::run_native(m, [&] {
    runtime::ArgFrame frame(env, args);
    runtime::con_printf(env, format_at, frame.first());
  });
  std::vector<std::uint8_t> areas_after = mem.read_bytes(env.data, 0, area::program_data);
  for (std::size_t i = area::arg_start; i < area::program_data; ++i)
    FUZZ_CHECK(areas_after[i] == areas[i], "area byte %zu past con_buffer changed", i);
  auto shown = static_cast<pc::CapturedConsoleOutput&>(m.console()).bytes();
  std::vector<std::uint8_t> buffer = mem.read_bytes(env.data, area::con_buffer, runtime::con_buffer_size);
  std::size_t dollar = std::find(buffer.begin(), buffer.end(), '$') - buffer.begin();
  FUZZ_CHECK(dollar < buffer.size(), "con_buffer holds no $");
  FUZZ_CHECK(shown == std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(dollar)),
             "the console shows something else than con_buffer up to its $");
  return 0;
}
