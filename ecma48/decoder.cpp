#include "ecma48/decoder.h"

#include <cstdio>

#include "ecma48/functions.h"

namespace ecma48 {

namespace {

// text += " " + more, written as two appends: GCC 12 at -O3 warns falsely
// (-Wrestrict) on the concatenated temporary.
void append_spaced(std::string& text, const std::string& more) {
  text += ' ';
  text += more;
}

constexpr byte ESC = 0x1B;
constexpr byte CSI = 0x9B;
constexpr byte ST = 0x9C;

bool is_text(byte b) { return (b >= 0x20 && b < 0x7F) || b >= 0xA0; }
bool is_parameter(byte b) { return b >= 0x30 && b <= 0x3F; }
bool is_intermediate(byte b) { return b >= 0x20 && b <= 0x2F; }
bool is_final(byte b) { return b >= 0x40 && b <= 0x7E; }
bool opens_control_string(byte b) { return b == 0x90 || b == 0x98 || b == 0x9D || b == 0x9E || b == 0x9F; }

// The bytes after ESC or CSI as the standard writes them: characters in
// quotes, the intermediate 20h as a space.
std::string quoted(std::span<const byte> b) {
  std::string s = "\"";
  for (byte c : b) {
    if (c >= 0x20 && c < 0x7F) {
      s += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "<%02X>", c);
      s += buf;
    }
  }
  return s + "\"";
}

std::string control_written(byte b) {
  if (auto f = control_character(b)) return f->acronym;
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02Xh", b);
  return buf;
}

// Parameters of a control sequence: decimal numbers between ";", each
// nullopt when left out. A parameter string with bytes 3Ah or 3Ch-3Fh is
// private and is not read as numbers.
bool parse_parameters(std::span<const byte> text, std::vector<std::optional<unsigned>>& out) {
  if (text.empty()) return true;
  std::optional<unsigned> current;
  for (byte c : text) {
    if (c == ';') {
      out.push_back(current);
      current.reset();
    } else if (c >= '0' && c <= '9') {
      unsigned v = current.value_or(0);
      current = v > 99'999'999 ? v : v * 10 + (c - '0');
    } else {
      out.clear();
      return false;
    }
  }
  out.push_back(current);
  return true;
}

class Decoder {
 public:
  explicit Decoder(std::span<const byte> s) : s_(s) {}

  std::vector<Item> run() {
    while (at_ < s_.size()) {
      byte b = s_[at_];
      if (is_text(b)) {
        text();
      } else if (b == CSI) {
        control_sequence_from(at_, 1, "CSI");
      } else if (b == ESC) {
        escape();
      } else if (opens_control_string(b)) {
        control_string(1);
      } else {
        control_run();
      }
    }
    return std::move(items_);
  }

 private:
  Item& add(std::size_t from, std::size_t to, ItemKind kind) {
    Item item;
    item.offset = from;
    item.bytes.assign(s_.begin() + static_cast<std::ptrdiff_t>(from), s_.begin() + static_cast<std::ptrdiff_t>(to));
    item.kind = kind;
    items_.push_back(std::move(item));
    at_ = to;
    return items_.back();
  }

  void text() {
    std::size_t end = at_;
    while (end < s_.size() && is_text(s_[end])) ++end;
    Item& item = add(at_, end, ItemKind::text);
    item.written = quoted(item.bytes);
    item.meaning = "text";
  }

  void control_run() {
    byte b = s_[at_];
    std::size_t end = at_;
    while (end < s_.size() && s_[end] == b) ++end;
    std::size_t n = end - at_;
    Item& item = add(at_, end, ItemKind::control);
    item.repeat = n;
    item.written = control_written(b) + (n > 1 ? " x " + std::to_string(n) : "");
    if (auto f = control_character(b)) {
      item.name = f->acronym;
      item.meaning = f->title;
      if (b == 0x91 || b == 0x92) item.is_private = true;
    } else {
      item.meaning = "a C1 code the standard leaves unassigned";
    }
  }

  // ESC Fe is a C1 control in its 7-bit form; ESC [ is CSI.
  void escape() {
    std::size_t from = at_;
    std::size_t i = from + 1;
    while (i < s_.size() && is_intermediate(s_[i])) ++i;
    if (i >= s_.size()) {
      Item& item = add(from, s_.size(), ItemKind::truncated);
      item.written = "ESC";
      if (s_.size() > from + 1) append_spaced(item.written, quoted(std::span(s_).subspan(from + 1)));
      item.meaning = "escape sequence cut off by the end of the stream";
      return;
    }
    byte f = s_[i];
    bool has_intermediates = i > from + 1;
    if (f < 0x30 || f > 0x7E) {
      Item& item = add(from, i, ItemKind::malformed);
      item.written = "ESC";
      if (has_intermediates) append_spaced(item.written, quoted(std::span(s_).subspan(from + 1, i - from - 1)));
      item.meaning = "escape sequence broken by the byte " + control_written(f);
      return;
    }
    if (!has_intermediates && f == '[') {
      control_sequence_from(from, 2, "CSI");
      return;
    }
    if (!has_intermediates && f >= 0x40 && f <= 0x5F && opens_control_string(static_cast<byte>(f + 0x40))) {
      control_string(2);
      return;
    }
    Item& item = add(from, i + 1, ItemKind::escape_sequence);
    item.written = "ESC " + quoted(std::span(item.bytes).subspan(1));
    if (has_intermediates) {
      item.meaning = "escape sequence with intermediate bytes (code extension, ISO/IEC 2022)";
    } else if (f < 0x40) {
      item.is_private = true;
      item.meaning = "private escape sequence";
    } else if (f < 0x60) {
      auto c = control_character(static_cast<byte>(f + 0x40));
      if (c) {
        item.name = c->acronym;
        item.meaning = std::string(c->title) + ", in its 7-bit form";
      } else {
        item.meaning = "a C1 code the standard leaves unassigned, in its 7-bit form";
      }
    } else if (auto g = independent_function(f)) {
      item.name = g->acronym;
      item.meaning = g->title;
    } else {
      item.meaning = "independent control function the standard leaves unassigned";
    }
  }

