// The BIOS service numbers, by AH: the dispatchers and every program that
// calls the BIOS share these.
#pragma once

#include "pc/core/types.h"

namespace pc {

namespace bios_function {
constexpr byte cursor_position = 0x03;  // INT 10h
constexpr byte teletype = 0x0E;       // INT 10h
constexpr byte video_mode = 0x0F;     // INT 10h
constexpr byte read_ticks = 0x00;     // INT 1Ah
constexpr byte read_key = 0x00;       // INT 16h
constexpr byte print_character = 0x00;  // INT 17h
}  // namespace bios_function

}  // namespace pc
