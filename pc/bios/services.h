// The BIOS services as typed functions, free of register decoding. They
// keep the BIOS data area true, as a program reading it directly expects.
#pragma once

#include <optional>

#include "pc/bios/hardware.h"
#include "pc/core/registers.h"
#include "pc/core/types.h"
#include "pc/core/vector_table.h"

namespace pc {

// --- Video (INT 10h, video.cpp) --------------------------------------------
//
// Text modes 00h-03h (40 or 80 columns, colour, 8 pages at B800h) and 07h
// (80 columns, monochrome, at B000h); graphics modes may be set and are not
// drawn. A page's cell is a word, character low and attribute high.

// 00h: sets a mode the card has (any other number changes nothing) and
// clears its video memory, unless bit 7 asks to keep it; resets the pages
// and cursors in the data area; mode 07h sets the equipment word's initial
// video to monochrome, any other mode to 80-column colour.
void bios_set_video_mode(Hardware& hw, byte mode);
// 01h: the cursor's first and last scan lines; bit 5 of start hides it.
void bios_set_cursor_shape(Hardware& hw, byte start, byte end);
// 02h: a page's cursor; on the active page the card's too.
void bios_set_cursor(Hardware& hw, byte page, byte row, byte column);
// 03h: a page's cursor position and the cursor's shape.
struct CursorState {
  byte row = 0, column = 0, first_line = 6, last_line = 7;
};
CursorState bios_cursor(Hardware& hw, byte page);
// 05h: shows another page (0-7); any other number changes nothing.
void bios_select_page(Hardware& hw, byte page);
// 06h, 07h: scrolls a window of the active page up or down by `lines`,
// filling the lines it opens with spaces in `attribute`; 0 lines, or more
// than the window holds, blanks it. A window reaching past the screen's
// edge is cut at it.
struct Window {
  byte top, left, bottom, right;
};
enum class Scroll { up, down };
void bios_scroll(Hardware& hw, Scroll direction, byte lines, byte attribute, Window window);
// 08h: the character (low) and attribute (high) at a page's cursor.
word bios_read_cell(Hardware& hw, byte page);
// 09h, 0Ah: `count` copies of a character from a page's cursor on, running
// on past the line's end, with an attribute or keeping each cell's; the
// cursor stays. Nothing is written past the end of video memory.
void bios_write_cells(Hardware& hw, byte page, byte character, std::optional<byte> attribute, word count);
// 0Eh as a program calls it: the character on a page as a teletype shows it
// (teletype_to_screen), and on the console's byte stream when the page is
// the active one.
void bios_teletype(Hardware& hw, byte page, byte character);
// The teletype on the screen alone: BEL shows nothing, BS moves back within
// the line, CR to its start, LF down; any other character is written over
// the cell, its attribute kept, and the cursor moves on, to the next line
// after the last column. Past the last line the page scrolls up, the new
// line taking the attribute of the cell at the cursor.
void teletype_to_screen(Hardware& hw, byte page, byte character);
// 0Fh: the mode (bit 7 set when the last mode set kept video memory), the
// columns, the active page; and the rows, which 0Fh does not give.
struct VideoState {
  byte mode = 0x03, columns = 80, page = 0, rows = 25;
};
VideoState bios_video_state(Hardware& hw);
// 13h: `count` characters from `text` at row, column of a page. Form bit 1:
// the text holds character and attribute pairs, else every character takes
// `attribute`; bit 0: the cursor is left after the text, else where it was.
// BEL, BS, CR and LF act as on the teletype.
void bios_write_string(Hardware& hw, byte form, byte page, byte attribute, byte row, byte column, FarPointer text,
                       word count);
// 1Ah 00h: the display combination: a VGA with a colour display (08h), or a
// monochrome one (07h) while mode 07h is set; no alternate display.
struct DisplayCombination {
  byte active = 0x08, alternate = 0x00;
};
DisplayCombination bios_display_combination(Hardware& hw);
// 12h BL=10h: colour (0) or monochrome (1) in effect, 256 KiB of memory
// (3), no feature bits, the switches of an enhanced colour display (9).
struct AdapterInformation {
  byte monochrome = 0, memory = 3, features = 0, switches = 9;
};
AdapterInformation bios_adapter_information(Hardware& hw);

// --- System (INT 08h, 11h, 12h, 1Ah; system.cpp) ----------------------------

// The machine's model byte at F000:FFFEh, as programs read it to learn the
// machine: the IBM PC's (FFh, its 8086-family processor), or the PC AT's
// (FCh, a 286).
namespace machine_model {
constexpr byte pc = 0xFF;
constexpr byte at = 0xFC;
}  // namespace machine_model
constexpr word model_byte_offset = 0xFFFE;
void bios_set_machine_model(Hardware& hw, byte model);

// The equipment word at power-on: one printer port, 80-column colour video,
// no diskette drive, coprocessor or serial port.
constexpr word bios_equipment_at_power_on = 0x4020;
// INT 11h, 12h: the equipment word and the KiB of conventional memory, as
// the data area holds them.
word bios_equipment(Hardware& hw);
word bios_memory_size_kib(Hardware& hw);
// INT 1Ah service 00h: the timer's ticks since midnight, as INT 08h counts
// them in the data area; and whether midnight has passed since the last
// read (the flag at 0040:0070h, cleared by reading it).
dword bios_ticks(Hardware& hw);
bool bios_take_midnight(Hardware& hw);
// INT 1Ah 02h and 04h: the real-time clock's time and date (the time of
// day the ticks have reached), in BCD; 03h and 05h take a new time or date
// and change nothing on the host, as 2Bh and 2Dh.
struct ClockTime {
  byte hours, minutes, seconds, daylight_saving;
};
ClockTime bios_clock_time(Hardware& hw);
struct ClockDate {
  byte century, year, month, day;
};
ClockDate bios_clock_date(Hardware& hw);

// --- Keyboard (INT 16h, keyboard.cpp) --------------------------------------
//
// Keys go through the BIOS keyboard buffer in the data area (16 words at
// 0040:001Eh, head and tail at 1Ah and 1Ch): typed keys enter it as they
// are asked for, 05h puts keys there, and a key looked at stays there until
// read.

// What a call would do about a key, were it served now: wait for one to
// be typed, find that none is there (a poll), or neither. Only a keyboard
// that is a terminal waits. The executor keeps time moving on meanwhile:
// the timer ticks as the host's clock runs, never faster.
enum class KeyWait { none, blocks, finds_none };
KeyWait bios_key_wait(Hardware& hw, const Registers& r);

// 00h, 10h: the next key, waiting for one: scan code high, character low.
// Once input has ended, Ctrl-Z (2C1Ah) at once.
word bios_read_key(Hardware& hw);
// The same, nullopt when input has ended.
std::optional<word> bios_wait_key(Hardware& hw);
// 01h, 11h: the key 00h would give, left in the buffer; nullopt when none
// waits.
std::optional<word> bios_peek_key(Hardware& hw);
// 02h: the shift flags (0040:0017h); 12h: with the keys held in AH.
byte bios_shift_flags(Hardware& hw);
word bios_extended_shift_flags(Hardware& hw);
// 05h: a key into the buffer; false when the buffer is full.
bool bios_store_key(Hardware& hw, word key);
// Drops every key in the buffer.
void bios_flush_keys(Hardware& hw);
// Takes a Ctrl-C that is the buffer's next key, asking the host for none:
// whether there was one.
bool bios_take_ctrl_c(Hardware& hw);

// --- Disks (INT 13h, disk.cpp) ------------------------------------------------
//
// The BIOS's disks are the drives on disk images: floppy units 00h and 01h
// are A: and B: when each is a floppy image, fixed disks 80h on the hard
// disk images among C: to Z:, in the order of their letters. A sector is
// named by cylinder, head and sector (from 1), by the geometry the image's
// boot sector gives; each call sets the unit's last status in the data
// area, which 01h gives.
namespace disk_status {
constexpr byte ok = 0x00;
constexpr byte bad_command = 0x01;
constexpr byte write_protected = 0x03;
constexpr byte sector_not_found = 0x04;
constexpr byte not_ready = 0x80;  // time-out: no such unit
}  // namespace disk_status
struct DiskAddress {
  byte unit;
  word cylinder;
  byte head, sector, count;
};
// 02h, 03h, 04h: reads the sectors to, writes them from or checks them at
// seg:buffer; the status.
byte bios_disk_read(Hardware& hw, const DiskAddress& at, segment seg, word buffer);
byte bios_disk_write(Hardware& hw, const DiskAddress& at, segment seg, word buffer);
byte bios_disk_verify(Hardware& hw, const DiskAddress& at);
// 08h: the unit's last cylinder, head and sector, and how many units of its
// kind there are; nullopt for none.
struct DiskParameters {
  word last_cylinder;
  byte last_head, sectors, units, floppy_type;  // floppy_type: 01h 360K ... 04h 1.44M
};
std::optional<DiskParameters> bios_disk_parameters(Hardware& hw, byte unit);
// The equipment word's diskette bits and the fixed disks' count, for the
// images the machine has: made at power-on.
void bios_count_disks(Hardware& hw);

// --- Printer (INT 17h, printer.cpp) -----------------------------------------

// 00h: prints one character on a printer and gives the port's status.
byte bios_print_character(Hardware& hw, word printer, byte character);

// The dispatchers: each decodes the registers and calls the typed services.
Service bios_video_dispatch(Hardware& hardware, Registers& regs);
Service bios_keyboard_dispatch(Hardware& hardware, Registers& regs);
Service bios_printer_dispatch(Hardware& hardware, Registers& regs);
Service bios_disk_dispatch(Hardware& hardware, Registers& regs);
Service bios_equipment_dispatch(Hardware& hardware, Registers& regs);
Service bios_memory_size_dispatch(Hardware& hardware, Registers& regs);
Service bios_timer_dispatch(Hardware& hardware, Registers& regs);
// The timer's service entry, which INT 08h's handler in ROM calls far: one tick.
Service bios_timer_tick_dispatch(Hardware& hardware, Registers& regs);
// INT 15h: a PC BIOS of the time has none of the AT's system services:
// every function answers carry set, AH = 86h.
Service bios_system_dispatch(Hardware& hardware, Registers& regs);

}  // namespace pc
