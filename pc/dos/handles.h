// A process's file handles: DOS's bounded job file table.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "pc/core/dos_error.h"
#include "pc/core/types.h"
#include "pc/host/drive.h"

namespace pc {

// As many handles as DOS gives a process by default, the five standard
// ones included, and the most 67h may give it.
constexpr word handle_table_size = 20;
constexpr word most_handles = 255;

namespace handle {
constexpr word standard_input = 0;
constexpr word standard_output = 1;
constexpr word standard_error = 2;
constexpr word standard_aux = 3;
constexpr word standard_printer = 4;
}  // namespace handle

// The character devices: behind the standard handles, and what DOS's device
// names open (dos_devices.h).
enum class CharacterDevice {
  console,    // CON
  aux,        // AUX, COM1-COM4: no serial port; writes go nowhere, reads give nothing
  printer,    // PRN, LPT1: printer 0
  printer_1,  // LPT2
  printer_2,  // LPT3
  nul,        // NUL: writes vanish, reads give end of file
  clock,      // CLOCK$: reads give the date and time as its driver does (6 bytes); writes set nothing
};

// The host's standard input or output when it is a file or a pipe: a file
// to DOS, as a command line's "<" or ">" opened it, read or written in
// order through the keyboard's redirected input or the standard output.
struct StandardStream {
  enum Direction { input, output } direction;
  dword position = 0;  // the bytes it has passed: its file pointer
};

// C:\COMMAND.COM opened for reading: its bytes, which DOS holds rather
// than the host folder (pc/dos/command_com.h).
struct ResidentFile {
  std::vector<byte> bytes;
  dword position = 0;
};

class HostFile;

// The open files that hold bytes for the host: DOS's disk buffers. Bytes
// written wait in their file's buffer and go to the host in one write a
// buffer; bytes read come from one host read a buffer. What one open file
// holds is flushed or forgotten before another reaches the same host bytes,
// so that every handle sees every byte written; and all of it before any
// service that looks at the drive another way (flush_all()).
class FileBuffers {
 public:
  FileBuffers() = default;
  FileBuffers(const FileBuffers&) = delete;
  FileBuffers& operator=(const FileBuffers&) = delete;
  // Every waiting byte to the host, and every byte read ahead forgotten.
  void flush_all();
  // The same for every file but `keep`, before `keep` reaches the host.
  void flush_others(const HostFile* keep);
  // Whether any bytes wait, and since when (a host steady-clock reading, in
  // milliseconds).
  bool waiting() const { return waiting_since_ >= 0; }
  // flush_all() once a byte has waited longest_wait or more: what a run
  // that ends without closing its files (SIGKILL) may lose.
  static constexpr std::int64_t longest_wait_ms = 250;
  void flush_when_due();

 private:
  friend class HostFile;
  void hold(HostFile* f);
  void release(HostFile* f);
  void note_waiting();
  std::vector<HostFile*> held_;
  std::int64_t waiting_since_ = -1;
  // Counts the changes made to host files: bytes read ahead, or a size
  // seen, before the last change are not trusted.
  std::uint64_t generation_ = 0;
};

// An open file of a drive, closed with its last handle; the drive it came
// from hears of its opening and closing. Buffered through the machine's
// `buffers`, which must outlive it.
class HostFile {
 public:
  HostFile(int fd, Access access, Drive* drive, FileBuffers& buffers)
      : fd_(fd), access_(access), drive_(drive), buffers_(&buffers) {
    if (drive_) drive_->opened(fd_);
  }
  ~HostFile();
  HostFile(HostFile&& other) noexcept;
  HostFile& operator=(HostFile&&) = delete;
  HostFile(const HostFile&) = delete;

