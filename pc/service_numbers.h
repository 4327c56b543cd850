// The interrupt vectors and function numbers of the services the model
// offers: the dispatchers and every program that calls them share these.
#pragma once

#include "pc/types.h"

namespace pc {

namespace interrupt_vector {
constexpr byte bios_video = 0x10;
constexpr byte bios_keyboard = 0x16;
constexpr byte bios_printer = 0x17;
constexpr byte program_terminate = 0x20;
constexpr byte dos = 0x21;
}  // namespace interrupt_vector

// INT 21h, by AH.
namespace dos_function {
constexpr byte character_output = 0x02;
constexpr byte character_input = 0x08;
constexpr byte display_string = 0x09;
constexpr byte buffered_input = 0x0A;
constexpr byte create = 0x3C;
constexpr byte open = 0x3D;
constexpr byte close = 0x3E;
constexpr byte read = 0x3F;
constexpr byte write = 0x40;
constexpr byte remove = 0x41;
constexpr byte seek = 0x42;
constexpr byte terminate = 0x4C;
}  // namespace dos_function

// INT 10h, 16h and 17h, by AH.
namespace bios_function {
constexpr byte teletype = 0x0E;       // INT 10h
constexpr byte read_key = 0x00;       // INT 16h
constexpr byte print_character = 0x00;  // INT 17h
}  // namespace bios_function

}  // namespace pc
