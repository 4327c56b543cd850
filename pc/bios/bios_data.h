// The BIOS data area at 0040:0000, declared once with its offsets checked:
// what the BIOS keeps of the machine, and what programs read there directly.
#pragma once

#include <cstddef>

#include "pc/core/types.h"

namespace pc {

constexpr segment bios_data_segment = 0x0040;

#pragma pack(push, 1)
struct BiosDataArea {
  word serial_ports[4];     // 00h: COM1-COM4 base ports, 0 for none
  word printer_ports[3];    // 08h: LPT1-LPT3 base ports
  word extended_data;       // 0Eh
  word equipment;           // 10h: the word INT 11h gives
  byte manufacturing;       // 12h
  word memory_kib;          // 13h: the KiB INT 12h gives
  byte reserved_15[2];      // 15h
  byte shift_flags;         // 17h: Insert, Caps, Num, Scroll lock on; Alt, Ctrl, left and right Shift down
  byte shift_flags_2;       // 18h: keys held: Insert, Caps, Num, Scroll, pause, SysRq, left Alt, left Ctrl
  byte alt_keypad;          // 19h
  word keyboard_head;       // 1Ah: the next key to read, as an offset from 0040:0000
  word keyboard_tail;       // 1Ch: where the next key goes
  word keyboard_buffer[16]; // 1Eh
  byte diskette[11];        // 3Eh
  byte video_mode;          // 49h
  word columns;             // 4Ah
  word page_size;           // 4Ch: bytes of video memory a page takes
  word page_start;          // 4Eh: the active page's offset in video memory
  word cursor[8];           // 50h: each page's cursor, column low, row high
  byte cursor_end;          // 60h: the cursor's last scan line
  byte cursor_start;        // 61h: its first, bit 5 set when it is hidden
  byte active_page;         // 62h
  word crtc_port;           // 63h: 3D4h colour, 3B4h monochrome
  byte mode_control;        // 65h
  byte palette;             // 66h
  byte reserved_67[5];      // 67h
  dword ticks;              // 6Ch: timer ticks since midnight
  byte midnight;            // 70h
  byte break_flag;          // 71h
  word reset_flag;          // 72h
  byte fixed_disk[4];       // 74h
  byte printer_timeouts[4]; // 78h
  byte serial_timeouts[4];  // 7Ch
  word keyboard_start;      // 80h: the keyboard buffer's bounds, offsets from 0040:0000
  word keyboard_end;        // 82h
  byte rows_less_one;       // 84h
  word character_height;    // 85h: scan lines a character takes
  byte video_control;       // 87h: bit 7, the screen was not cleared at the last mode set
  byte video_switches;      // 88h
  byte video_flags;         // 89h
  byte display_combination; // 8Ah
  byte reserved_8b[11];     // 8Bh
  byte keyboard_mode;       // 96h: bit 2 right Ctrl down, bit 3 right Alt down
  byte keyboard_leds;       // 97h
  byte reserved_98[0x68];   // 98h
};
#pragma pack(pop)

static_assert(offsetof(BiosDataArea, printer_ports) == 0x08);
static_assert(offsetof(BiosDataArea, equipment) == 0x10);
static_assert(offsetof(BiosDataArea, memory_kib) == 0x13);
static_assert(offsetof(BiosDataArea, shift_flags) == 0x17);
static_assert(offsetof(BiosDataArea, keyboard_head) == 0x1A);
static_assert(offsetof(BiosDataArea, keyboard_buffer) == 0x1E);
static_assert(offsetof(BiosDataArea, video_mode) == 0x49);
static_assert(offsetof(BiosDataArea, columns) == 0x4A);
static_assert(offsetof(BiosDataArea, page_size) == 0x4C);
static_assert(offsetof(BiosDataArea, page_start) == 0x4E);
static_assert(offsetof(BiosDataArea, cursor) == 0x50);
static_assert(offsetof(BiosDataArea, cursor_end) == 0x60);
static_assert(offsetof(BiosDataArea, active_page) == 0x62);
static_assert(offsetof(BiosDataArea, crtc_port) == 0x63);
static_assert(offsetof(BiosDataArea, ticks) == 0x6C);
static_assert(offsetof(BiosDataArea, midnight) == 0x70);
static_assert(offsetof(BiosDataArea, keyboard_start) == 0x80);
static_assert(offsetof(BiosDataArea, rows_less_one) == 0x84);
static_assert(offsetof(BiosDataArea, character_height) == 0x85);
static_assert(offsetof(BiosDataArea, video_control) == 0x87);
static_assert(offsetof(BiosDataArea, keyboard_mode) == 0x96);
static_assert(sizeof(BiosDataArea) == 0x100);

// Each field's offset in segment 0040h.
namespace bda {
#define PC_BDA(field) constexpr word field = offsetof(BiosDataArea, field)
PC_BDA(printer_ports);
PC_BDA(equipment);
PC_BDA(memory_kib);
PC_BDA(shift_flags);
PC_BDA(shift_flags_2);
PC_BDA(keyboard_head);
PC_BDA(keyboard_tail);
PC_BDA(keyboard_buffer);
PC_BDA(video_mode);
PC_BDA(columns);
PC_BDA(page_size);
PC_BDA(page_start);
PC_BDA(cursor);
PC_BDA(cursor_end);
PC_BDA(cursor_start);
PC_BDA(active_page);
PC_BDA(crtc_port);
PC_BDA(mode_control);
PC_BDA(palette);
PC_BDA(ticks);
PC_BDA(midnight);
PC_BDA(keyboard_start);
PC_BDA(diskette);
PC_BDA(fixed_disk);
PC_BDA(keyboard_end);
PC_BDA(rows_less_one);
PC_BDA(character_height);
PC_BDA(video_control);
PC_BDA(video_switches);
PC_BDA(video_flags);
PC_BDA(keyboard_mode);
#undef PC_BDA
}  // namespace bda

}  // namespace pc
