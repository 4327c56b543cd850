#include "ecma48/listing.h"

#include <cstdio>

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

std::string json_string(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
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
    out += "{\"offset\":" + std::to_string(item.offset) + ",\"length\":" + std::to_string(item.bytes.size()) +
           ",\"bytes\":" + json_string(hex(item.bytes, item.bytes.size())) + ",\"kind\":\"" + kind_name(item.kind) +
           "\",\"written\":" + json_string(item.written) + ",\"name\":" + json_string(item.name) +
           ",\"meaning\":" + json_string(item.meaning) + ",\"private\":" + (item.is_private ? "true" : "false");
    if (item.kind == ItemKind::control) out += ",\"repeat\":" + std::to_string(item.repeat);
    if (item.kind == ItemKind::control_sequence) {
      out += ",\"parameters\":[";
      // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict)
      // on a concatenated temporary here.
      for (std::size_t i = 0; i < item.parameters.size(); ++i) {
        if (i) out += ',';
        out += item.parameters[i] ? std::to_string(*item.parameters[i]) : std::string("null");
      }
      out += "]";
    }
    out += "}\n";
  }
  return out;
}

}  // namespace ecma48
