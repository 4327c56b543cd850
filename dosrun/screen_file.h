// The screen as a file, at the end of a run (dosrun --screen FILE): by the
// file's extension, any case,
//   .txt  the rows as UTF-8 lines, trailing spaces dropped;
//   .ans  the same with ECMA-48 colours (SGR), each line ending them;
//   .png  the picture a VGA shows: 9 by 16 pixel cells (18 wide in 40-column
//         modes) from a CP437 bitmap font, the 16-colour palette, blinking
//         characters shown, the cursor drawn where it is.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "pc/core/types.h"
#include "pc/host/display.h"

namespace dosrun {

enum class ScreenFormat { text, ansi, png };
std::optional<ScreenFormat> screen_format(const std::string& path);

std::string screen_text(const pc::TextScreen& screen);
std::string screen_ansi(const pc::TextScreen& screen);

// A console font: 16 lines of 8 pixels for each of the 256 CP437 codes.
struct Font {
  std::array<std::array<pc::byte, 16>, 256> glyphs{};
};
// The font of Debian's console-data that holds the PC's own character set.
constexpr const char* default_font_path = "/usr/share/consolefonts/default8x16.psf.gz";
// Reads a PC Screen Font (version 1 or 2, gzip-compressed or not, 8 pixels
// wide, 16 high); a font with a Unicode table gives each code the glyph of
// its CP437 character, any other its glyph in order. The error when it
// cannot.
std::optional<Font> read_font(const std::string& path, std::string& error);

// The picture as RGB pixels, row by row.
struct Picture {
  int width = 0, height = 0;
  std::vector<pc::byte> rgb;
};
Picture screen_picture(const pc::TextScreen& screen, const Font& font, pc::byte cursor_start, pc::byte cursor_end);

// A screen file made ready before a run, so that nothing it needs is
// found missing after the program ran: its path, its form, and for a
// picture the font.
struct ScreenFile {
  std::string path;
  ScreenFormat format = ScreenFormat::text;
  std::optional<Font> font;
};
// Checks that `path` can be written (its folder is there and takes files)
// and, for a .png, reads the font at `font_path`. The error, empty when it
// is ready.
std::string prepare_screen_file(const std::string& path, const std::string& font_path, ScreenFile& file);
// Writes the screen into the file in its form. The error, empty when it
// is written.
std::string write_screen(const ScreenFile& file, const pc::TextScreen& screen, pc::byte cursor_start,
                         pc::byte cursor_end);
// Both at once.
std::string write_screen(const std::string& path, const pc::TextScreen& screen, const std::string& font_path,
                         pc::byte cursor_start, pc::byte cursor_end);

}  // namespace dosrun
