#include "pc/dos/names.h"

#include <string_view>
#include <vector>

namespace pc {

namespace {

bool separator(byte c) { return c == '\\' || c == '/'; }

}  // namespace

std::string full_dos_name(const DosPath& path) {
  std::string name = {drive_letter(path.drive), ':', '\\'};
  for (std::size_t i = 0; i < path.components.size(); ++i) name += (i ? "\\" : "") + path.components[i];
  return name;
}

namespace {

enum class Leaf { file, folder };

DosResult<DosPath> parse(std::span<const byte> name, const CurrentFolders& currents, Leaf leaf) {
  if (name.empty()) return leaf == Leaf::file ? DosError::file_not_found : DosError::path_not_found;
  byte drive = currents.drive;
  bool drive_named = false;
  if (std::optional<byte> named = named_drive(name)) {
    drive = *named;
    drive_named = true;
    name = name.subspan(2);
  }
  if (drive >= drive_count || !currents.of[drive]) return DosError::path_not_found;
  const DosPath& current = *currents.of[drive];
  bool from_root = !name.empty() && separator(name[0]);
  if (from_root) name = name.subspan(1);
  DosPath root;
  root.drive = drive;
  if (from_root && name.empty() && leaf == Leaf::folder) return root;
  // "A:" alone names the drive's current folder.
  if (drive_named && name.empty() && leaf == Leaf::folder) return current;

  std::vector<std::span<const byte>> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || separator(name[i])) {
      parts.push_back(name.subspan(start, i - start));
      start = i + 1;
    }
  }

  DosPath path = from_root ? root : current;
  path.drive = drive;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    DosError fault =
        i + 1 == parts.size() && leaf == Leaf::file ? DosError::file_not_found : DosError::path_not_found;
    std::string_view text(reinterpret_cast<const char*>(parts[i].data()), parts[i].size());
    if (text == ".") continue;
    if (text == "..") {
      if (path.components.empty()) return DosError::path_not_found;
      path.components.pop_back();
      continue;
    }
    std::string form = short_name_form(parts[i], true);
    if (form.empty()) return fault;
    path.components.push_back(std::move(form));
  }
  // The root is a folder, never a file's name.
  if (path.components.empty() && leaf == Leaf::file) return DosError::file_not_found;
  return path;
}

}  // namespace

CurrentFolders only_drive(const DosPath& current) {
  CurrentFolders folders;
  folders.drive = current.drive;
  if (current.drive < drive_count) folders.of[current.drive] = &current;
  return folders;
}

std::optional<byte> named_drive(std::span<const byte> name) {
  if (name.size() < 2 || name[1] != ':') return std::nullopt;
  return static_cast<byte>(name_upper(name[0]) - 'A');
}

DosResult<DosPath> parse_dos_name(std::span<const byte> name, const CurrentFolders& current) {
  return parse(name, current, Leaf::file);
}

DosResult<DosPath> parse_dos_folder(std::span<const byte> name, const CurrentFolders& current) {
  return parse(name, current, Leaf::folder);
}

std::string blank_padded_form(std::string_view name) {
  std::string out(11, ' ');
  // A subfolder's entries for itself and its parent.
  if (name == "." || name == "..") return out.replace(0, name.size(), name);
  std::size_t dot = name.find('.');
  std::string_view parts[2] = {name.substr(0, dot), dot == std::string_view::npos ? "" : name.substr(dot + 1)};
  std::size_t widths[2] = {8, 3}, starts[2] = {0, 8};
  for (int p = 0; p < 2; ++p) {
    for (std::size_t i = 0; i < parts[p].size() && i < widths[p]; ++i) {
      if (parts[p][i] == '*') {
        for (std::size_t j = i; j < widths[p]; ++j) out[starts[p] + j] = '?';
        break;
      }
      out[starts[p] + i] = static_cast<char>(name_upper(static_cast<byte>(parts[p][i])));
    }
  }
  return out;
}

}  // namespace pc
