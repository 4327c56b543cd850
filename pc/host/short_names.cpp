#include "pc/host/short_names.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "pc/host/cp437.h"

namespace pc {

namespace {

constexpr std::string_view forbidden = "\"*+,:;<=>?[]|";
constexpr std::size_t base_length = 8;
constexpr std::size_t extension_length = 3;

bool allowed(byte c) { return c > ' ' && c != 0x7F && forbidden.find(static_cast<char>(c)) == std::string_view::npos; }

}  // namespace

std::string short_name_form(std::span<const byte> raw, bool cut_long_parts) {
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
      part.push_back(static_cast<char>(name_upper(c)));
    } else if (!cut_long_parts) {
      return {};
    }
  }
  if (base.empty()) return {};
  return extension.empty() ? base : base + "." + extension;
}

std::string dos_form_of_host_name(const std::string& host_name) {
  if (host_name == "." || host_name == "..") return {};
  // A backslash is a DOS path's separator, never a name's.
  if (host_name.find('\\') != std::string::npos) return {};
  std::span<const byte> raw(reinterpret_cast<const byte*>(host_name.data()), host_name.size());
  return short_name_form(raw, false);
}

namespace {

// The UTF-8 character that begins at text[i] (a byte of 80h or more): its
// code point and length; nullopt when the bytes there are no such character.
struct Utf8Character {
  char32_t point;
  std::size_t length;
};
std::optional<Utf8Character> utf8_at(std::string_view text, std::size_t i) {
  const byte lead = static_cast<byte>(text[i]);
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (length == 1 || i + length > text.size()) return std::nullopt;
  char32_t point = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    byte next = static_cast<byte>(text[i + k]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    point = point << 6 | (next & 0x3F);
  }
  return Utf8Character{point, length};
}

// A host name's characters as a short name takes them: blanks and dots
// dropped, UTF-8 characters as their code page 437 codes, anything DOS
// refuses in a name (or a code it lacks) as "_", letters in upper case.
std::string short_characters(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    byte c = static_cast<byte>(text[i]);
    if (c < 0x80) {
      ++i;
      if (c == ' ' || c == '.') continue;
      out.push_back(allowed(c) && c != '\\' ? static_cast<char>(name_upper(c)) : '_');
      continue;
    }
    std::optional<Utf8Character> u = utf8_at(text, i);
    std::optional<byte> code = u ? unicode_to_cp437(u->point) : std::nullopt;
    out.push_back(code && *code >= 0x80 ? static_cast<char>(*code) : '_');
    i += u ? u->length : 1;
  }
  return out;
}

// A host name in UTF-8 as code page 437's bytes, when every character of
// it has a code there; nullopt when one has none or the UTF-8 is broken.
std::optional<std::string> in_code_page_437(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    byte c = static_cast<byte>(text[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    std::optional<Utf8Character> u = utf8_at(text, i);
    std::optional<byte> code = u ? unicode_to_cp437(u->point) : std::nullopt;
    if (!code || *code < 0x80) return std::nullopt;
    out.push_back(static_cast<char>(*code));
    i += u->length;
  }
  return out;
}

// A host name's own 8.3 form: its bytes when ASCII, its code page 437
// codes when it is UTF-8 they all have.
std::string own_form(const std::string& host) {
  bool ascii = std::all_of(host.begin(), host.end(), [](char c) { return static_cast<byte>(c) < 0x80; });
  if (ascii) return dos_form_of_host_name(host);
  std::optional<std::string> mapped = in_code_page_437(host);
  return mapped ? dos_form_of_host_name(*mapped) : std::string();
}

}  // namespace

std::map<std::string, std::string> short_names_of(std::vector<std::string> host_names) {
  std::sort(host_names.begin(), host_names.end());
  std::map<std::string, std::string> names;
  std::vector<const std::string*> long_ones;
  for (const std::string& host : host_names) {
    if (host == "." || host == "..") continue;
    std::string form = own_form(host);
    if (form.empty() || !names.emplace(form, host).second) long_ones.push_back(&host);
  }
  // The next N to try for each stem and extension, so that many names of
  // one beginning take a pass each, not one per name before them.
  std::map<std::string, unsigned> next_number;
  for (const std::string* host : long_ones) {
    std::string_view name = *host;
    name.remove_prefix(std::min(name.find_first_not_of('.'), name.size()));
    std::size_t dot = name.rfind('.');
    std::string base = short_characters(name.substr(0, dot));
    std::string extension = dot == std::string_view::npos ? std::string() : short_characters(name.substr(dot + 1));
    extension.resize(std::min<std::size_t>(extension.size(), extension_length));
    if (base.empty()) base = "_";
    const std::string key = base.substr(0, 6) + "." + extension;
    for (unsigned& n = next_number.emplace(key, 1).first->second;; ++n) {
      const std::string tail = "~" + std::to_string(n);
      if (tail.size() >= base_length) break;  // every number taken: no name for it
      std::string candidate = base.substr(0, base_length - tail.size()) + tail;
      if (!extension.empty()) candidate += "." + extension;
      if (names.emplace(candidate, *host).second) {
        ++n;
        break;
      }
    }
  }
  return names;
}

}  // namespace pc
