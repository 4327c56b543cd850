// The decoded items as a listing: a plain table for people, JSON lines for
// programs.
#pragma once

#include <string>
#include <vector>

#include "ecma48/decoder.h"

namespace ecma48 {

// One line per item: offset, bytes in hex (a long run shortened), the
// written form, and the name with its meaning; a heading line first.
std::string plain_listing(const std::vector<Item>& items);

// One JSON object per line per item.
std::string json_listing(const std::vector<Item>& items);

}  // namespace ecma48
