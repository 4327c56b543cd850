// The DOS control services: the version, Ctrl-Break checking, the
// interrupt vectors, the date and the time, the country, the verify flag,
// the extended error; the multiplex interrupt and the absent mouse driver.
#include <algorithm>
#include <string>
#include <vector>

#include "pc/core/vector_table.h"
#include "pc/dos/memory_blocks.h"
#include "pc/dos/names.h"
#include "pc/dos/services.h"

namespace pc {

std::optional<bool> dos_break_checking(Dos& m, byte subfunction, bool requested) {
  constexpr byte get_state = 0x00, set_state = 0x01;
  if (subfunction == set_state) m.break_checking = requested;
  if (subfunction == get_state || subfunction == set_state) return m.break_checking;
  return std::nullopt;
}

void dos_set_vector(Dos& m, byte n, FarPointer handler) {
  m.memory().write_word(0, static_cast<word>(n * vector_size), handler.offset);
  m.memory().write_word(0, static_cast<word>(n * vector_size + 2), handler.seg);
}

FarPointer dos_get_vector(Dos& m, byte n) {
  return {m.memory().read_word(0, static_cast<word>(n * vector_size + 2)),
          m.memory().read_word(0, static_cast<word>(n * vector_size))};
}

LocalTime dos_date_and_time(Dos& m) { return m.now(); }

bool dos_date_valid(word year, byte month, byte day) {
  constexpr byte days_in[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1980 || year > 2099 || month < 1 || month > 12 || day < 1 || day > days_in[month - 1]) return false;
  bool leap = year % 4 == 0;  // every fourth year between 1980 and 2099, 2000 included
  return !(month == 2 && day == 29 && !leap);
}

bool dos_time_valid(byte hour, byte minute, byte second, byte hundredths) {
  return hour < 24 && minute < 60 && second < 60 && hundredths < 100;
}

namespace {

constexpr word no_next_low = 0xFFFF, no_next_high = 0xFFFF;

// A character device's header: the next header, the attribute, the
// strategy and interrupt entries (none: the model serves the devices
// itself), the name padded to 8.
void write_device_header(Memory& m, word at, FarPointer next, word attribute, const char* name) {
  m.write_word(dos_data_segment, at, next.offset);
  m.write_word(dos_data_segment, static_cast<word>(at + 2), next.seg);
  m.write_word(dos_data_segment, static_cast<word>(at + 4), attribute);
  m.write_word(dos_data_segment, static_cast<word>(at + 6), 0);
  m.write_word(dos_data_segment, static_cast<word>(at + 8), 0);
  for (word i = 0; i < 8; ++i)
    m.write_byte(dos_data_segment, static_cast<word>(at + 10 + i), static_cast<byte>(*name ? *name++ : ' '));
}

void write_far(Memory& m, word at, FarPointer p) {
  m.write_word(dos_data_segment, at, p.offset);
  m.write_word(dos_data_segment, static_cast<word>(at + 2), p.seg);
}

// DOS's data ends below the first memory block.
constexpr word first_block_offset = (first_memory_block - dos_data_segment) * 16;
static_assert(dos_data::end <= first_block_offset);
static_assert(dos_data::prn_header + 0x12 <= dos_data::disk_header);
static_assert(dos_data::disk_header + 0x12 <= dos_data::drive_parameters);

word drive_parameters_at(byte index) {
  return static_cast<word>(dos_data::drive_parameters + index * dos_data::drive_parameters_size);
}

// The tables 65h points to, each after its length word.
void write_country_tables(Memory& m) {
  constexpr word upper_half = 0x80, all_bytes = 0x100;
  m.write_word(dos_data_segment, dos_data::upper_case_table, upper_half);
  m.write_word(dos_data_segment, dos_data::file_name_upper_case_table, upper_half);
  for (word i = 0; i < upper_half; ++i) {
    m.write_byte(dos_data_segment, static_cast<word>(dos_data::upper_case_table + 2 + i),
                 static_cast<byte>(upper_half + i));
    m.write_byte(dos_data_segment, static_cast<word>(dos_data::file_name_upper_case_table + 2 + i),
                 static_cast<byte>(upper_half + i));
  }
  m.write_word(dos_data_segment, dos_data::collating_table, all_bytes);
  for (word c = 0; c < all_bytes; ++c) {
    byte weight = name_upper(static_cast<byte>(c));  // a-z sort as A-Z
    m.write_byte(dos_data_segment, static_cast<word>(dos_data::collating_table + 2 + c), weight);
  }
}

}  // namespace

void write_dos_data(Memory& memory) {
  constexpr byte far_return = 0xCB;
  memory.fill(dos_data_segment, 0, dos_data::end, 0);
  memory.write_byte(dos_data_segment, dos_data::indos_flag, 0);
  memory.write_byte(dos_data_segment, dos_data::indos_flag + 1, 0);  // the critical error flag
  memory.write_byte(dos_data_segment, dos_data::case_map, far_return);
  constexpr word character_device = 0x8000, stdin_stdout = 0x0003, nul_device = 0x0004, clock_device = 0x0008;
  write_device_header(memory, dos_data::clock_header, {no_next_high, no_next_low}, character_device | clock_device,
                      "CLOCK$");
  write_device_header(memory, dos_data::prn_header, {dos_data_segment, dos_data::clock_header}, character_device,
                      "PRN");
  write_device_header(memory, dos_data::con_header, {dos_data_segment, dos_data::prn_header},
                      character_device | stdin_stdout | 0x0010, "CON");
  // The disks' driver: a block device (attribute 0000h) whose name field
  // starts with its count of units.
  memory.write_word(dos_data_segment, dos_data::disk_header, no_next_low);
  memory.write_word(dos_data_segment, dos_data::disk_header + 2, no_next_high);
  memory.write_byte(dos_data_segment, dos_data::disk_header + 10, drive_count);
  memory.write_word(dos_data_segment, dos_data::file_tables, no_next_low);
  memory.write_word(dos_data_segment, dos_data::file_tables + 2, no_next_high);
  // The list of lists, the first memory block's segment just before it.
  constexpr word lol = dos_data::list_of_lists;
  memory.write_word(dos_data_segment, lol - 2, first_memory_block);
  write_far(memory, lol + 0x00, {dos_data_segment, dos_data::drive_parameters});  // A:'s place: 52h writes the blocks
  write_far(memory, lol + 0x04, {dos_data_segment, dos_data::file_tables});
  write_far(memory, lol + 0x08, {dos_data_segment, dos_data::clock_header});
  write_far(memory, lol + 0x0C, {dos_data_segment, dos_data::con_header});
  memory.write_word(dos_data_segment, lol + 0x10, 512);  // the largest sector
  write_far(memory, lol + 0x12, {no_next_high, no_next_low});  // no disk buffers
  write_far(memory, lol + 0x16, {dos_data_segment, dos_data::current_directories});
  write_far(memory, lol + 0x1A, {no_next_high, no_next_low});  // no FCB table
  write_device_header(memory, lol + 0x22, {dos_data_segment, dos_data::con_header}, character_device | nul_device,
                      "NUL");
  write_country_tables(memory);
}

namespace {

// The drive's parameter block as its geometry gives it, written in place
// whether or not the drive is ready.
FarPointer write_parameter_block(Dos& m, byte index) {
  const Drive::Geometry geometry = m.drive(index)->geometry();
  Memory& mem = m.memory();
  const word at = drive_parameters_at(index);
  auto put = [&](word field, word value, bool is_word) {
    if (is_word) {
      mem.write_word(dos_data_segment, static_cast<word>(at + field), value);
    } else {
      mem.write_byte(dos_data_segment, static_cast<word>(at + field), static_cast<byte>(value));
    }
  };
  byte shift = 0;
  while ((1u << shift) < geometry.sectors_per_cluster) ++shift;
  constexpr word reserved = 1, fats = 2, root_entries = 512, entries_per_sector = 16;
  dword fat_sectors = (dword{geometry.total_clusters} + 2) * 2 / 512 + 1;
  word first_directory = static_cast<word>(reserved + fats * std::min<dword>(fat_sectors, 0xFFFF / fats));
  put(0x00, index, false);
  put(0x01, index, false);  // the unit within its driver
  put(0x02, geometry.bytes_per_sector, true);
  put(0x04, static_cast<word>(geometry.sectors_per_cluster - 1), false);
  put(0x05, shift, false);
  put(0x06, reserved, true);
  put(0x08, fats, false);
  put(0x09, root_entries, true);
  put(0x0B, static_cast<word>(first_directory + root_entries / entries_per_sector), true);
  put(0x0D, static_cast<word>(std::min<dword>(dword{geometry.total_clusters} + 1, 0xFFFF)), true);
  put(0x0F, static_cast<word>(std::min<dword>(fat_sectors, 0xFF)), false);
  put(0x10, first_directory, true);
  write_far(mem, static_cast<word>(at + 0x12), {no_next_high, no_next_low});
  put(0x16, geometry.media, false);
  put(0x17, 0, false);  // accessed
  FarPointer next{no_next_high, no_next_low};
  for (byte later = static_cast<byte>(index + 1); later < drive_count; ++later)
    if (m.drive(later)) {
      next = {dos_data_segment, drive_parameters_at(later)};
      break;
    }
  write_far(mem, static_cast<word>(at + 0x18), next);
  put(0x1C, 2, true);                   // where a search for free clusters starts
  put(0x1E, geometry.free_clusters, true);
  return FarPointer{dos_data_segment, at};
}

}  // namespace

std::optional<FarPointer> dos_drive_parameters(Dos& m, byte drive) {
  if (!dos_disk_space(m, drive)) return std::nullopt;
  return write_parameter_block(m, *drive_numbered(m, drive));
}

FarPointer dos_list_of_lists(Dos& m) {
  // Each drive's current directory: its path, valid and physical, its
  // parameter block; a letter with no drive is neither.
  Memory& mem = m.memory();
  const byte last_drive = dos_last_drive(m);
  byte block_devices = 0;
  FarPointer first_block{no_next_high, no_next_low};
  for (byte i = 0; i < last_drive; ++i) {
    word cds = static_cast<word>(dos_data::current_directories + i * dos_data::current_directory_size);
    mem.fill(dos_data_segment, cds, dos_data::current_directory_size, 0);
    Drive* drive = m.drive(i);
    std::string path = drive ? full_dos_name(drive->current()) : std::string{drive_letter(i), ':', '\\'};
    mem.write_bytes(dos_data_segment, cds, std::vector<byte>(path.begin(), path.end()));
    mem.write_word(dos_data_segment, static_cast<word>(cds + 0x4F), 2);  // the root's "\" after "C:"
    if (!drive) continue;
    ++block_devices;
    constexpr word physical_drive = 0x4000;
    mem.write_word(dos_data_segment, static_cast<word>(cds + 0x43), physical_drive);
    FarPointer block = write_parameter_block(m, i);
    write_far(mem, static_cast<word>(cds + 0x45), block);
    if (first_block.seg == no_next_high) first_block = block;
  }
  constexpr word lol = dos_data::list_of_lists;
  write_far(mem, lol + 0x00, first_block);
  mem.write_byte(dos_data_segment, lol + 0x20, block_devices);
  mem.write_byte(dos_data_segment, lol + 0x21, last_drive);
  return {dos_data_segment, dos_data::list_of_lists};
}

void dos_set_verify(Dos& m, bool on) { m.verify = on; }
bool dos_verify(Dos& m) { return m.verify; }

FarPointer dos_indos_flag(Dos&) { return {dos_data_segment, dos_data::indos_flag}; }

std::optional<byte> dos_switch_character(Dos& m, byte subfunction, byte requested) {
  constexpr byte get = 0x00, set = 0x01;
  if (subfunction == set) m.switch_character = requested;
  if (subfunction != get && subfunction != set) return std::nullopt;
  return m.switch_character;
}

namespace {

constexpr word united_states = 1;

// The 34 bytes of the United States' country information: dates month,
// day, year; "$" before the amount with 2 decimals; "," and "." for
// thousands and decimals; "-" and ":" between date and time parts; a
// 12-hour clock; the case map routine; "," between list items.
std::vector<byte> country_data() {
  std::vector<byte> d(34, 0);
  d[0] = 0;     // date format: month day year
  d[2] = '$';   // currency symbol, ASCIZ in 5 bytes
  d[7] = ',';   // thousands separator, ASCIZ in 2
  d[9] = '.';   // decimal separator
  d[11] = '-';  // date separator
  d[13] = ':';  // time separator
  d[15] = 0;    // currency format: symbol first, no space
  d[16] = 2;    // digits after the decimal separator
  d[17] = 0;    // time format: 12-hour clock
  d[18] = low_byte(dos_data::case_map);
  d[19] = high_byte(dos_data::case_map);
  d[20] = low_byte(dos_data_segment);
  d[21] = high_byte(dos_data_segment);
  d[22] = ',';  // data-list separator
  return d;
}

}  // namespace

DosResult<word> dos_country_information(Dos& m, byte country, FarPointer buffer) {
  if (country != 0 && country != united_states) return DosError::file_not_found;
  m.memory().write_bytes(buffer.seg, buffer.offset, country_data());
  return united_states;
}

DosResult<word> dos_extended_country(Dos& m, byte subfunction, FarPointer buffer, word size) {
  constexpr byte general_information = 0x01, upper_case = 0x02, file_name_upper_case = 0x04, collating = 0x06;
  constexpr word code_page_437 = 437, whole = 41, smallest = 5;
  std::vector<byte> info;
  auto table_at = [&](word at) {
    info = {subfunction, low_byte(at), high_byte(at), low_byte(dos_data_segment), high_byte(dos_data_segment)};
  };
  switch (subfunction) {
    case general_information: {
      info = {general_information, low_byte(whole - 3), high_byte(whole - 3), low_byte(united_states),
              high_byte(united_states), low_byte(code_page_437), high_byte(code_page_437)};
      std::vector<byte> data = country_data();
      info.insert(info.end(), data.begin(), data.end());
      break;
    }
    case upper_case: table_at(dos_data::upper_case_table); break;
    case file_name_upper_case: table_at(dos_data::file_name_upper_case_table); break;
    case collating: table_at(dos_data::collating_table); break;
    default: return DosError::invalid_function;
  }
  if (size < smallest) return DosError::invalid_function;
  info.resize(std::min<std::size_t>(size, info.size()));
  m.memory().write_bytes(buffer.seg, buffer.offset, info);
  return static_cast<word>(info.size());
}

DosResult<CodePages> dos_code_page(Dos&, byte subfunction, word requested) {
  constexpr byte get = 0x01, set = 0x02;
  if (subfunction == get) return CodePages{};
  if (subfunction == set) {
    if (requested != CodePages{}.active) return DosError::file_not_found;
    return CodePages{};
  }
  return DosError::invalid_function;
}

void dos_set_psp(Dos& m, segment psp, const Registers& caller) { m.switch_psp(psp, caller); }

Service dos_multiplex_dispatch(Dos&, Registers&) { return Service::handled; }

Service mouse_dispatch(Dos&, Registers& r) {
  constexpr byte reset = 0x00;
  if (r.ax == reset) r.ax = 0;  // no driver
  return Service::handled;
}

ExtendedError dos_extended_error(Dos& m) {
  if (!m.last_error) return {};
  constexpr byte out_of_resource = 1, not_authorised = 3, program_error = 7, not_found = 8, bad_format = 9,
                 already_exists = 12;
  constexpr byte media_error = 11;
  constexpr byte retry_after = 2, ask_again = 3, end_cleanly = 4, end_now = 5;
  constexpr byte unknown = 1, disk = 2, serial_device = 4, memory = 5;
  DosError e = *m.last_error;
  ExtendedError x{static_cast<word>(e), program_error, end_cleanly, unknown};
  switch (e) {
    case DosError::file_not_found:
    case DosError::path_not_found:
    case DosError::invalid_drive:
    case DosError::no_more_files:
      x = {x.code, not_found, ask_again, disk};
      break;
    case DosError::too_many_open_files:
      x = {x.code, out_of_resource, end_cleanly, unknown};
      break;
    case DosError::access_denied:
    case DosError::current_directory:
      x = {x.code, not_authorised, ask_again, disk};
      break;
    case DosError::drive_not_ready:
      x = {x.code, media_error, retry_after, disk};
      break;
    case DosError::not_same_device: {
      constexpr byte unknown_class = 13;
      x = {x.code, unknown_class, ask_again, disk};
      break;
    }
    case DosError::memory_blocks_destroyed:
      x = {x.code, program_error, end_now, memory};
      break;
    case DosError::insufficient_memory:
      x = {x.code, out_of_resource, end_cleanly, memory};
      break;
    case DosError::invalid_block:
      x = {x.code, program_error, end_cleanly, memory};
      break;
    case DosError::invalid_format:
    case DosError::invalid_data:
      x = {x.code, bad_format, ask_again, unknown};
      break;
    case DosError::file_exists:
      x = {x.code, already_exists, ask_again, disk};
      break;
    case DosError::write_fault:
    case DosError::fail_on_critical_error:
      x = {x.code, media_error, retry_after, serial_device};
      break;
    case DosError::invalid_function:
    case DosError::invalid_handle:
    case DosError::invalid_access_code:
      break;
  }
  return x;
}

}  // namespace pc
