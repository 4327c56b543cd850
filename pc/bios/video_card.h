// The VGA as text modes use it: video memory in the megabyte (B800h, or
// B000h for the monochrome mode 07h), the CRT controller's registers behind
// its index and data ports (3D4h/3D5h, 3B4h/3B5h in mode 07h), and the input
// status port (3DAh, 3BAh), whose retrace bits change from one read to the
// next so that a program waiting for a retrace never waits long.
#pragma once

#include <array>
#include <optional>

#include "pc/core/memory.h"
#include "pc/core/types.h"
#include "pc/host/display.h"

namespace pc {

struct VideoMode {
  byte number = 0x03;
  int columns = 80, rows = 25;
  segment memory = 0xB800;   // where its video memory starts
  word page_size = 0x1000;   // bytes a page takes
  byte pages = 8;
  bool monochrome = false;
  bool graphics = false;     // a graphics mode: the display does not draw it
  byte character_height = 16;
};

// The modes the card has: text 00h-03h (40 and 80 columns) and 07h
// (monochrome), graphics 04h-06h and 0Dh-13h; nullopt for any other.
std::optional<VideoMode> video_mode(byte number);

// Its video memory: 32 KiB from the mode's segment.
constexpr word video_memory_size = 0x8000;

namespace crtc {
constexpr byte cursor_start = 0x0A;  // bit 5: the cursor is off
constexpr byte cursor_end = 0x0B;
constexpr byte start_high = 0x0C, start_low = 0x0D;    // the screen's first cell
constexpr byte cursor_high = 0x0E, cursor_low = 0x0F;  // the cursor's cell
constexpr byte cursor_off = 0x20;
constexpr byte registers = 0x19;
}  // namespace crtc

class VideoCard {
 public:
  VideoCard() { set_mode(*video_mode(0x03)); }

  const VideoMode& mode() const { return mode_; }
  // Programs the card for a mode as the BIOS does: its CRTC ports, the
  // screen at the start of video memory, the cursor at the first cell.
  void set_mode(const VideoMode& mode);

  // Its ports: the CRTC's index and data, the input status.
  bool answers(word port) const;
  byte in(word port);
  void out(word port, byte value);

  byte crtc_register(byte index) const { return index < crtc::registers ? crtc_[index] : 0xFF; }
  void set_crtc_register(byte index, byte value) {
    if (index < crtc::registers) crtc_[index] = value;
  }
  // In cells (words) from the start of video memory.
  word start_address() const { return make_word(crtc_[crtc::start_high], crtc_[crtc::start_low]); }
  void set_start_address(word cell);
  word cursor_location() const { return make_word(crtc_[crtc::cursor_high], crtc_[crtc::cursor_low]); }
  void set_cursor_location(word cell);

  // The screen as the card shows it now: in text modes the cells from its
  // start address, the cursor where its registers put it; a graphics mode
  // shows as an empty black screen.
  TextScreen screen(const Memory& memory) const;

 private:
  word crtc_base() const { return mode_.monochrome ? 0x3B4 : 0x3D4; }
  VideoMode mode_;
  byte index_ = 0;
  std::array<byte, crtc::registers> crtc_{};
  unsigned status_reads_ = 0;
};

}  // namespace pc
