// The DOS drive and folder services over the drives.
#include <algorithm>

#include "pc/dos/device_names.h"
#include "pc/dos/names.h"
#include "pc/dos/services.h"

namespace pc {

namespace {

constexpr byte current_drive_number = 0;  // where 1 is A:
constexpr std::size_t current_directory_size = 64;

// The folder's name as the current directory holds it: "\" and its components.
std::size_t directory_length(const DosPath& folder) {
  std::size_t n = 1;
  for (const std::string& c : folder.components) n += c.size() + 1;
  return folder.components.empty() ? 1 : n - 1;
}

// MS-DOS keeps a current directory of at most 64 characters, the leading
// "\" counted; a folder it could not keep as one is not made or entered.
bool too_long(const DosPath& folder) { return directory_length(folder) > current_directory_size; }

DosResult<DosPath> folder_name(Dos& m, segment seg, near_ptr name) {
  std::optional<std::vector<byte>> text = m.memory().read_asciz(seg, name, max_dos_name);
  if (!text) return DosError::path_not_found;
  return parse_dos_folder(*text, current_folders(m));
}

}  // namespace

CurrentFolders current_folders(Dos& m) {
  CurrentFolders folders;
  folders.drive = m.current_drive;
  for (byte i = 0; i < drive_count; ++i)
    if (Drive* d = m.drive(i)) folders.of[i] = &d->current();
  return folders;
}

Drive& drive_of(Dos& m, const DosPath& path) {
  Drive* d = m.drive(path.drive);
  if (d && !d->ready()) dos_not_ready(m, path.drive);
  return d ? *d : m.drive_c();
}

DosError dos_not_ready(Dos& m, byte drive) {
  CriticalError error{critical::directory_area | critical::fail_allowed | critical::retry_allowed,
                      critical::drive_not_ready,
                      {dos_data_segment, dos_data::disk_header},
                      std::string("Not ready reading drive ") + drive_letter(drive),
                      0,
                      drive};
  if (!m.asks_critical_errors_at_once) {
    if (!m.critical_error) m.critical_error = error;
    return DosError::drive_not_ready;
  }
  // A drive with no disk stays so: Retry asks again.
  constexpr byte retry = 1, abort = 2;
  m.critical_answering = error;
  byte answer;
  while ((answer = dos_ask_critical_error(m)) == retry) {
  }
  m.critical_answering.reset();
  if (answer == abort) m.critical_abort = true;
  return DosError::fail_on_critical_error;
}

std::optional<byte> drive_numbered(Dos& m, byte number) {
  byte index = number == current_drive_number ? m.current_drive : static_cast<byte>(number - 1);
  if (!m.drive(index)) return std::nullopt;
  return index;
}

Drive* dos_ready_drive(Dos& m, byte number) {
  std::optional<byte> index = drive_numbered(m, number);
  if (!index) return nullptr;
  Drive* d = m.drive(*index);
  if (!d->ready()) {
    dos_not_ready(m, *index);
    return nullptr;
  }
  return d;
}

byte dos_last_drive(Dos& m) {
  constexpr byte default_last_drive = 5;  // A: to E:
  byte last = default_last_drive;
  for (byte i = 0; i < drive_count; ++i)
    if (m.drive(i)) last = std::max<byte>(last, static_cast<byte>(i + 1));
  return last;
}

byte dos_select_drive(Dos& m, byte drive) {
  if (m.drive(drive)) m.current_drive = drive;
  return dos_last_drive(m);
}

byte dos_current_drive(Dos& m) { return m.current_drive; }

std::optional<DiskSpace> dos_disk_space(Dos& m, byte drive) {
  Drive* d = dos_ready_drive(m, drive);
  if (!d) return std::nullopt;
  Drive::Geometry g = d->geometry();
  return DiskSpace{g.sectors_per_cluster, g.free_clusters, g.bytes_per_sector, g.total_clusters};
}

void dos_disk_reset(Dos&) {}

std::optional<AllocationInfo> dos_allocation_info(Dos& m, byte drive) {
  std::optional<DiskSpace> space = dos_disk_space(m, drive);
  if (!space) return std::nullopt;
  constexpr word media = 0x16;
  FarPointer block = *dos_drive_parameters(m, drive);
  return AllocationInfo{static_cast<byte>(space->sectors_per_cluster), space->bytes_per_sector, space->total_clusters,
                        {block.seg, static_cast<word>(block.offset + media)}};
}

DosResult<word> dos_removable(Dos& m, byte drive) {
  constexpr word removable = 0, fixed = 1;
  std::optional<byte> index = drive_numbered(m, drive);
  if (!index) return DosError::invalid_drive;
  return *index <= drive_index::b ? removable : fixed;  // A: and B: are the floppy drives
}

DosResult<word> dos_remote(Dos& m, byte drive) {
  constexpr word local = 0;
  if (!drive_numbered(m, drive)) return DosError::invalid_drive;
  return local;
}

DosResult<word> dos_make_directory(Dos& m, segment seg, near_ptr name) {
  DosResult<DosPath> path = folder_name(m, seg, name);
  if (path.failed()) return path.error();
  // The root is there already, as any folder that exists is.
  if (path.value().components.empty()) return DosError::access_denied;
  // A device's name is no folder's: MS-DOS refuses to make one.
  if (device_named(path.value())) return DosError::access_denied;
  if (too_long(path.value())) return DosError::path_not_found;
  return drive_of(m, path.value()).make_directory(path.value());
}

DosResult<word> dos_remove_directory(Dos& m, segment seg, near_ptr name) {
  DosResult<DosPath> path = folder_name(m, seg, name);
  if (path.failed()) return path.error();
  if (device_named(path.value())) return DosError::access_denied;
  return drive_of(m, path.value()).remove_directory(path.value());
}

DosResult<word> dos_change_directory(Dos& m, segment seg, near_ptr name) {
  DosResult<DosPath> path = folder_name(m, seg, name);
  if (path.failed()) return path.error();
  if (too_long(path.value())) return DosError::path_not_found;
  return drive_of(m, path.value()).change_directory(path.value());
}

DosResult<word> dos_current_directory(Dos& m, byte drive, segment seg, near_ptr buffer) {
  std::optional<byte> index = drive_numbered(m, drive);
  if (!index) return DosError::invalid_drive;
  std::string text;
  for (const std::string& c : m.drive(*index)->current().components) text += (text.empty() ? "" : "\\") + c;
  text.resize(std::min(text.size(), current_directory_size - 1));
  std::vector<byte> out(text.begin(), text.end());
  out.push_back(0);
  m.memory().write_bytes(seg, buffer, out);
  return 0x0100;  // AX as MS-DOS leaves it
}

}  // namespace pc
