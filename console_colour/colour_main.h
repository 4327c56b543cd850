// The colour program's own work: ESC [ 3 2 ; 4 0 m, green on black.
#pragma once

#include <array>

#include "runtime/data_segment.h"
#include "runtime/env.h"

namespace console_colour {

using runtime::byte;
using runtime::near_ptr;
using runtime::word;

// SGR 32 (green display) and 40 (black background), CSI in its 7-bit form.
constexpr std::array<byte, 8> colour_sequence{0x1B, '[', '3', '2', ';', '4', '0', 'm'};

// main's one datum, "%c" and its NUL, right after the run-time's areas.
constexpr near_ptr char_format = runtime::area::program_data;
constexpr std::size_t data_size = runtime::area::program_data + 3;
static_assert(char_format == 302 && data_size == 305);

// The program's data segment as its image holds it.
constexpr std::array<byte, data_size> initial_data() {
  std::array<byte, data_size> image{};
  auto areas = runtime::runtime_initial_data();
  for (std::size_t i = 0; i < areas.size(); ++i) image[i] = areas[i];
  image[char_format] = '%';
  image[char_format + 1] = 'c';
  return image;
}

// Writes the colour sequence, one con_printf("%c", byte) per byte. Reads
// neither argument; gives 0.
word main(runtime::Env& env, word argc, near_ptr argv);

}  // namespace console_colour