  // The host's file, with nothing of it held, for a use that may change
  // it (its size, its time).
  int fd() {
    flush();
    ++buffers_->generation_;
    return fd_;
  }
  // The host's descriptor, to name the file to its drive (its bytes may
  // still be held here).
  int descriptor() const { return fd_; }
  Access access() const { return access_; }
  Drive* drive() const { return drive_; }
  // The file pointer: 32 bits, as DOS keeps it.
  dword position = 0;

  // The size as DOS sees it, the bytes waiting included.
  std::uint64_t size();
  // Up to out.size() bytes at the pointer, which moves past them; fewer at
  // the end. nullopt when the host refuses before a byte is read. The drive
  // hears of each write that reaches the host.
  std::optional<std::size_t> read(std::span<byte> out);
  // The bytes at the pointer, which moves past them (the caller has found
  // room for them); how many the host took.
  std::size_t write(std::span<const byte> data);
  // Waiting bytes to the host (false when it refused some); what was read
  // ahead and the size forgotten.
  bool flush();

 private:
  friend class FileBuffers;
  static constexpr std::size_t buffer_size = 32 * 1024;
  std::size_t write_through(std::uint64_t at, std::span<const byte> data);
  void forget() {
    ahead_.clear();
    size_.reset();
  }
  // Forgets what an earlier generation of the host's files gave.
  void refresh() {
    if (seen_ != buffers_->generation_) forget();
  }
  int fd_;
  Access access_;
  Drive* drive_;
  FileBuffers* buffers_;  // never null
  std::vector<byte> waiting_;       // written at waiting_at_, not yet on the host
  std::uint64_t waiting_at_ = 0;
  std::vector<byte> ahead_;         // the host's bytes from ahead_at_ on
  std::uint64_t ahead_at_ = 0;
  std::optional<std::uint64_t> size_;  // the host's size, as last seen
  std::uint64_t seen_ = 0;          // the generation ahead_ and size_ are of
  bool held_ = false;               // in buffers_'s list
};

// What a handle refers to: DOS's entry for one open file or device, which
// the handles that 45h and 46h duplicate share (file pointer included).
struct OpenFile {
  explicit OpenFile(CharacterDevice d) : target(d) {}
  explicit OpenFile(HostFile f) : target(std::move(f)) {}
  explicit OpenFile(StandardStream s) : target(s) {}
  explicit OpenFile(ResidentFile r) : target(std::move(r)) {}
  std::variant<CharacterDevice, HostFile, StandardStream, ResidentFile> target;
  bool binary = false;   // a device set to raw mode (44h 01h, bit 5)
  bool written = false;  // a file written since it was opened (44h 00h, bit 6 clear)
  bool inherited = true;  // passed to a child (open mode bit 7 clear)
};

class HandleTable {
 public:
  // Handles 0 to 4 open on the console, AUX and PRN; handle 0 on the
  // standard input stream when input is redirected, handle 1 on the
  // standard output stream when output is.
  HandleTable(bool input_redirected = false, bool output_redirected = false);

  // The lowest free handle for the file, or too many open files.
  DosResult<word> add(HostFile file);
  DosResult<word> add(CharacterDevice device);
  DosResult<word> add(ResidentFile file);
  // nullptr for a handle that is not open.
  OpenFile* find(word handle);
  bool close(word handle);
  // 45h: the lowest free handle, sharing handle's open file.
  DosResult<word> duplicate(word handle);
  // 46h: makes `to` share `from`'s open file, closing what `to` had.
  DosResult<word> force_duplicate(word from, word to);
  // What a child gets: the handles whose files are inherited, the others closed.
  void keep_inherited();
  // 67h: room for `count` handles, handle_table_size at least and
  // most_handles at most; too many open files when a handle at or past the
  // new size is open.
  DosResult<word> set_size(word count);
  word size() const { return static_cast<word>(slots_.size()); }

 private:
  DosResult<word> add(std::shared_ptr<OpenFile> file);
  std::vector<std::shared_ptr<OpenFile>> slots_ = std::vector<std::shared_ptr<OpenFile>>(handle_table_size);
};

}  // namespace pc
