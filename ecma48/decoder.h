// An ECMA-48 (ISO/IEC 6429) decoder: a byte stream as a list of items, each
// a run of text, a control function with its parameters, or what breaks
// the syntax. Both CSI forms are read: the byte 9Bh and ESC [.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ecma48 {

using byte = std::uint8_t;

enum class ItemKind {
  text,              // printable characters
  control,           // a C0 or C1 control character, or a run of one of them
  control_sequence,  // CSI parameters, intermediates, final byte
  escape_sequence,   // ESC and what follows it, CSI excepted
  control_string,    // DCS, OSC, PM, APC or SOS, up to its ST
  truncated,         // a control function cut off by the end of the stream
  malformed,         // bytes that break the syntax of a control function
};

struct Item {
  std::size_t offset = 0;
  std::vector<byte> bytes;
  std::size_t repeat = 1;       // a run of one control character: how many
  ItemKind kind = ItemKind::text;
  std::string written;          // as the standard writes it: ESC "<", CSI "2 I", NUL x 256
  std::string name;             // the acronym, such as SSU; empty when it has none
  std::string meaning;          // what it does, with its parameters explained
  bool is_private = false;      // a private function: its effect is the receiver's
  std::vector<std::optional<unsigned>> parameters;  // of a control sequence; nullopt where left out
};

std::vector<Item> decode(std::span<const byte> stream);

const char* kind_name(ItemKind k);

}  // namespace ecma48
