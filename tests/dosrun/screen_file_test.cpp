// dosrun --screen's three forms of the screen: text, text with colours, and
// the picture, read back and its pixels looked at.
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <string>

#include "dosrun/screen_file.h"
#include "support/bytes.h"
#include "support/temp_dir.h"

namespace test {
namespace {

using pc::make_word;

// Row 0: "Hi" in green on black; row 1: a box corner and a smiling face;
// row 2: a blue space, which .ans keeps and .txt drops.
pc::TextScreen sample() {
  pc::TextScreen s;
  s.cells[0] = make_word(0x02, 'H');
  s.cells[1] = make_word(0x02, 'i');
  s.cells[80] = make_word(0x07, 0xC9);
  s.cells[81] = make_word(0x07, 0x01);
  s.cells[160] = make_word(0x17, ' ');
  s.cursor_row = 5;
  s.cursor_column = 0;
  return s;
}

TEST(ScreenFile, FormsByExtension) {
  EXPECT_EQ(dosrun::screen_format("a.TXT"), dosrun::ScreenFormat::text);
  EXPECT_EQ(dosrun::screen_format("dir/s.ans"), dosrun::ScreenFormat::ansi);
  EXPECT_EQ(dosrun::screen_format("s.Png"), dosrun::ScreenFormat::png);
  EXPECT_EQ(dosrun::screen_format("s.gif"), std::nullopt);
}

TEST(ScreenFile, TextAndColouredText) {
  std::string text = dosrun::screen_text(sample());
  EXPECT_EQ(text, "Hi\n\xE2\x95\x94\xE2\x98\xBA\n" + std::string(23, '\n'));
  std::string ansi = dosrun::screen_ansi(sample());
  EXPECT_EQ(ansi.substr(0, ansi.find('\n', ansi.find('\n', ansi.find('\n') + 1) + 1) + 1),
            "\x1b[0;32;40mHi\x1b[0m\n\x1b[0;37;40m\xE2\x95\x94\xE2\x98\xBA\x1b[0m\n\x1b[0;37;44m \x1b[0m\n");
}

// The picture: 720 by 400 for 80 columns; the green H's pixels in the
// palette's green, the blue cell's in its blue, a box corner's ninth column
// carried on from its eighth, the cursor's lines in the cell's colour.
TEST(ScreenFile, PictureReadBack) {
  if (!std::filesystem::exists(dosrun::default_font_path)) GTEST_SKIP() << dosrun::default_font_path << " is missing";
  TempDir dir;
  std::string path = (dir.path() / "screen.png").string();
  ASSERT_EQ(dosrun::write_screen(path, sample(), dosrun::default_font_path, 13, 14), "");
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << image.message;
  image.format = PNG_FORMAT_RGB;
  std::vector<byte> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) << image.message;
  EXPECT_EQ(image.width, 720u);
  EXPECT_EQ(image.height, 400u);
  auto pixel = [&](int x, int y) {
    std::size_t at = (static_cast<std::size_t>(y) * 720 + x) * 3;
    return (rgb[at] << 16) | (rgb[at + 1] << 8) | rgb[at + 2];
  };
  auto count_in_cell = [&](int row, int column, int colour) {
    int n = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 9; ++x) n += pixel(column * 9 + x, row * 16 + y) == colour;
    return n;
  };
  EXPECT_GT(count_in_cell(0, 0, 0x00AA00), 10) << "H drawn in green";
  EXPECT_EQ(count_in_cell(0, 0, 0x00AA00) + count_in_cell(0, 0, 0x000000), 9 * 16);
  EXPECT_EQ(count_in_cell(2, 0, 0x0000AA), 9 * 16) << "a space on blue";
  // The double line of the box corner runs on through the ninth column.
  bool ninth_carries = false;
  for (int y = 0; y < 16; ++y)
    if (pixel(8, 16 + y) == 0xAAAAAA && pixel(7, 16 + y) == 0xAAAAAA) ninth_carries = true;
  EXPECT_TRUE(ninth_carries);
  EXPECT_EQ(pixel(3, 5 * 16 + 13), 0xAAAAAA) << "the cursor's line";
  EXPECT_EQ(pixel(3, 5 * 16 + 10), 0x000000);
}

TEST(ScreenFile, MissingFontIsAClearError) {
  TempDir dir;
  std::string error = dosrun::write_screen((dir.path() / "s.png").string(), sample(), "/no/such/font.psf.gz", 13, 14);
  EXPECT_NE(error.find("/no/such/font.psf.gz"), std::string::npos) << error;
  EXPECT_NE(error.find("console-data"), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "s.png"));
}

}  // namespace
}  // namespace test
