#include "pc/handles.h"

#include <unistd.h>

namespace pc {

HostFile::~HostFile() {
  if (fd_ >= 0) ::close(fd_);
}

HostFile::HostFile(HostFile&& other) noexcept : position(other.position), fd_(other.fd_), access_(other.access_) {
  other.fd_ = -1;
}

HandleTable::HandleTable() {
  slots_[handle::standard_input].emplace(CharacterDevice::console);
  slots_[handle::standard_output].emplace(CharacterDevice::console);
  slots_[handle::standard_error].emplace(CharacterDevice::console);
  slots_[handle::standard_aux].emplace(CharacterDevice::aux);
  slots_[handle::standard_printer].emplace(CharacterDevice::printer);
}

DosResult<word> HandleTable::add(HostFile file) {
  for (word h = 0; h < handle_table_size; ++h) {
    if (!slots_[h]) {
      slots_[h].emplace(std::in_place_type<HostFile>, std::move(file));
      return h;
    }
  }
  return DosError::too_many_open_files;
}

DosResult<word> HandleTable::add(CharacterDevice device) {
  for (word h = 0; h < handle_table_size; ++h) {
    if (!slots_[h]) {
      slots_[h].emplace(device);
      return h;
    }
  }
  return DosError::too_many_open_files;
}

OpenFile* HandleTable::find(word h) {
  if (h >= handle_table_size || !slots_[h]) return nullptr;
  return &*slots_[h];
}

bool HandleTable::close(word h) {
  if (!find(h)) return false;
  slots_[h].reset();
  return true;
}

}  // namespace pc
