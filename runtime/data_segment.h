// The data segment of a program built on the run-time: the run-time's static
// areas open it, the program's own data follow, the stack lies above them.
#pragma once

#include <array>
#include <cstddef>

#include "pc/core/types.h"

namespace runtime {

using pc::byte;
using pc::near_ptr;
using pc::word;

constexpr std::size_t num_scratch_size = 7;  // "-32768" and its NUL
constexpr std::size_t con_buffer_size = 130;
constexpr std::size_t arg_text_size = 120;
constexpr std::size_t max_words = 16;
constexpr std::size_t argv_entries = max_words + 1;

#pragma pack(push, 1)
struct RuntimeAreas {
  word pow10_table[4];
  byte num_scratch[num_scratch_size];
  byte con_buffer[con_buffer_size];
  near_ptr arg_start;
  byte arg_text[arg_text_size];
  byte empty_string;
  near_ptr argv[argv_entries];
};
#pragma pack(pop)

namespace area {
constexpr near_ptr pow10_table = offsetof(RuntimeAreas, pow10_table);
constexpr near_ptr num_scratch = offsetof(RuntimeAreas, num_scratch);
constexpr near_ptr con_buffer = offsetof(RuntimeAreas, con_buffer);
constexpr near_ptr arg_start = offsetof(RuntimeAreas, arg_start);
constexpr near_ptr arg_text = offsetof(RuntimeAreas, arg_text);
constexpr near_ptr empty_string = offsetof(RuntimeAreas, empty_string);
constexpr near_ptr argv = offsetof(RuntimeAreas, argv);
// The program's own data begin here.
constexpr near_ptr program_data = sizeof(RuntimeAreas);

constexpr near_ptr arg_text_end = arg_text + arg_text_size;
}  // namespace area

// The 8086 port lays its data out at these very offsets; tests compare the two.
static_assert(area::pow10_table == 0);
static_assert(area::num_scratch == 8);
static_assert(area::con_buffer == 15);
static_assert(area::arg_start == 145);
static_assert(area::arg_text == 147);
static_assert(area::empty_string == 267);
static_assert(area::argv == 268);
static_assert(area::program_data == 302);

// The initial stack position; the stack grows down toward the areas.
constexpr near_ptr stack_top = 8000;
// con_printf keeps at most this many characters, the terminator after them.
constexpr word con_buffer_capacity = con_buffer_size - 1;

constexpr std::array<word, 4> powers_of_ten{10000, 1000, 100, 10};

// The areas as the executable image holds them before the program starts.
constexpr std::array<byte, area::program_data> runtime_initial_data() {
  std::array<byte, area::program_data> image{};
  for (std::size_t i = 0; i < powers_of_ten.size(); ++i) {
    image[area::pow10_table + 2 * i] = pc::low_byte(powers_of_ten[i]);
    image[area::pow10_table + 2 * i + 1] = pc::high_byte(powers_of_ten[i]);
  }
  image[area::arg_start] = pc::low_byte(area::arg_text);
  image[area::arg_start + 1] = pc::high_byte(area::arg_text);
  image[area::argv] = pc::low_byte(area::empty_string);
  image[area::argv + 1] = pc::high_byte(area::empty_string);
  return image;
}

}  // namespace runtime
