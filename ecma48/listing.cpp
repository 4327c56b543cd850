#include "ecma48/listing.h"

#include <cstdio>

#include <nlohmann/json.hpp>

namespace ecma48 {

namespace {

constexpr std::size_t bytes_shown = 8;

std::string hex(const std::vector<byte>& b, std::size_t limit) {
  std::string s;
  for (std::size_t i = 0; i < b.size() && i < limit; ++i) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%s%02X", i ? " " : "", b[i]);
    s += buf;
  }
  if (b.size() > limit) s += " ...";
  return s;
}

std::string pad(std::string s, std::size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

// A listing's text as a JSON string: each byte the character of that code
// point (bytes 80h-FFh as U+0080-U+00FF), so that any bytes make valid JSON.
nlohmann::ordered_json json_text(const std::string& s) {
  std::string utf8;
  for (unsigned char c : s) {
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else {
      utf8 += static_cast<char>(0xC0 | c >> 6);
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return utf8;
}

}  // namespace

std::string plain_listing(const std::vector<Item>& items) {
  std::string out = pad("offset", 8) + pad("bytes", 28) + pad("written as", 22) + "function\n";
  for (const Item& item : items) {
    char offset[24];
    std::snprintf(offset, sizeof offset, "%6zu  ", item.offset);
    std::string function = item.name.empty() ? item.meaning : pad(item.name, 5) + " " + item.meaning;
    if (item.is_private && item.name.empty() && item.meaning.find("private") == std::string::npos)
      function = "private: " + function;
    out += offset + pad(hex(item.bytes, bytes_shown), 28) + pad(item.written, 22) + function + "\n";
  }
  return out;
}

std::string json_listing(const std::vector<Item>& items) {
  std::string out;
  for (const Item& item : items) {
    nlohmann::ordered_json line;
    line["offset"] = item.offset;
    line["length"] = item.bytes.size();
    line["bytes"] = json_text(hex(item.bytes, item.bytes.size()));
    line["kind"] = kind_name(item.kind);
    line["written"] = json_text(item.written);
    line["name"] = json_text(item.name);
    line["meaning"] = json_text(item.meaning);
    line["private"] = item.is_private;
    if (item.kind == ItemKind::control) line["repeat"] = item.repeat;
    if (item.kind == ItemKind::control_sequence) {
      nlohmann::ordered_json parameters = nlohmann::ordered_json::array();
      for (const std::optional<unsigned>& p : item.parameters) parameters.push_back(p ? nlohmann::ordered_json(*p) : nullptr);
      line["parameters"] = parameters;
    }
    // Non-ASCII as \u escapes, so a line is plain ASCII whatever it holds.
    out += line.dump(-1, ' ', true) + "\n";
  }
  return out;
}

}  // namespace ecma48
