// DOS error codes, which drive C: and every DOS service answer in, and the
// result of a DOS service: a value or an error.
#pragma once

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

}  // namespace pc
