// The BIOS service numbers, by AH: the dispatchers and every program that
// calls the BIOS share these.
#pragma once

#include "pc/core/types.h"

namespace pc {

namespace bios_function {
// INT 10h, video.
constexpr byte set_mode = 0x00;
constexpr byte cursor_shape = 0x01;
constexpr byte set_cursor = 0x02;
constexpr byte cursor_position = 0x03;
constexpr byte select_page = 0x05;
constexpr byte scroll_up = 0x06;
constexpr byte scroll_down = 0x07;
constexpr byte read_cell = 0x08;
constexpr byte write_cells = 0x09;
constexpr byte write_characters = 0x0A;
constexpr byte teletype = 0x0E;
constexpr byte video_mode = 0x0F;
constexpr byte alternate_select = 0x12;      // BL = 10h: the adapter's information
constexpr byte write_string = 0x13;
constexpr byte display_combination = 0x1A;
// INT 13h, disks.
constexpr byte disk_reset = 0x00;
constexpr byte disk_status = 0x01;
constexpr byte read_sectors = 0x02;
constexpr byte write_sectors = 0x03;
constexpr byte verify_sectors = 0x04;
constexpr byte drive_parameters = 0x08;
constexpr byte disk_type = 0x15;
constexpr byte change_line = 0x16;
// INT 16h, keyboard.
constexpr byte read_key = 0x00;
constexpr byte key_waiting = 0x01;
constexpr byte shift_flags = 0x02;
constexpr byte store_key = 0x05;
constexpr byte extended_read_key = 0x10;
constexpr byte extended_key_waiting = 0x11;
constexpr byte extended_shift_flags = 0x12;
// INT 17h, printer.
constexpr byte print_character = 0x00;
// INT 1Ah, timer.
constexpr byte read_ticks = 0x00;
constexpr byte read_clock_time = 0x02;
constexpr byte set_clock_time = 0x03;
constexpr byte read_clock_date = 0x04;
constexpr byte set_clock_date = 0x05;
}  // namespace bios_function

}  // namespace pc
