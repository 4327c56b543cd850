// DOS error codes, which drive C: and every DOS service answer in, and the
// result of a DOS service: a value or an error.
#pragma once

#include <cstdint>
#include <type_traits>

#include "pc/core/types.h"

namespace pc {

enum class DosError : word {
  invalid_function = 0x01,
  file_not_found = 0x02,
  path_not_found = 0x03,
  too_many_open_files = 0x04,
  access_denied = 0x05,
  invalid_handle = 0x06,
  memory_blocks_destroyed = 0x07,
  insufficient_memory = 0x08,
  invalid_block = 0x09,
  invalid_format = 0x0B,
  invalid_access_code = 0x0C,
  invalid_data = 0x0D,
  invalid_drive = 0x0F,
  current_directory = 0x10,  // the current directory cannot be removed
  not_same_device = 0x11,    // a rename to another drive
  no_more_files = 0x12,
  drive_not_ready = 0x15,    // a diskette drive with no disk in it
  write_fault = 0x1D,
  fail_on_critical_error = 0x53,  // INT 24h's handler answered Fail
  file_exists = 0x50,
};

template <class T>
class DosResult {
 public:
  DosResult(T value) : value_(value), error_{}, failed_(false) {}
  DosResult(DosError error) : value_{}, error_(error), failed_(true) {}

  bool failed() const { return failed_; }
  T value() const { return value_; }
  DosError error() const { return error_; }

 private:
  T value_;
  DosError error_;
  bool failed_;
};

// A whole number's result (a service's word, a segment, a count) in one
// 64-bit word: the value in the low half, the error above it and the
// failure in the top bit. The compiler builds and returns it in a register;
// as three members it went through memory in pieces, which the caller's
// whole read of them then waited for, twice a call.
template <class T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && sizeof(T) <= 4)
class DosResult<T> {
 public:
  DosResult(T value) : bits_(static_cast<std::make_unsigned_t<T>>(value)) {}
  DosResult(DosError error) : bits_(std::uint64_t{static_cast<word>(error)} << 32 | failed_bit) {}

  bool failed() const { return (bits_ & failed_bit) != 0; }
  T value() const { return static_cast<T>(static_cast<std::make_unsigned_t<T>>(bits_)); }
  DosError error() const { return static_cast<DosError>(static_cast<word>(bits_ >> 32)); }

 private:
  static constexpr std::uint64_t failed_bit = std::uint64_t{1} << 63;
  std::uint64_t bits_;
};

}  // namespace pc
