// The DOS services as typed functions, free of register decoding. Each
// gives its value or its DOS error; the dispatcher puts either in the
// registers.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "pc/core/dos_error.h"
#include "pc/core/registers.h"
#include "pc/core/types.h"
#include "pc/core/vector_table.h"
#include "pc/bios/services.h"
#include "pc/dos/dos.h"
#include "pc/dos/names.h"
#include "pc/host/clock.h"

namespace pc {

// INT 21h: decodes the registers by the function number in AH and calls the
// typed services below.
Service dos_dispatch(Dos& dos, Registers& regs);
// Whether the call in `regs` would wait for a typed key (01h, 07h, 08h,
// 0Ah, 3Fh of CON) or find none waiting (06h with DL FFh, 0Bh), were it
// served now; 0Ch, which drops typed-ahead keys first, is neither.
KeyWait dos_key_wait(Dos& dos, const Registers& regs);
// INT 2Fh, the multiplex interrupt: with no PRINT, SHARE, APPEND or any
// other resident program loaded, every installation check (AL = 00h) says
// not installed (AL stays 00h) and any other call leaves the registers.
Service dos_multiplex_dispatch(Dos& dos, Registers& regs);
// INT 33h: no mouse driver is loaded: reset (00h) answers AX = 0, and the
// rest leave the registers, as an IRET at the vector does.
Service mouse_dispatch(Dos& dos, Registers& regs);

// How every DOS service reports back: carry clear and the value in AX, or
// carry set and the error code in AX, which 59h then tells of.
inline void complete(Dos& m, Registers& r, const DosResult<word>& result) {
  r.set_carry(result.failed());
  r.ax = result.failed() ? static_cast<word>(result.error()) : result.value();
  if (result.failed()) m.last_error = result.error();
}
// The same for the services that leave AX as it was when they succeed.
inline void complete_keeping_ax(Dos& m, Registers& r, const DosResult<word>& result) {
  word ax = r.ax;
  complete(m, r, result);
  if (!result.failed()) r.ax = ax;
}

// 59h: the last failing call's error, with its class, the action DOS
// suggests and where it happened, as MS-DOS 3.30 documents them: class 1
// out of a resource, 3 not authorised, 7 the program's error, 8 not found,
// 9 bad format, 12 already exists; action 3 ask the user again, 4 end after
// cleaning up, 5 end at once; locus 1 unknown, 2 a disk, 5 memory. No error
// yet: all 0.
struct ExtendedError {
  word code = 0;
  byte error_class = 0, action = 0, locus = 0;
};
ExtendedError dos_extended_error(Dos& m);

// The DOS forms of a host time (seconds since 1970, local time): time
// hour << 11 | minute << 5 | second / 2, date (year - 1980) << 9 | month << 5 | day.
struct DosStamp {
  word time, date;
};

// --- Console (dos_console.cpp) ---------------------------------------------
//
// Input comes from the keyboard. Ctrl-C read by 08h, 0Ah or a read of the
// console ends the program as DOS does by default: "^C" CR LF is shown and
// the program ends (Termination::ctrl_c). Once input has ended (redirected
// input read to its end), 08h gives Ctrl-Z (1Ah), DOS's end-of-file mark, at
// once; 0Ah and a line read end the line there, as Enter would; a read of
// the console gives 0 bytes. No service waits for input that cannot come.
//
// The character services read handle 0. When that is not the console on a
// terminal (redirected input, as under a DOS command interpreter's "<", or
// a file a program put there) it is read as a file: 08h gives the next
// byte, 0Ah takes the bytes up to a CR, not edited, and Ctrl-C (03h) is a
// byte like any other; 01h and 0Ah echo what they take, as for keys.

// 02h: shows one character; gives it back.
byte dos_character_output(Dos& m, byte c);
// 08h: the next character, not shown. An extended key (character 0) gives
// 0, and its scan code on the next call.
byte dos_character_input(Dos& m);
// 09h: writes the bytes before the first "$" at text to standard output.
void dos_display_string(Dos& m, segment seg, near_ptr text);
// 0Ah: reads a line into the record at seg:record. Its first byte is the
// capacity counting the final CR; the count of characters, the CR not
// counted, goes into its second byte, the characters and a CR from its
// third. Typed characters are shown; Backspace takes one back; Esc starts
// the line afresh; a character for which there is no room rings the bell.
void dos_buffered_input(Dos& m, segment seg, near_ptr record);

// What CON shows, on the screen: through ANSI.SYS when it is loaded, else
// through the BIOS teletype; a tab becomes spaces up to the next column that
// is a multiple of 8, unless the device is in raw mode. The console's byte
// stream gets the bytes as they are, apart from this.
void show_on_screen(Dos& m, std::span<const byte> bytes, bool raw);

// A line read and edited as 0Ah reads it, at most capacity - 1 characters;
// ended_by_input_end tells that input ended before Enter. The same keys
// edit a typed line and the bytes of handle 0's file (an extended key
// there is a 00h byte and its scan code): Enter (CR) ends it, echoed;
// an LF that comes first is dropped, a later one echoes CR LF and is not
// kept; Backspace, DEL and Left take a character back; Esc starts afresh
// ("\", CR LF, under the line's first column); Ctrl-F is ignored; F1 or
// Right copies a character of the template, F2 and a character copies it
// up to that character, F3 all the rest, F4 and a character skips it up
// to that character, Del skips one, F5 makes the line the template and
// starts afresh ("@"), F6 is Ctrl-Z, Ins switches insertion; a character
// with no room rings the bell. Ctrl-C typed calls break_by_ctrl_c.
struct ConsoleLine {
  std::vector<byte> characters;
  bool ended_by_input_end = false;
};
// Typed keys, from the keyboard.
ConsoleLine read_console_line(Dos& m, std::size_t capacity, std::span<const byte> template_line = {});
// The line 0Ah reads from handle 0: typed, or taken from its file.
ConsoleLine read_input_line(Dos& m, std::size_t capacity, std::span<const byte> template_line = {});
// Ctrl-C read by a console service: "^C" and CR LF shown, then INT 23h.
void break_by_ctrl_c(Dos& m);
// DOS's check for Ctrl-C, where MS-DOS makes it (the console services, a
// read or write of CON, every call with BREAK ON): a Ctrl-C typed while no
// key was read, or next in the keyboard buffer, is taken and breaks as
// break_by_ctrl_c does. Other keys stay. Whether it broke.
bool dos_check_break(Dos& m);

// --- File handles (dos_files.cpp) -----------------------------------------
//
// Names are read as NUL-terminated texts of at most 127 characters and
// resolved on drive C: (dos_names.h, drive.h).

// 3Ch: creates or empties a file and opens it for reading and writing.
// Attribute 01h makes it read-only; the volume label and directory bits are
// refused.
DosResult<word> dos_create(Dos& m, segment seg, near_ptr name, word attributes);
// 3Dh: opens a file. Access (bits 0-2): 0 read, 1 write, 2 both; bit 3 must
// be clear; the sharing and inheritance bits are taken and not used.
DosResult<word> dos_open(Dos& m, segment seg, near_ptr name, byte mode);
// 3Eh: closes a handle.
DosResult<word> dos_close(Dos& m, word handle);
// 3Fh: reads up to count bytes at the file pointer into seg:buffer, on at
// consecutive addresses past the segment's end as DOS does; gives how many. The console gives one edited line, ended by CR LF, across as
// many reads as it takes.
DosResult<word> dos_read(Dos& m, word handle, segment seg, near_ptr buffer, word count);
// 40h: writes count bytes from seg:data (running on past the segment's
// end) at the file pointer; gives how many. A count of 0 sets the file's length to the file pointer, as DOS
// does. A file grows to 2 GiB at most; what would lie past it is not
// written and not counted.
DosResult<word> dos_write(Dos& m, word handle, segment seg, near_ptr data, word count);
// The bytes that the character services (02h, 09h, the echo of typed
// characters) write, through handle 1 as DOS writes them: the console, or a
// file or device that a program put in its place; nowhere when it is closed.
void write_standard_output(Dos& m, std::span<const byte> bytes);
// What the character services read, handle 0, as DOS reads it. Typed: it
// is the console and the keyboard a terminal, so keys come with their
// editing and Ctrl-C. Otherwise handle 0 is read as a file, a byte at a
// time: redirected input, or a file or device a program put in its place.
bool standard_input_typed(Dos& m);
// Handle 0's next byte, when not typed; nullopt at its end, or when it is
// closed or cannot be read.
std::optional<byte> read_standard_input(Dos& m);
// Whether handle 0, not typed, has a byte to give now.
bool standard_input_ready(Dos& m);
// 41h: deletes a file; a device name is refused (access denied).
DosResult<word> dos_delete(Dos& m, segment seg, near_ptr name);
// 43h: a name's attributes (01h read-only, 10h directory, 20h archive),
// and setting them: read-only follows the host's owner write permission;
// archive is kept for the run (a file has it until a program clears it,
// and a create or a write sets it again); hidden and system are taken and
// not kept; directory and volume label are refused. A device name has none
// and cannot be given any.
DosResult<word> dos_get_attributes(Dos& m, segment seg, near_ptr name);
DosResult<word> dos_set_attributes(Dos& m, segment seg, near_ptr name, word attributes);
// 45h: a new handle sharing the open file (and its pointer); 46h: handle
// `to` made to share `from`'s, what it had closed first.
DosResult<word> dos_duplicate(Dos& m, word handle);
DosResult<word> dos_force_duplicate(Dos& m, word from, word to);
// 56h: renames a file (not a folder or a device) to a new name on drive C:.
DosResult<word> dos_rename(Dos& m, segment seg, near_ptr name, segment new_seg, near_ptr new_name);
// 5Bh: as 3Ch, but a name that exists, a device's included, is refused
// (file exists, 50h).
DosResult<word> dos_create_new(Dos& m, segment seg, near_ptr name, word attributes);
// 5Ah: creates a file of a new name in the folder `path` names (ASCIZ,
// ending in "\"), the name appended there, opened for reading and writing.
DosResult<word> dos_create_temporary(Dos& m, segment seg, near_ptr path, word attributes);
// 67h: room for `count` handles in the running program's table (20 at
// least, 255 at most: too many open files past it).
DosResult<word> dos_set_handle_count(Dos& m, word count);
// 68h: writes a file's data out to the host.
DosResult<word> dos_commit(Dos& m, word handle);
// 44h 00h: a handle's device information, bits as MS-DOS sets them: for a
// device 8080h with 01h console input, 02h console output, 04h NUL, 10h
// special, 20h raw, 40h not at end of input; for a file the drive number (2,
// C:) with 40h while it has not been written. 44h 01h sets a device's raw bit
// (DH must be 0); a file takes no device information.
DosResult<word> dos_device_information(Dos& m, word handle);
DosResult<word> dos_set_device_information(Dos& m, word handle, word information);
// 42h: moves the file pointer by a signed distance from the start (origin
// 0), the pointer (1) or the end (2); gives the new pointer, 32 bits.
DosResult<dword> dos_seek(Dos& m, word handle, dword distance, byte origin);
// 57h: a file's date and time (DOS forms, the host's modification time),
// and setting them on the host; a device has none (invalid function).
DosResult<DosStamp> dos_file_stamp(Dos& m, word handle);
DosResult<word> dos_set_file_stamp(Dos& m, word handle, DosStamp stamp);

// 01h: the next character, as 08h gives it, shown as it is through handle
// 1; nothing is shown at the end of input.
byte dos_character_input_echo(Dos& m);
// 06h, input (DL = FFh): the next character if one is there, without
// waiting; nullopt when none is (the dispatcher sets ZF). No Ctrl-C check.
std::optional<byte> dos_direct_console_input(Dos& m);
// 06h, output (DL other than FFh): shows the character. No Ctrl-C check.
void dos_direct_console_output(Dos& m, byte c);
// 07h: the next character, waiting, not shown, no Ctrl-C check.
byte dos_direct_character_input(Dos& m);
// 0Bh: whether a character is waiting to be read.
bool dos_input_waiting(Dos& m);
// 0Ch: drops what was typed ahead on a terminal; the dispatcher then runs
// 01h, 06h, 07h, 08h or 0Ah as AL asks.
void dos_flush_input(Dos& m);

// --- File control blocks (fcb.cpp) -----------------------------------------
//
// An FCB names a file of the current directory by drive (0 the current, 3
// C:), 8 blank-padded name and 3 extension characters; an extended FCB
// puts FFh, 5 reserved bytes and an attribute before it. Records of the
// FCB's record size (128 unless set) move through the transfer area. Each
// answers AL: 00h done, FFh failed (the error then for 59h); reads 01h at
// the end of the file and 03h for a last record cut short (the rest
// zeros); writes 01h when the disk is full.

// 0Fh, 16h: opens or creates the file (the record size 128, the block 0,
// the size, date and time filled in); 10h closes it.
byte dos_fcb_open(Dos& m, FarPointer fcb);
byte dos_fcb_create(Dos& m, FarPointer fcb);
byte dos_fcb_close(Dos& m, FarPointer fcb);
// 14h, 15h: the record at the current block and record, then the next one.
byte dos_fcb_sequential(Dos& m, FarPointer fcb, bool writing);
// 21h, 22h: the record the random record field names, which becomes the
// current one.
byte dos_fcb_random(Dos& m, FarPointer fcb, bool writing);
// 27h, 28h: `count` records from the random record on, count then those
// moved, the random record past them; 28h with 0 records sets the file's
// size to the random record.
byte dos_fcb_block(Dos& m, FarPointer fcb, word& count, bool writing);
// 11h, 12h: the first and next entry of the current directory whose name
// matches the FCB's ("?" any character; folders only for an extended FCB
// asking for them): an unopened FCB of it at the transfer area (drive 3,
// then the directory entry's 32 bytes; an extended FCB's prefix before
// them for an extended search). 13h deletes, 17h renames the matching
// files (the new name at 11h, "?" there keeping the old character): 00h
// when one was.
byte dos_fcb_find(Dos& m, FarPointer fcb, bool first);
byte dos_fcb_delete(Dos& m, FarPointer fcb);
byte dos_fcb_rename(Dos& m, FarPointer fcb);
// 23h: the file's size in records, into the random record field.
byte dos_fcb_file_size(Dos& m, FarPointer fcb);
// 24h: the random record field from the current block and record.
void dos_fcb_set_random_record(Dos& m, FarPointer fcb);
// 29h: a file name from the text into an FCB: AL bit 0 skips a leading
// separator, bits 1-3 keep the drive, name and extension when the text has
// none. Gives 00h, 01h when the name holds wildcards ("*" fills with "?"),
// FFh for a drive there is not; and where the text was left.
struct ParsedName {
  byte answer;
  FarPointer end;
};
ParsedName dos_parse_name(Dos& m, FarPointer text, FarPointer fcb, byte flags);

// --- Control (dos_control.cpp) ---------------------------------------------

// 30h: the version the model answers as, MS-DOS 3.30: the services it
// offers are those of DOS 3.3 (handles, 5Bh, 62h, the program's name after
// the environment), and none of the later versions' (3306h, UMBs) is.
struct DosVersion {
  byte major, minor, oem;  // oem FFh: Microsoft
};
constexpr DosVersion model_dos_version{3, 30, 0xFF};

// 33h: AL 00h gives the Ctrl-Break checking state, 01h sets it from DL;
// nullopt for any other AL (the dispatcher answers AL = FFh).
std::optional<bool> dos_break_checking(Dos& m, byte subfunction, bool requested);

// 25h and 35h: interrupt vector n in the table at 0000:0000.
void dos_set_vector(Dos& m, byte n, FarPointer handler);
FarPointer dos_get_vector(Dos& m, byte n);

// 2Ah, 2Ch: the date and the time from the host's clock.
LocalTime dos_date_and_time(Dos& m);
// 2Bh, 2Dh: whether DOS would take the date or time; the host's clock is
// never changed.
bool dos_date_valid(word year, byte month, byte day);
bool dos_time_valid(byte hour, byte minute, byte second, byte hundredths);

// 2Eh, 54h: the verify flag, kept and reported (writes are not read back).
void dos_set_verify(Dos& m, bool on);
bool dos_verify(Dos& m);
// DOS's own data, below the first memory block: the InDOS flag, the
// critical error flag and the country's case map routine (a far return: no
// letter of the United States' code page 437 above 7Fh is mapped).
constexpr segment dos_data_segment = 0x0070;
namespace dos_data {
constexpr word indos_flag = 0x00, case_map = 0x03;
constexpr word con_header = 0x10, clock_header = 0x30;  // device headers
constexpr word file_tables = 0x80;                     // an empty system file table
constexpr word list_of_lists = 0x100;                  // what 52h gives, the first block's segment before it
constexpr word upper_case_table = 0x3A0;               // 65h 02h: a length word, 80h-FFh's capitals
constexpr word file_name_upper_case_table = 0x430;     // 65h 04h: the same for file names
constexpr word collating_table = 0x4C0;                // 65h 06h: a length word, 256 sort weights
constexpr word prn_header = 0x5C2;                     // PRN's device header
constexpr word disk_header = 0x5E0;                    // the disks' block device header, for INT 24h
constexpr word drive_parameters = 0x600;               // each drive's block (32h), 21h bytes, A: first
constexpr word drive_parameters_size = 0x21;
constexpr word current_directories = 0x960;            // each drive's, 51h bytes, A: first
constexpr word current_directory_size = 0x51;
constexpr word end = 0x11A0;
static_assert(drive_parameters + drive_count * drive_parameters_size <= current_directories);
static_assert(current_directories + drive_count * current_directory_size <= end);
}  // namespace dos_data
// Lays out DOS's data as it stands before any program: the flags, the
// device headers, the list of lists (with the first memory block at its
// word -2) and the tables 65h gives; the drives' parameter blocks and
// current directories are written when asked for.
void write_dos_data(Memory& memory);
// 34h: the InDOS flag's address: a byte in DOS's data that is 0 whenever a
// program can look at it.
FarPointer dos_indos_flag(Dos& m);
// 37h: AL 00h gives the switch character, "/"; 01h sets it; nullopt for
// any other AL (the dispatcher answers AL = FFh).
std::optional<byte> dos_switch_character(Dos& m, byte subfunction, byte requested);
// 38h: the country information of the United States, MS-DOS 3.30's
// default, into the 34 bytes at `buffer` (AL 00h, the current country, or
// 01h); gives the country code, 1. Any other country is one MS-DOS has no
// table for without a COUNTRY= line: file not found (2).
DosResult<word> dos_country_information(Dos& m, byte country, FarPointer buffer);
// 65h: into `size` bytes at `buffer` (5 at least), gives how many it wrote.
// AL 01h: the extended country information (the same data with its country
// and code page), at most 41 bytes. 02h, 04h, 06h: the subfunction and a
// far pointer to a table in DOS's data: the upper case of 80h-FFh, the same
// for file names (no letter there changes case, as the case map routine and
// DOS's names have it), and the collating sequence, in which a-z sort as
// A-Z and every other byte as itself.
DosResult<word> dos_extended_country(Dos& m, byte subfunction, FarPointer buffer, word size);
// 66h: AL 01h gives the code pages, 437 active and 437 of the system; 02h
// takes 437 alone (anything else: file not found).
struct CodePages {
  word active = 437, system = 437;
};
DosResult<CodePages> dos_code_page(Dos& m, byte subfunction, word requested);
// 50h: makes another prefix the running program's.
void dos_set_psp(Dos& m, segment psp, const Registers& caller);

// --- Absolute disk reads and writes (INT 25h, 26h; absolute_disk.cpp) -------
//
// count logical sectors of a drive from `first` on (0 the boot sector),
// read to or written from the buffer: on a drive on a disk image. The
// result is AX: 0 when done, else the error as MS-DOS gives it (AH the
// BIOS's status, AL the device's error: 0101h no such drive, 0300h write
// protected, 0408h a sector past the drive, 800Ch a drive with no sectors,
// as a host folder is, 8002h no disk in the drive).
word dos_absolute_read(Dos& m, byte drive, word first, word count, FarPointer buffer);
word dos_absolute_write(Dos& m, byte drive, word first, word count, FarPointer buffer);

// --- Drive and folders (dos_folders.cpp) -------------------------------------
//
// A drive is known by its index (A: is 0, which 0Eh and 19h use) or by its
// number (1 is A:, 0 the current drive), as FCBs and most drive calls give
// it. C: is always there; the others as the machine's devices say. Folder
// names resolve as file names do.

// Where names start: the current drive and each drive's current folder.
CurrentFolders current_folders(Dos& m);
// The drive a parsed path is on.
Drive& drive_of(Dos& m, const DosPath& path);
// The index of the drive a number names, when that drive is there.
std::optional<byte> drive_numbered(Dos& m, byte number);
// The drive a number names when it is there and ready; nullptr when it is
// not there, or when it has no disk (dos_not_ready raised).
Drive* dos_ready_drive(Dos& m, byte number);
// A drive with no disk, met by a call: "Not ready reading drive A" as a
// critical error, asked about at once while COMMAND.COM runs its own
// command (until an answer other than Retry), else left for INT 24h after
// the call. Gives the error the call fails with.
DosError dos_not_ready(Dos& m, byte drive);
// LASTDRIVE: the drive letters there are, 5 (A: to E:, DOS's default) or up
// to the last drive there is.
byte dos_last_drive(Dos& m);

// 0Eh: selects a drive when it is there; gives LASTDRIVE.
byte dos_select_drive(Dos& m, byte drive);
// 19h: the current drive's index.
byte dos_current_drive(Dos& m);
// 36h: a drive's geometry from its capacity and free space, for a drive
// number; nullopt for a drive there is not (the dispatcher answers FFFFh).
struct DiskSpace {
  word sectors_per_cluster, free_clusters, bytes_per_sector, total_clusters;
};
std::optional<DiskSpace> dos_disk_space(Dos& m, byte drive);
// 1Fh (the current drive), 32h (DL a drive number): the drive's parameter
// block, as 36h describes the drive: 512-byte sectors, clusters of 36h's
// sectors, 2 FATs, a root of 512 entries, the media byte (F0h for A: and
// B:, F8h for a fixed disk), the next drive's block; nullopt for a drive
// there is not (AL = FFh). The block is brought up to date first.
std::optional<FarPointer> dos_drive_parameters(Dos& m, byte drive);
// 52h: the list of lists (the parameter blocks, the file tables, the CLOCK$
// and CON devices, the largest sector, the current directories brought up
// to date, the block devices, LASTDRIVE, the NUL device); the word before
// it is the first memory block's segment.
FarPointer dos_list_of_lists(Dos& m);
// 0Dh: writes back what DOS buffers: the drive writes through, so nothing.
void dos_disk_reset(Dos& m);
// 1Bh (the current drive), 1Ch (DL a drive number): the drive's
// allocation as 36h gives it, and its media byte, in its parameter block;
// nullopt for a drive there is not (AL = FFh).
struct AllocationInfo {
  byte sectors_per_cluster;
  word bytes_per_sector, total_clusters;
  FarPointer media_byte;
};
std::optional<AllocationInfo> dos_allocation_info(Dos& m, byte drive);
// 44h 08h: 0 for A: and B:, the floppy drives, 1 (a fixed disk) for the
// others; 44h 09h: 0, a local drive. A drive there is not: invalid drive.
DosResult<word> dos_removable(Dos& m, byte drive);
DosResult<word> dos_remote(Dos& m, byte drive);
// 39h, 3Ah, 3Bh: make, remove and change to a folder.
DosResult<word> dos_make_directory(Dos& m, segment seg, near_ptr name);
DosResult<word> dos_remove_directory(Dos& m, segment seg, near_ptr name);
DosResult<word> dos_change_directory(Dos& m, segment seg, near_ptr name);
// 47h: the current directory of a drive number, without the drive or the
// leading "\", written ASCIZ at seg:buffer (64 bytes at most).
DosResult<word> dos_current_directory(Dos& m, byte drive, segment seg, near_ptr buffer);

// --- Finding files (dos_find.cpp) -------------------------------------------
//
// 4Eh and 4Fh search a folder of drive C: for names that match a pattern
// with wildcards ("*" fills the rest of the name or extension with "?",
// "?" matches any one character, the 8.3 parts matched apart, as MS-DOS
// matches them) and the attributes asked for: files always, folders with
// 10h ("." and ".." in a subfolder too), no volume label. Each found entry
// fills the transfer area: attribute at 15h, time 16h, date 18h (DOS
// forms, from the host's modification time), size 1Ah, name 1Eh (ASCIZ);
// its first 21 bytes keep the search, so 4Fh goes on where 4Eh left.
// Entries come in DOS-name order. No match: no more files (12h).

// 1Ah, 2Fh: the disk transfer area, PSP:0080h at the start.
void dos_set_transfer_area(Dos& m, FarPointer area);
FarPointer dos_transfer_area(Dos& m);
DosResult<word> dos_find_first(Dos& m, segment seg, near_ptr pattern, word attributes);
DosResult<word> dos_find_next(Dos& m);

DosStamp dos_stamp(std::int64_t seconds);
// The host time (seconds since 1970) of a DOS time and date, local time.
std::int64_t host_seconds(DosStamp stamp);

// --- Process (dos_process.cpp) ---------------------------------------------

// 4Ch: ends the program with its return code; 00h and INT 20h with 0.
void dos_terminate(Dos& m, byte return_code);
// 31h: the program ends staying resident; the first program ends the run
// with it, a child keeps `paragraphs` of its block and returns to its parent.
void dos_stay_resident(Dos& m, byte return_code, word paragraphs);
// 4Bh 00h: loads the program named at `name` (resolved as open resolves
// it) and starts it as a child. The parameter block gives its environment
// (0: a copy of the parent's), its command tail and two FCBs. Its prefix
// names the parent; it inherits the parent's handles (those not opened with
// bit 7 of the mode); its memory comes from the chain (the parent must have
// freed some: insufficient memory otherwise). Gives the child's start
// registers; `parent` is what the parent gets back, carry clear, when the
// child ends, with its handles and transfer area as they were, INT 22h-24h
// and CS:IP from the child's prefix (EXEC puts the parent's there), and the
// child's blocks freed.
//
// start false is 4Bh 01h, load without running, for a debugger: the block's
// words at 0Eh and 12h get the child's SS:SP and CS:IP, the child becomes
// the current program, and `parent` comes back (carry clear) at once; when
// the debugger runs the child and it ends, the parent gets these registers
// again. At most 16 children run one above another (then insufficient
// memory).
DosResult<Registers> dos_execute(Dos& m, FarPointer name, FarPointer parameters, const Registers& parent,
                                 bool start = true);
// 4Bh 03h: loads a file as an overlay at the segment the block's first word
// gives, an MZ executable's relocations plus its second word; no prefix or
// memory is given.
DosResult<word> dos_load_overlay(Dos& m, FarPointer name, FarPointer parameters);
// 4Dh: how the last child ended (AH: 0 normal, 1 Ctrl-C, 3 resident) and
// its return code (AL), once: 0 after that, and before any child.
word dos_child_return_code(Dos& m);
// 58h: AL 00h gives the allocation strategy 48h follows (0 first fit,
// 1 best fit, 2 last fit); 01h sets it from BX. Any other: invalid function.
DosResult<word> dos_allocation_strategy(Dos& m, byte subfunction, word strategy);
// 48h: a block of memory from the chain for the running program; its
// segment, or insufficient memory with the largest free block's size.
// 49h: frees a block; 4Ah: resizes one (the program's own included), or
// insufficient memory with the largest size it could have.
DosResult<word> dos_allocate(Dos& m, word paragraphs, word& largest);
DosResult<word> dos_free(Dos& m, segment block);
DosResult<word> dos_resize(Dos& m, segment block, word paragraphs, word& largest);
// 51h, 62h: the running program's prefix.
segment dos_current_psp(Dos& m);
// What COMMAND.COM does for a program it runs: the tail's first two words
// parsed into the prefix's FCBs at 5Ch and 6Ch with 29h's rules (leading
// separators skipped).
void dos_parse_tail_into_fcbs(Dos& m, segment psp);
// AX as DOS starts a program: AL FFh when the drive its first FCB names
// does not exist, else 00h; AH the same for the second.
word dos_start_ax(Dos& m, segment psp);
// INT 24h's default handler, as COMMAND.COM's asks: the device's error on
// the console, then "Abort, Retry, Ignore, Fail?" until one of them is
// typed; its answer for AL (0 ignore, 1 retry, 2 abort, 3 fail). Fail
// when no key can come.
byte dos_ask_critical_error(Dos& m);
// 26h: a new prefix at `at`, a copy of the running program's with INT 22h,
// 23h and 24h as they now stand at 0Ah, 0Eh and 12h and no parent (16h is
// 0); its memory top stays the running program's. A DOS 1 program loads a
// program above it and jumps there.
void dos_create_psp(Dos& m, segment at);
// 55h: the same prefix, made a child of the running program (16h), with
// `memory_top` at 02h, and made the current prefix, as EXEC makes its own.
// When that process ends, control goes to its prefix's 0Ah with the
// registers of the call that made it current (55h or 50h), and the prefix
// at its 16h is current again.
void dos_create_child_psp(Dos& m, segment at, segment memory_top, const Registers& caller);

}  // namespace pc
