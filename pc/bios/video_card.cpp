#include "pc/bios/video_card.h"

namespace pc {

std::optional<VideoMode> video_mode(byte number) {
  VideoMode m;
  m.number = number;
  switch (number) {
    case 0x00:
    case 0x01:
      m.columns = 40;
      m.page_size = 0x0800;
      return m;
    case 0x02:
    case 0x03:
      return m;
    case 0x07:
      m.memory = 0xB000;
      m.monochrome = true;
      m.character_height = 14;
      return m;
    case 0x04:
    case 0x05:
    case 0x0D:
      m.columns = 40;
      m.memory = number == 0x0D ? 0xA000 : 0xB800;
      m.page_size = number == 0x0D ? 0x2000 : 0x4000;
      m.pages = number == 0x0D ? 8 : 1;
      m.graphics = true;
      m.character_height = 8;
      return m;
    case 0x06:
    case 0x0E:
    case 0x0F:
    case 0x10:
    case 0x11:
    case 0x12:
      m.memory = number == 0x06 ? 0xB800 : 0xA000;
      m.page_size = number == 0x06 ? 0x4000 : 0x8000;
      m.pages = 1;
      m.monochrome = number == 0x0F || number == 0x11;
      m.graphics = true;
      m.rows = number >= 0x11 ? 30 : 25;
      m.character_height = number >= 0x11 ? 16 : number == 0x06 || number == 0x0E ? 8 : 14;
      return m;
    case 0x13:
      m.columns = 40;
      m.memory = 0xA000;
      m.page_size = 0xFA00;
      m.pages = 1;
      m.graphics = true;
      m.character_height = 8;
      return m;
    default:
      return std::nullopt;
  }
}

void VideoCard::set_mode(const VideoMode& mode) {
  mode_ = mode;
  crtc_ = {};
  crtc_[crtc::cursor_start] = mode.graphics ? crtc::cursor_off : static_cast<byte>(mode.character_height - 3);
  crtc_[crtc::cursor_end] = static_cast<byte>(mode.character_height - 2);
  status_reads_ = 0;
}

bool VideoCard::answers(word port) const {
  word base = crtc_base();
  return port == base || port == base + 1 || port == base + 6;
}

byte VideoCard::in(word port) {
  word base = crtc_base();
  if (port == base) return index_;
  if (port == base + 1) return crtc_register(index_);
  if (port == base + 6) {
    // Bit 0 (display disabled, a retrace under way) and bit 3 (vertical
    // retrace) on every other read.
    return (status_reads_++ & 1) ? 0x00 : 0x09;
  }
  return 0xFF;
}

void VideoCard::out(word port, byte value) {
  word base = crtc_base();
  if (port == base) index_ = value;
  if (port == base + 1) set_crtc_register(index_, value);
}

void VideoCard::set_start_address(word cell) {
  crtc_[crtc::start_high] = high_byte(cell);
  crtc_[crtc::start_low] = low_byte(cell);
}

void VideoCard::set_cursor_location(word cell) {
  crtc_[crtc::cursor_high] = high_byte(cell);
  crtc_[crtc::cursor_low] = low_byte(cell);
}

TextScreen VideoCard::screen(const Memory& memory) const {
  TextScreen s;
  s.columns = mode_.columns;
  s.rows = mode_.rows;
  s.monochrome = mode_.monochrome;
  s.cells.assign(static_cast<std::size_t>(s.columns * s.rows), 0x0000);
  if (mode_.graphics) {
    s.cursor_visible = false;
    return s;
  }
  word start = start_address();
  for (std::size_t i = 0; i < s.cells.size(); ++i) {
    word at = static_cast<word>((start + i) * 2 % video_memory_size);
    s.cells[i] = memory.read_word(mode_.memory, at);
  }
  int cell = static_cast<int>(cursor_location()) - static_cast<int>(start);
  s.cursor_visible = cell >= 0 && cell < s.columns * s.rows && !(crtc_[crtc::cursor_start] & crtc::cursor_off) &&
                     (crtc_[crtc::cursor_start] & 0x1F) <= crtc_[crtc::cursor_end];
  if (cell >= 0) {
    s.cursor_row = cell / s.columns;
    s.cursor_column = cell % s.columns;
  }
  return s;
}

}  // namespace pc