  // CSI, its parameter bytes, its intermediate bytes and its final byte.
  void control_sequence_from(std::size_t from, std::size_t introducer, const char* csi) {
    std::size_t i = from + introducer;
    std::size_t parameters_from = i;
    while (i < s_.size() && is_parameter(s_[i])) ++i;
    std::size_t intermediates_from = i;
    while (i < s_.size() && is_intermediate(s_[i])) ++i;
    auto body = [&](std::size_t to) { return std::span(s_).subspan(from + introducer, to - from - introducer); };
    std::string written_prefix = std::string(csi) + (introducer == 2 ? " (ESC [)" : "");
    if (i >= s_.size()) {
      Item& item = add(from, s_.size(), ItemKind::truncated);
      item.written = written_prefix;
      if (s_.size() > from + introducer) append_spaced(item.written, quoted(body(s_.size())));
      item.meaning = "control sequence cut off by the end of the stream";
      return;
    }
    if (!is_final(s_[i])) {
      byte bad = s_[i];
      Item& item = add(from, i, ItemKind::malformed);
      item.written = written_prefix;
      if (i > from + introducer) append_spaced(item.written, quoted(body(i)));
      item.meaning = "control sequence broken by the byte " + control_written(bad);
      return;
    }
    byte final = s_[i];
    std::span<const byte> params = std::span(s_).subspan(parameters_from, intermediates_from - parameters_from);
    std::span<const byte> intermediates = std::span(s_).subspan(intermediates_from, i - intermediates_from);
    Item& item = add(from, i + 1, ItemKind::control_sequence);
    item.written = written_prefix + " " + quoted(body(i + 1));
    bool numeric = parse_parameters(params, item.parameters);
    bool space = intermediates.size() == 1 && intermediates[0] == 0x20;
    std::optional<FunctionName> f;
    if (intermediates.empty() || space) f = control_sequence(final, space);
    if (final >= 0x70 || !numeric) {
      item.is_private = true;
      char buf[32];
      std::snprintf(buf, sizeof buf, "private: final byte %02Xh", final);
      std::string parameters = numeric ? explain("", item.parameters) : "private parameters " + quoted(params);
      item.meaning = buf + (parameters.empty() ? "" : ", " + parameters) + "; effect defined by the receiver";
      return;
    }
    if (!f) {
      item.meaning = "control sequence the standard leaves unassigned";
      return;
    }
    item.name = f->acronym;
    std::string detail = explain(item.name, item.parameters);
    item.meaning = std::string(f->title) + (detail.empty() ? "" : ": " + detail);
  }

  // DCS, SOS, OSC, PM or APC, up to and with ST (9Ch or ESC \).
  void control_string(std::size_t introducer) {
    std::size_t from = at_;
    byte opener = introducer == 1 ? s_[from] : static_cast<byte>(s_[from + 1] + 0x40);
    std::size_t i = from + introducer;
    std::size_t end = 0;
    while (i < s_.size()) {
      if (s_[i] == ST) {
        end = i + 1;
        break;
      }
      if (s_[i] == ESC && i + 1 < s_.size() && s_[i + 1] == '\\') {
        end = i + 2;
        break;
      }
      ++i;
    }
    auto opener_name = control_character(opener);
    std::string name = opener_name ? opener_name->acronym : "?";
    if (!end) {
      Item& item = add(from, s_.size(), ItemKind::truncated);
      item.name = name;
      item.written = name + " ...";
      item.meaning = "control string cut off by the end of the stream";
      return;
    }
    Item& item = add(from, end, ItemKind::control_string);
    item.name = name;
    std::size_t text_end = s_[end - 1] == ST ? end - 1 : end - 2;
    item.written = name + " " + quoted(std::span(s_).subspan(from + introducer, text_end - from - introducer)) + " ST";
    item.meaning = std::string(opener_name ? opener_name->title : "control string") + ", ended by ST";
  }

  std::span<const byte> s_;
  std::size_t at_ = 0;
  std::vector<Item> items_;
};

}  // namespace

std::vector<Item> decode(std::span<const byte> stream) { return Decoder(stream).run(); }

const char* kind_name(ItemKind k) {
  switch (k) {
    case ItemKind::text: return "text";
    case ItemKind::control: return "control";
    case ItemKind::control_sequence: return "control_sequence";
    case ItemKind::escape_sequence: return "escape_sequence";
    case ItemKind::control_string: return "control_string";
    case ItemKind::truncated: return "truncated";
    case ItemKind::malformed: return "malformed";
  }
  return "?";
}

}  // namespace ecma48
