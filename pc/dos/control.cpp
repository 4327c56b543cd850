// The DOS control services: the version, Ctrl-Break checking, the
// interrupt vectors, the date and the time, the country, the verify flag,
// the extended error; the multiplex interrupt and the absent mouse driver.
#include <algorithm>
#include <vector>

#include "pc/core/vector_table.h"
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

LocalTime dos_date_and_time(Dos& m) { return m.clock().now(); }

bool dos_date_valid(word year, byte month, byte day) {
  constexpr byte days_in[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1980 || year > 2099 || month < 1 || month > 12 || day < 1 || day > days_in[month - 1]) return false;
  bool leap = year % 4 == 0;  // every fourth year between 1980 and 2099, 2000 included
  return !(month == 2 && day == 29 && !leap);
}

bool dos_time_valid(byte hour, byte minute, byte second, byte hundredths) {
  return hour < 24 && minute < 60 && second < 60 && hundredths < 100;
}

void write_dos_data(Memory& memory) {
  constexpr byte fixed_disk = 0xF8, far_return = 0xCB;
  memory.write_byte(dos_data_segment, dos_data::indos_flag, 0);
  memory.write_byte(dos_data_segment, dos_data::indos_flag + 1, 0);  // the critical error flag
  memory.write_byte(dos_data_segment, dos_data::media_byte, fixed_disk);
  memory.write_byte(dos_data_segment, dos_data::case_map, far_return);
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
  constexpr byte general_information = 0x01;
  constexpr word code_page_437 = 437, whole = 41;
  if (subfunction != general_information) return DosError::invalid_function;
  std::vector<byte> info = {general_information, low_byte(whole - 3), high_byte(whole - 3), low_byte(united_states),
                            high_byte(united_states), low_byte(code_page_437), high_byte(code_page_437)};
  std::vector<byte> data = country_data();
  info.insert(info.end(), data.begin(), data.end());
  if (size < 5) return DosError::invalid_function;
  info.resize(std::min<std::size_t>(size, whole));
  m.memory().write_bytes(buffer.seg, buffer.offset, info);
  return 0;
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

void dos_set_psp(Dos& m, segment psp) { m.current_psp = psp; }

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
  constexpr byte ask_again = 3, end_cleanly = 4, end_now = 5;
  constexpr byte unknown = 1, disk = 2, memory = 5;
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
    case DosError::invalid_function:
    case DosError::invalid_handle:
    case DosError::invalid_access_code:
      break;
  }
  return x;
}

}  // namespace pc
