// The INT 21h function numbers: the dispatcher and every program that calls
// DOS share these.
#pragma once

#include "pc/core/types.h"

namespace pc {

// INT 21h, by AH.
namespace dos_function {
constexpr byte program_terminate = 0x00;
constexpr byte character_input_echo = 0x01;
constexpr byte character_output = 0x02;
constexpr byte direct_console_io = 0x06;
constexpr byte direct_character_input = 0x07;
constexpr byte character_input = 0x08;
constexpr byte display_string = 0x09;
constexpr byte buffered_input = 0x0A;
constexpr byte input_status = 0x0B;
constexpr byte flush_and_input = 0x0C;
constexpr byte select_drive = 0x0E;
constexpr byte current_drive = 0x19;
constexpr byte set_transfer_area = 0x1A;
constexpr byte set_vector = 0x25;
constexpr byte get_date = 0x2A;
constexpr byte set_date = 0x2B;
constexpr byte get_time = 0x2C;
constexpr byte set_time = 0x2D;
constexpr byte get_transfer_area = 0x2F;
constexpr byte get_version = 0x30;
constexpr byte stay_resident = 0x31;
constexpr byte break_checking = 0x33;
constexpr byte get_vector = 0x35;
constexpr byte disk_space = 0x36;
constexpr byte make_directory = 0x39;
constexpr byte remove_directory = 0x3A;
constexpr byte change_directory = 0x3B;
constexpr byte current_directory = 0x47;
constexpr byte allocate = 0x48;
constexpr byte free_memory = 0x49;
constexpr byte resize = 0x4A;
constexpr byte exec = 0x4B;
constexpr byte child_return_code = 0x4D;
constexpr byte find_first = 0x4E;
constexpr byte find_next = 0x4F;
constexpr byte get_psp = 0x51;
constexpr byte get_psp_documented = 0x62;
constexpr byte create = 0x3C;
constexpr byte open = 0x3D;
constexpr byte close = 0x3E;
constexpr byte read = 0x3F;
constexpr byte write = 0x40;
constexpr byte remove = 0x41;
constexpr byte seek = 0x42;
constexpr byte terminate = 0x4C;
constexpr byte attributes = 0x43;
constexpr byte ioctl = 0x44;
constexpr byte duplicate = 0x45;
constexpr byte force_duplicate = 0x46;
constexpr byte rename = 0x56;
constexpr byte file_stamp = 0x57;
constexpr byte create_new = 0x5B;
constexpr byte disk_reset = 0x0D;
constexpr byte fcb_open = 0x0F;
constexpr byte fcb_close = 0x10;
constexpr byte fcb_find_first = 0x11;
constexpr byte fcb_find_next = 0x12;
constexpr byte fcb_delete = 0x13;
constexpr byte fcb_read = 0x14;
constexpr byte fcb_write = 0x15;
constexpr byte fcb_create = 0x16;
constexpr byte fcb_rename = 0x17;
constexpr byte fcb_random_read = 0x21;
constexpr byte fcb_random_write = 0x22;
constexpr byte fcb_file_size = 0x23;
constexpr byte fcb_set_random_record = 0x24;
constexpr byte fcb_block_read = 0x27;
constexpr byte fcb_block_write = 0x28;
constexpr byte parse_name = 0x29;
constexpr byte default_drive_parameters = 0x1F;
constexpr byte drive_parameters = 0x32;
constexpr byte list_of_lists = 0x52;
constexpr byte default_allocation_info = 0x1B;
constexpr byte allocation_info = 0x1C;
constexpr byte set_verify = 0x2E;
constexpr byte indos_flag = 0x34;
constexpr byte switch_character = 0x37;
constexpr byte country_information = 0x38;
constexpr byte set_psp = 0x50;
constexpr byte get_verify = 0x54;
constexpr byte allocation_strategy = 0x58;
constexpr byte extended_error = 0x59;
constexpr byte create_temporary = 0x5A;
constexpr byte lock_region = 0x5C;
constexpr byte extended_country = 0x65;
constexpr byte code_page = 0x66;
constexpr byte handle_count = 0x67;
constexpr byte commit = 0x68;
}  // namespace dos_function

}  // namespace pc
