// The DOS control services: the version, Ctrl-Break checking, the
// interrupt vectors, the date and the time.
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

}  // namespace pc
