// A process's file handles: DOS's bounded job file table.
#pragma once

#include <array>
#include <optional>
#include <variant>

#include "pc/dos_error.h"
#include "pc/drive.h"
#include "pc/types.h"

namespace pc {

// As many handles as DOS gives a process by default, the five standard
// ones included.
constexpr word handle_table_size = 20;

namespace handle {
constexpr word standard_input = 0;
constexpr word standard_output = 1;
constexpr word standard_error = 2;
constexpr word standard_aux = 3;
constexpr word standard_printer = 4;
}  // namespace handle

// The character devices: behind the standard handles, and what DOS's device
// names open (dos_devices.h).
enum class CharacterDevice {
  console,    // CON
  aux,        // AUX, COM1-COM4: no serial port; writes go nowhere, reads give nothing
  printer,    // PRN, LPT1: printer 0
  printer_1,  // LPT2
  printer_2,  // LPT3
  nul,        // NUL: writes vanish, reads give end of file
};

// An open file of drive C:, closed with its handle.
class HostFile {
 public:
  HostFile(int fd, Access access) : fd_(fd), access_(access) {}
  ~HostFile();
  HostFile(HostFile&& other) noexcept;
  HostFile& operator=(HostFile&&) = delete;
  HostFile(const HostFile&) = delete;

  int fd() const { return fd_; }
  Access access() const { return access_; }
  // The file pointer: 32 bits, as DOS keeps it.
  dword position = 0;

 private:
  int fd_;
  Access access_;
};

using OpenFile = std::variant<CharacterDevice, HostFile>;

class HandleTable {
 public:
  // Handles 0 to 4 open on the console, AUX and PRN.
  HandleTable();

  // The lowest free handle for the file, or too many open files.
  DosResult<word> add(HostFile file);
  DosResult<word> add(CharacterDevice device);
  // nullptr for a handle that is not open.
  OpenFile* find(word handle);
  bool close(word handle);

 private:
  std::array<std::optional<OpenFile>, handle_table_size> slots_;
};

}  // namespace pc
