// Code page 437, the PC's character set: what each of the 256 character
// codes shows, as Unicode, so that a screen can be written as UTF-8.
#pragma once

#include <optional>
#include <string>

#include "pc/core/types.h"

namespace pc {

// The character the glyph of code c shows. Codes 01h-1Fh and 7Fh are the
// PC's pictures (a smiling face, card suits, arrows, a house), not control
// characters; 00h shows nothing and is given as a space.
char32_t cp437_to_unicode(byte c);

// The code whose glyph shows a character, read back from that table: for
// a character typed on the host. ASCII's printable characters are their
// own; nullopt for one code page 437 lacks (and for the space of 00h).
std::optional<byte> unicode_to_cp437(char32_t character);

// Appends the UTF-8 form of a code point.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace pc
