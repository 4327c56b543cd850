#include "pc/dos/names.h"

#include <string_view>

namespace pc {

namespace {

constexpr std::string_view forbidden = "\"*+,:;<=>?[]|";
constexpr std::size_t base_length = 8;
constexpr std::size_t extension_length = 3;

bool separator(byte c) { return c == '\\' || c == '/'; }

byte upper(byte c) { return (c >= 'a' && c <= 'z') ? static_cast<byte>(c - 'a' + 'A') : c; }

bool allowed(byte c) { return c > ' ' && c != 0x7F && forbidden.find(static_cast<char>(c)) == std::string_view::npos; }

// One component in its 8.3 form; empty when it cannot be one.
std::string component_form(std::span<const byte> raw, bool cut_long_parts) {
  std::string base, extension;
  bool in_extension = false;
  for (byte c : raw) {
    if (c == '.') {
      if (in_extension) return {};
      in_extension = true;
      continue;
    }
    if (!allowed(c)) return {};
    std::string& part = in_extension ? extension : base;
    std::size_t limit = in_extension ? extension_length : base_length;
    if (part.size() < limit) {
      part.push_back(static_cast<char>(upper(c)));
    } else if (!cut_long_parts) {
      return {};
    }
  }
  if (base.empty()) return {};
  return extension.empty() ? base : base + "." + extension;
}

}  // namespace

DosResult<DosPath> parse_dos_name(std::span<const byte> name, const DosPath& current) {
  if (name.empty()) return DosError::file_not_found;
  if (name.size() >= 2 && name[1] == ':') {
    if (upper(name[0]) != 'C') return DosError::path_not_found;
    name = name.subspan(2);
  }
  bool from_root = !name.empty() && separator(name[0]);
  if (from_root) name = name.subspan(1);

  std::vector<std::span<const byte>> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || separator(name[i])) {
      parts.push_back(name.subspan(start, i - start));
      start = i + 1;
    }
  }

  DosPath path = from_root ? DosPath{} : current;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    DosError fault = i + 1 == parts.size() ? DosError::file_not_found : DosError::path_not_found;
    std::string_view text(reinterpret_cast<const char*>(parts[i].data()), parts[i].size());
    if (text == ".") continue;
    if (text == "..") {
      if (path.components.empty()) return DosError::path_not_found;
      path.components.pop_back();
      continue;
    }
    std::string form = component_form(parts[i], true);
    if (form.empty()) return fault;
    path.components.push_back(std::move(form));
  }
  if (path.components.empty()) return DosError::file_not_found;
  return path;
}

std::string dos_form_of_host_name(const std::string& host_name) {
  if (host_name == "." || host_name == "..") return {};
  std::span<const byte> raw(reinterpret_cast<const byte*>(host_name.data()), host_name.size());
  return component_form(raw, false);
}

}  // namespace pc
