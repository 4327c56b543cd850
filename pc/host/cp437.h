// Code page 437, the PC's character set: what each of the 256 character
// codes shows, as Unicode, so that a screen can be written as UTF-8.
#pragma once

#include <string>

#include "pc/core/types.h"

namespace pc {

// The character the glyph of code c shows. Codes 01h-1Fh and 7Fh are the
// PC's pictures (a smiling face, card suits, arrows, a house), not control
// characters; 00h shows nothing and is given as a space.
char32_t cp437_to_unicode(byte c);

// Appends the UTF-8 form of a code point.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace pc
