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
constexpr byte create_psp = 0x26;
constexpr byte create_child_psp = 0x55;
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

// A function's name, as a trace shows it; nullptr for one the model does not
// offer.
constexpr const char* dos_function_name(byte ah) {
  switch (ah) {
    case dos_function::program_terminate: return "terminate program";
    case dos_function::character_input_echo: return "read a key with echo";
    case dos_function::character_output: return "write a character";
    case dos_function::direct_console_io: return "direct console I/O";
    case dos_function::direct_character_input: return "read a key, no echo, no Ctrl-C";
    case dos_function::character_input: return "read a key, no echo";
    case dos_function::display_string: return "write a $ string";
    case dos_function::buffered_input: return "read a line";
    case dos_function::input_status: return "key ready?";
    case dos_function::flush_and_input: return "flush keys, then read";
    case dos_function::select_drive: return "select drive";
    case dos_function::current_drive: return "current drive";
    case dos_function::set_transfer_area: return "set DTA";
    case dos_function::set_vector: return "set vector";
    case dos_function::get_date: return "get date";
    case dos_function::set_date: return "set date";
    case dos_function::get_time: return "get time";
    case dos_function::set_time: return "set time";
    case dos_function::get_transfer_area: return "get DTA";
    case dos_function::get_version: return "DOS version";
    case dos_function::stay_resident: return "stay resident";
    case dos_function::break_checking: return "BREAK state";
    case dos_function::get_vector: return "get vector";
    case dos_function::disk_space: return "free disk space";
    case dos_function::make_directory: return "make folder";
    case dos_function::remove_directory: return "remove folder";
    case dos_function::change_directory: return "change folder";
    case dos_function::current_directory: return "current folder";
    case dos_function::allocate: return "allocate memory";
    case dos_function::free_memory: return "free memory";
    case dos_function::resize: return "resize memory";
    case dos_function::exec: return "EXEC";
    case dos_function::child_return_code: return "child's return code";
    case dos_function::find_first: return "find first";
    case dos_function::find_next: return "find next";
    case dos_function::get_psp: return "get PSP";
    case dos_function::get_psp_documented: return "get PSP";
    case dos_function::create: return "create file";
    case dos_function::open: return "open file";
    case dos_function::close: return "close handle";
    case dos_function::read: return "read handle";
    case dos_function::write: return "write handle";
    case dos_function::remove: return "delete file";
    case dos_function::seek: return "move file pointer";
    case dos_function::terminate: return "terminate with code";
    case dos_function::attributes: return "file attributes";
    case dos_function::ioctl: return "IOCTL";
    case dos_function::duplicate: return "duplicate handle";
    case dos_function::force_duplicate: return "force duplicate handle";
    case dos_function::rename: return "rename file";
    case dos_function::file_stamp: return "file date and time";
    case dos_function::create_new: return "create new file";
    case dos_function::disk_reset: return "disk reset";
    case dos_function::fcb_open: return "FCB open";
    case dos_function::fcb_close: return "FCB close";
    case dos_function::fcb_find_first: return "FCB find first";
    case dos_function::fcb_find_next: return "FCB find next";
    case dos_function::fcb_delete: return "FCB delete";
    case dos_function::fcb_read: return "FCB sequential read";
    case dos_function::fcb_write: return "FCB sequential write";
    case dos_function::fcb_create: return "FCB create";
    case dos_function::fcb_rename: return "FCB rename";
    case dos_function::fcb_random_read: return "FCB random read";
    case dos_function::fcb_random_write: return "FCB random write";
    case dos_function::fcb_file_size: return "FCB file size";
    case dos_function::fcb_set_random_record: return "FCB set random record";
    case dos_function::fcb_block_read: return "FCB block read";
    case dos_function::fcb_block_write: return "FCB block write";
    case dos_function::parse_name: return "parse file name";
    case dos_function::default_drive_parameters: return "default drive parameters";
    case dos_function::drive_parameters: return "drive parameters";
    case dos_function::list_of_lists: return "list of lists";
    case dos_function::default_allocation_info: return "default drive allocation";
    case dos_function::allocation_info: return "drive allocation";
    case dos_function::set_verify: return "set verify";
    case dos_function::indos_flag: return "InDOS flag";
    case dos_function::switch_character: return "switch character";
    case dos_function::country_information: return "country information";
    case dos_function::set_psp: return "set PSP";
    case dos_function::create_psp: return "create PSP";
    case dos_function::create_child_psp: return "create child PSP";
    case dos_function::get_verify: return "get verify";
    case dos_function::allocation_strategy: return "allocation strategy";
    case dos_function::extended_error: return "extended error";
    case dos_function::create_temporary: return "create temporary file";
    case dos_function::lock_region: return "lock region";
    case dos_function::extended_country: return "extended country information";
    case dos_function::code_page: return "code page";
    case dos_function::handle_count: return "set handle count";
    case dos_function::commit: return "commit file";
    default: return nullptr;
  }
}

}  // namespace pc
