// The command-tail splitter on any prefix tail area (length byte included):
// argc and argv as a plain reference split gives them, and nothing written
// outside arg_start, arg_text, argv and the tail area.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "console_colour/colour_main.h"
#include "fuzz_machine.h"
#include "pc/dos/psp.h"
#include "pc/native.h"
#include "runtime/data_segment.h"
#include "runtime/startup.h"

namespace area = runtime::area;

namespace {

// The words start-up keeps: split at spaces up to the first NUL of the
// tail, each kept only while it fits whole into arg_text, 16 at most.
std::vector<std::string> reference_words(const std::uint8_t* tail_area) {
  std::size_t n = std::min<std::size_t>(tail_area[0], pc::max_tail_length);
  std::string text(reinterpret_cast<const char*>(tail_area + 1), n);
  text = text.substr(0, text.find('\0'));
  std::vector<std::string> words;
  std::size_t used = 0;
  std::size_t i = 0;
  while (words.size() < runtime::max_words) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size()) break;
    std::size_t end = text.find(' ', i);
    if (end == std::string::npos) end = text.size();
    std::string w = text.substr(i, end - i);
    if (used + w.size() + 1 > runtime::arg_text_size) break;
    used += w.size() + 1;
    words.push_back(w);
    i = end;
  }
  return words;
}

// What main was given: start-up takes a plain function for main.
struct MainArgs {
  pc::word argc = 0;
  pc::near_ptr argv = 0;
} main_args;

pc::word record_main_args(runtime::Env&, pc::word argc, pc::near_ptr argv) {
  main_args = {argc, argv};
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint8_t tail_area[0x80] = {};
  std::memcpy(tail_area, data, std::min(size, sizeof tail_area));

  pc::Machine m(fuzz::captured_devices("/nonexistent"));
  constexpr auto image = console_colour::initial_data();
  pc::ProgramStart start = pc::load_native(m, {}, image);
  pc::Memory& mem = m.memory();
  mem.write_bytes(start.psp, pc::psp_tail_length, std::span<const std::uint8_t>(tail_area, sizeof tail_area));
  pc::segment data_seg = runtime::data_segment_of(start);
  const std::uint8_t* data_bytes = mem.host_bytes() + pc::to_linear(data_seg, 0);
  std::vector<std::uint8_t> data_before(data_bytes, data_bytes + runtime::stack_top);
  std::vector<std::uint8_t> psp_before = mem.read_bytes(start.psp, 0, 0x100);

  main_args = {};
  pc::run_native(m, [&] { runtime::startup(m, start, record_main_args); });
  pc::word argc = main_args.argc, argv = main_args.argv;

  std::vector<std::string> words = reference_words(tail_area);
  FUZZ_CHECK(argc == words.size() + 1, "argc %u, %zu words", argc, words.size());
  FUZZ_CHECK(argv == area::argv, "argv %04X", argv);
  FUZZ_CHECK(mem.read_word(data_seg, area::argv) == area::empty_string, "argv[0]");
  for (std::size_t i = 1; i < runtime::argv_entries; ++i) {
    pc::word p = mem.read_word(data_seg, static_cast<pc::word>(area::argv + 2 * i));
    if (i > words.size()) {
      FUZZ_CHECK(p == 0, "argv[%zu] %04X after the last word", i, p);
      continue;
    }
    auto text = mem.read_asciz(data_seg, p, runtime::arg_text_size);
    FUZZ_CHECK(p >= area::arg_text && p < area::arg_text_end && text, "argv[%zu] %04X", i, p);
    FUZZ_CHECK(std::string(text->begin(), text->end()) == words[i - 1], "word %zu", i);
  }
  const std::uint8_t* data_after = data_bytes;
  for (std::size_t i = 0; i < runtime::stack_top; ++i) {
    bool split_area = (i >= area::arg_start && i < area::arg_text_end) ||
                      (i >= area::argv && i < area::argv + 2 * runtime::argv_entries);
    bool stack = i >= runtime::stack_top - 16;  // main's frame
    FUZZ_CHECK(split_area || stack || data_after[i] == data_before[i], "data byte %zu changed", i);
  }
  std::size_t end = pc::psp_tail + std::min<std::size_t>(tail_area[0], pc::max_tail_length);
  std::vector<std::uint8_t> psp_after = mem.read_bytes(start.psp, 0, 0x100);
  for (std::size_t i = 0; i < psp_after.size(); ++i)
    FUZZ_CHECK(i == end || psp_after[i] == psp_before[i], "prefix byte %zu changed", i);
  FUZZ_CHECK(psp_after[end] == 0, "no NUL at the tail's end");
  return 0;
}
