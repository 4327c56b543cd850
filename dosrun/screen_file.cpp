#include "dosrun/screen_file.h"

#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "pc/host/cp437.h"

namespace dosrun {

namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool ends_with(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// A cell shows nothing at the end of a line: a blank glyph on black.
bool blank_on_black(const pc::TextScreen& s, pc::word cell) {
  pc::byte c = pc::low_byte(cell);
  pc::CellLook look = pc::look_of(pc::high_byte(cell), s.blink, s.monochrome);
  return (c == ' ' || c == 0x00 || c == 0xFF) && look.background == 0 && !look.underline;
}

int used_columns(const pc::TextScreen& s, int row, bool keep_colours) {
  int end = s.columns;
  while (end > 0) {
    pc::word cell = s.cell(row, end - 1);
    pc::byte c = pc::low_byte(cell);
    bool blank = keep_colours ? blank_on_black(s, cell) : (c == ' ' || c == 0x00 || c == 0xFF);
    if (!blank) break;
    --end;
  }
  return end;
}

}  // namespace

std::optional<ScreenFormat> screen_format(const std::string& path) {
  std::string p = lower(path);
  if (ends_with(p, ".txt")) return ScreenFormat::text;
  if (ends_with(p, ".ans")) return ScreenFormat::ansi;
  if (ends_with(p, ".png")) return ScreenFormat::png;
  return std::nullopt;
}

std::string screen_text(const pc::TextScreen& s) {
  std::string out;
  for (int row = 0; row < s.rows; ++row) {
    int end = used_columns(s, row, false);
    for (int column = 0; column < end; ++column) pc::append_utf8(out, pc::cp437_to_unicode(pc::low_byte(s.cell(row, column))));
    out += '\n';
  }
  return out;
}

std::string screen_ansi(const pc::TextScreen& s) {
  std::string out;
  for (int row = 0; row < s.rows; ++row) {
    int end = used_columns(s, row, true);
    std::optional<pc::CellLook> current;
    for (int column = 0; column < end; ++column) {
      pc::word cell = s.cell(row, column);
      pc::CellLook look = pc::look_of(pc::high_byte(cell), s.blink, s.monochrome);
      if (look != current) {
        out += pc::sgr_of(look, false);
        current = look;
      }
      pc::append_utf8(out, pc::cp437_to_unicode(pc::low_byte(cell)));
    }
    if (current) out += "\x1b[0m";
    out += '\n';
  }
  return out;
}

std::optional<Font> read_font(const std::string& path, std::string& error) {
  gzFile in = gzopen(path.c_str(), "rb");
  if (!in) {
    error = path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  std::vector<pc::byte> data;
  pc::byte chunk[8192];
  for (int n; (n = gzread(in, chunk, sizeof chunk)) > 0;) data.insert(data.end(), chunk, chunk + n);
  gzclose(in);

  auto word_at = [&](std::size_t i) { return static_cast<unsigned>(data[i] | data[i + 1] << 8); };
  auto dword_at = [&](std::size_t i) { return word_at(i) | word_at(i + 2) << 16; };
  std::size_t glyphs = 0, height = 0, width = 8, header = 0, bytes_per_glyph = 0;
  bool unicode_table = false, psf2 = false;
  if (data.size() >= 4 && data[0] == 0x36 && data[1] == 0x04) {
    glyphs = (data[2] & 0x01) ? 512 : 256;
    unicode_table = (data[2] & 0x02) != 0;
    height = bytes_per_glyph = data[3];
    header = 4;
  } else if (data.size() >= 32 && dword_at(0) == 0x864AB572u) {
    psf2 = true;
    header = dword_at(8);
    unicode_table = (dword_at(12) & 0x01) != 0;
    glyphs = dword_at(16);
    bytes_per_glyph = dword_at(20);
    height = dword_at(24);
    width = dword_at(28);
  } else {
    error = path + ": not a PC Screen Font";
    return std::nullopt;
  }
  if (width != 8 || height != 16 || bytes_per_glyph != 16 || glyphs < 256 || header + glyphs * 16 > data.size()) {
    error = path + ": not a font of 8 by 16 pixels with 256 glyphs or more";
    return std::nullopt;
  }

  // The code points each glyph shows, from the Unicode table.
  std::vector<int> glyph_of(0x10000, -1);
  if (unicode_table) {
    std::size_t at = header + glyphs * bytes_per_glyph;
    for (std::size_t g = 0; g < glyphs && at < data.size(); ++g) {
      while (at < data.size()) {
        char32_t cp = 0;
        if (!psf2) {
          if (at + 1 >= data.size()) break;
          cp = word_at(at);
          at += 2;
          if (cp == 0xFFFF) break;
          if (cp == 0xFFFE) continue;
        } else {
          pc::byte b = data[at++];
          if (b == 0xFF) break;
          if (b == 0xFE) continue;
          int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
          cp = more ? b & (0x3F >> more) : b;
          for (; more > 0 && at < data.size(); --more) cp = cp << 6 | (data[at++] & 0x3F);
        }
        if (cp < glyph_of.size() && glyph_of[cp] < 0) glyph_of[cp] = static_cast<int>(g);
      }
    }
  }
  Font font;
  for (int c = 0; c < 256; ++c) {
    int g = c;
    if (unicode_table) {
      int found = glyph_of[pc::cp437_to_unicode(static_cast<pc::byte>(c))];
      if (found >= 0) g = found;
    }
    std::memcpy(font.glyphs[static_cast<std::size_t>(c)].data(), &data[header + static_cast<std::size_t>(g) * 16], 16);
  }
  return font;
}

Picture screen_picture(const pc::TextScreen& s, const Font& font, pc::byte cursor_start, pc::byte cursor_end) {
  constexpr int glyph_height = 16;
  const int cell_width = s.columns <= 40 ? 18 : 9;
  Picture p;
  p.width = s.columns * cell_width;
  p.height = s.rows * glyph_height;
  p.rgb.assign(static_cast<std::size_t>(p.width) * p.height * 3, 0);
  for (int row = 0; row < s.rows; ++row) {
    for (int column = 0; column < s.columns; ++column) {
      pc::word cell = s.cell(row, column);
      pc::byte c = pc::low_byte(cell);
      pc::CellLook look = pc::look_of(pc::high_byte(cell), s.blink, s.monochrome);
      const auto& glyph = font.glyphs[c];
      bool cursor_here = s.cursor_visible && s.cursor_row == row && s.cursor_column == column;
      // The ninth column repeats the eighth for the line-drawing characters.
      bool line_graphics = c >= 0xC0 && c <= 0xDF;
      for (int y = 0; y < glyph_height; ++y) {
        pc::byte bits = glyph[static_cast<std::size_t>(y)];
        bool underline = look.underline && y == glyph_height - 1;
        bool cursor_line = cursor_here && y >= (cursor_start & 0x1F) && y <= cursor_end;
        for (int x = 0; x < 9; ++x) {
          bool on = x < 8 ? (bits & (0x80 >> x)) != 0 : line_graphics && (bits & 0x01) != 0;
          const pc::Rgb& colour = pc::vga_palette[on || underline || cursor_line ? look.foreground : look.background];
          for (int dx = 0; dx < cell_width / 9; ++dx) {
            std::size_t at = (static_cast<std::size_t>(row * glyph_height + y) * p.width + column * cell_width +
                              x * (cell_width / 9) + dx) * 3;
            p.rgb[at] = colour.red;
            p.rgb[at + 1] = colour.green;
            p.rgb[at + 2] = colour.blue;
          }
        }
      }
    }
  }
  return p;
}

std::string prepare_screen_file(const std::string& path, const std::string& font_path, ScreenFile& file) {
  std::optional<ScreenFormat> format = screen_format(path);
  if (!format) return path + ": a screen file ends in .txt, .ans or .png";
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (folder.empty()) folder = ".";
  std::error_code e;
  if (!std::filesystem::is_directory(folder, e)) return path + ": its folder " + folder.string() + " does not exist";
  if (access(folder.c_str(), W_OK) != 0) return path + ": its folder " + folder.string() + " cannot be written to";
  if (std::filesystem::is_directory(path, e)) return path + ": is a folder";
  file = {path, *format, std::nullopt};
  if (*format != ScreenFormat::png) return {};
  std::string error;
  file.font = read_font(font_path, error);
  if (!file.font) return "the screen's font: " + error + " (Debian's console-data has it; PC_SCREEN_FONT names another)";
  return {};
}

std::string write_screen(const ScreenFile& file, const pc::TextScreen& screen, pc::byte cursor_start,
                         pc::byte cursor_end) {
  if (file.format != ScreenFormat::png) {
    std::ofstream out(file.path, std::ios::binary | std::ios::trunc);
    std::string bytes = file.format == ScreenFormat::text ? screen_text(screen) : screen_ansi(screen);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return out ? std::string() : file.path + ": cannot be written";
  }
  if (!file.font) return file.path + ": no font was read for the picture";
  Picture picture = screen_picture(screen, *file.font, cursor_start, cursor_end);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&image, file.path.c_str(), 0, picture.rgb.data(), 0, nullptr))
    return file.path + ": " + image.message;
  return {};
}

std::string write_screen(const std::string& path, const pc::TextScreen& screen, const std::string& font_path,
                         pc::byte cursor_start, pc::byte cursor_end) {
  ScreenFile file;
  std::string error = prepare_screen_file(path, font_path, file);
  return error.empty() ? write_screen(file, screen, cursor_start, cursor_end) : error;
}

}  // namespace dosrun
