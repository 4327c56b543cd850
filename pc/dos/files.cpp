// The DOS file-handle services over the drives and the standard devices.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "pc/dos/command_com.h"
#include "pc/dos/device_names.h"
#include "pc/dos/names.h"
#include "pc/dos/services.h"

namespace pc {

namespace {

namespace attribute = file_attribute;

constexpr byte access_bits = 0x07;
constexpr byte reserved_bit = 0x08;
constexpr std::size_t console_line_capacity = 128;
// The largest file the drive keeps: a FAT16 file's limit.
constexpr std::uint64_t largest_file = 0x7FFFFFFF;

DosResult<DosPath> read_name(Dos& m, segment seg, near_ptr name) {
  std::optional<std::vector<byte>> text = m.memory().read_asciz(seg, name, max_dos_name);
  if (!text) return DosError::path_not_found;
  return parse_dos_name(*text, current_folders(m));
}

// C:\COMMAND.COM as DOS holds it, when the host folder has no such file.
bool resident(Dos& m, const DosPath& path) {
  if (!is_command_com(path)) return false;
  DosResult<word> host = drive_of(m, path).attributes(path);
  return host.failed() && host.error() == DosError::file_not_found;
}


DosResult<word> add_handle(Dos& m, Drive& drive, DosResult<int> fd, Access access, bool made = false) {
  if (fd.failed()) return fd.error();
  if (made) drive.modified(fd.value());  // a created file is one to back up
  return m.handles().add(HostFile(fd.value(), access, &drive, m.file_buffers()));
}

// A device name opens its device, wherever the folders on the way exist
// (so that "DIR\NUL" tells whether DIR is a folder, as under DOS).
std::optional<DosResult<word>> open_device(Dos& m, const DosPath& path) {
  std::optional<CharacterDevice> device = device_named(path);
  if (!device) return std::nullopt;
  DosResult<word> folder = drive_of(m, path).find_folder(path);
  if (folder.failed()) return DosResult<word>(folder.error());
  return m.handles().add(*device);
}

// The printer behind a printer device.
word printer_of(CharacterDevice d) {
  return d == CharacterDevice::printer_1 ? 1 : d == CharacterDevice::printer_2 ? 2 : 0;
}

bool readable(const HostFile& f) { return f.access() != Access::write; }
bool writable(const HostFile& f) { return f.access() != Access::read; }

word read_console(Dos& m, segment seg, near_ptr buffer, word count) {
  if (!m.keyboard().is_terminal()) {
    // Redirected input is a file: its bytes as they are, as many as asked
    // for until its end.
    std::vector<byte> taken(count);
    taken.resize(m.keyboard().read_bytes(taken));
    m.memory().write_run(seg, buffer, taken);
    m.work().charge(taken.size());
    return static_cast<word>(taken.size());
  }
  // A line typed: its keys count as they are read.
  // The line is given with CR LF, and the LF shown after the CR the editor
  // showed; the line is DOS's template for the next one.
  if (m.console_line.empty()) {
    ConsoleLine line = read_console_line(m, console_line_capacity, m.console_template);
    if (m.ended() || m.break_requested) return 0;  // ended, or to be asked again after INT 23h
    m.console_line.assign(line.characters.begin(), line.characters.end());
    m.console_template = line.characters;
    if (!line.ended_by_input_end) {
      constexpr byte line_feed = '\n';
      write_standard_output(m, std::span<const byte>(&line_feed, 1));
      m.console_line.push_back('\r');
      m.console_line.push_back('\n');
    }
  }
  std::vector<byte> taken;
  while (taken.size() < count && !m.console_line.empty()) {
    taken.push_back(m.console_line.front());
    m.console_line.pop_front();
  }
  m.memory().write_run(seg, buffer, taken);
  return static_cast<word>(taken.size());
}

// Handle 1 redirected: the bytes to the host's output.
DosResult<word> write_stream(Dos& m, OpenFile& f, std::span<const byte> bytes) {
  StandardStream& stream = std::get<StandardStream>(f.target);
  if (stream.direction != StandardStream::output) return DosError::access_denied;
  f.written = true;
  if (!bytes.empty() && m.standard_output()) m.standard_output()->write(bytes);
  stream.position += static_cast<dword>(bytes.size());
  return static_cast<word>(bytes.size());
}

// What a file gives at its pointer, moving the pointer on: a file of the
// drive, C:\COMMAND.COM's bytes, or redirected input in order; as many as
// `out` holds, fewer at the end. nullopt for a character device, which
// reads its own way.
std::optional<DosResult<std::size_t>> read_from(Dos& m, OpenFile& f, std::span<byte> out) {
  if (HostFile* file = std::get_if<HostFile>(&f.target)) {
    if (!readable(*file)) return DosError::access_denied;
    std::optional<std::size_t> got = file->read(out);
    if (!got) return DosError::access_denied;
    return *got;
  }
  if (ResidentFile* r = std::get_if<ResidentFile>(&f.target)) {
    std::size_t from = std::min<std::size_t>(r->position, r->bytes.size());
    std::size_t n = std::min(out.size(), r->bytes.size() - from);
    std::copy_n(r->bytes.begin() + static_cast<std::ptrdiff_t>(from), n, out.begin());
    r->position += static_cast<dword>(n);
    return n;
  }
  if (StandardStream* stream = std::get_if<StandardStream>(&f.target)) {
    if (stream->direction != StandardStream::input) return DosError::access_denied;
    std::size_t n = m.keyboard().read_bytes(out);
    stream->position += static_cast<dword>(n);
    return n;
  }
  return std::nullopt;
}

// Writes the bytes at the file pointer, as far as the 2 GiB limit of a file
// and the free space of the drive allow; gives how many, as DOS gives fewer
// on a full disk.
word put_bytes(HostFile& f, std::span<const byte> bytes) {
  std::uint64_t room = f.position >= largest_file ? 0 : largest_file - f.position;
  std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), room));
  std::uint64_t old_size = f.size();
  if (f.position + n > old_size) {
    std::uint64_t free = f.drive()->free_space();
    std::uint64_t gap = f.position > old_size ? f.position - old_size : 0;
    std::uint64_t growth = f.position + n - old_size;
    if (growth > free) n = gap >= free ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(n, free - gap));
  }
  const std::size_t done = f.write(bytes.first(n));
  std::uint64_t new_size = std::max<std::uint64_t>(old_size, done ? f.position : old_size);
  f.drive()->grew(static_cast<std::int64_t>(new_size) - static_cast<std::int64_t>(old_size));
  f.drive()->resized(f.descriptor(), new_size);
  return static_cast<word>(done);
}

DosResult<word> write_file(Dos& m, HostFile& f, segment seg, near_ptr data, word count) {
  if (!writable(f)) return DosError::access_denied;
  if (count == 0) {
    if (f.position > largest_file) return 0;
    std::uint64_t old_size = f.size();
    if (f.position > old_size && f.position - old_size > f.drive()->free_space()) return DosError::access_denied;
    if (ftruncate(f.fd(), f.position) != 0) return DosError::access_denied;
    f.drive()->modified(f.fd());
    f.drive()->grew(static_cast<std::int64_t>(f.position) - static_cast<std::int64_t>(old_size));
    f.drive()->resized(f.descriptor(), f.position);
    return 0;
  }
  // Straight from the program's memory where it is one run.
  Memory::Run run = m.memory().run(seg, data, count);
  if (run.second.empty()) return put_bytes(f, run.first);
  return put_bytes(f, m.memory().read_run(seg, data, count));
}

// Writes to a device; gives the bytes it took, all but from a printer that
// failed, whose error is then DOS's critical error for INT 24h.
word write_device(Dos& m, const OpenFile& f, std::span<const byte> bytes) {
  CharacterDevice device = std::get<CharacterDevice>(f.target);
  switch (device) {
    case CharacterDevice::console:
      if (bytes.empty()) break;
      m.console().write(bytes);
      show_on_screen(m, bytes, f.binary);
      break;
    case CharacterDevice::aux:  // no serial port: the bytes go nowhere
    case CharacterDevice::nul:
    case CharacterDevice::clock:  // the host's clock is never set
      break;
    case CharacterDevice::printer:
    case CharacterDevice::printer_1:
    case CharacterDevice::printer_2: {
      namespace status = printer_status;
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        byte s = m.printers().print(printer_of(device), bytes[i]);
        if (!(s & (status::time_out | status::io_error | status::out_of_paper))) continue;
        constexpr byte character_write = critical::character_device | critical::write;
        constexpr byte fail_retry_ignore = critical::fail_allowed | critical::retry_allowed | critical::ignore_allowed;
        constexpr byte out_of_paper = 0x09, write_fault = 0x0A;
        const bool paper = s & status::out_of_paper;
        const char* name = device == CharacterDevice::printer     ? "PRN"
                           : device == CharacterDevice::printer_1 ? "LPT2"
                                                                  : "LPT3";
        m.critical_error = CriticalError{
            character_write | fail_retry_ignore, paper ? out_of_paper : write_fault,
            {dos_data_segment, dos_data::prn_header},
            std::string(paper ? "Out of paper" : "Write fault") + " error writing device " + name,
            static_cast<word>(i)};
        return static_cast<word>(i);
      }
      break;
    }
  }
  return static_cast<word>(bytes.size());
}

// The device information bits of 44h 00h.
namespace bit {
constexpr word console_input = 0x01, console_output = 0x02, nul = 0x04, clock = 0x08, special = 0x10, raw = 0x20;
constexpr word not_at_end = 0x40, device = 0x80, output_until_busy = 0x2000;
constexpr word device_high = 0x8000;  // set for every character device, as MS-DOS answers (CON: 80D3h)
constexpr word not_written = 0x40;
}  // namespace bit

}  // namespace

DosResult<word> dos_create(Dos& m, segment seg, near_ptr name, word attributes) {
  if (attributes & (attribute::volume_label | attribute::directory)) return DosError::access_denied;
  DosResult<DosPath> path = read_name(m, seg, name);
  if (path.failed()) return path.error();
  if (auto device = open_device(m, path.value())) return *device;
  if (resident(m, path.value())) return DosError::access_denied;  // a read-only file
  Drive& drive = drive_of(m, path.value());
  return add_handle(m, drive, drive.create(path.value(), attributes & attribute::read_only), Access::read_write, true);
}

DosResult<word> dos_open(Dos& m, segment seg, near_ptr name, byte mode) {
  byte access = mode & access_bits;
  if (access > static_cast<byte>(Access::read_write) || (mode & reserved_bit)) return DosError::invalid_access_code;
  DosResult<DosPath> path = read_name(m, seg, name);
  if (path.failed()) return path.error();
  constexpr byte not_inherited = 0x80;
  DosResult<word> h = [&] {
    if (auto device = open_device(m, path.value())) return *device;
    if (resident(m, path.value())) {
      if (static_cast<Access>(access) != Access::read) return DosResult<word>(DosError::access_denied);
      return m.handles().add(ResidentFile{command_com_image()});
    }
    Drive& drive = drive_of(m, path.value());
    return add_handle(m, drive, drive.open(path.value(), static_cast<Access>(access)), static_cast<Access>(access));
  }();
  if (!h.failed() && (mode & not_inherited)) m.handles().find(h.value())->inherited = false;
  return h;
}

// Closing a handle writes what its file holds, even while another handle
// keeps it open, as DOS's close does (the way a program commits a file
// through a duplicate handle).
DosResult<word> dos_close(Dos& m, word handle) {
  if (OpenFile* f = m.handles().find(handle))
    if (HostFile* file = std::get_if<HostFile>(&f->target)) file->flush();
  if (!m.handles().close(handle)) return DosError::invalid_handle;
  return 0;
}

DosResult<word> dos_read(Dos& m, word handle, segment seg, near_ptr buffer, word count) {
  OpenFile* f = m.handles().find(handle);
  if (!f) return DosError::invalid_handle;
  if (HostFile* file = std::get_if<HostFile>(&f->target)) {
    // Straight into the program's memory, in its one or two runs.
    if (!readable(*file)) return DosError::access_denied;
    Memory::Run run = m.memory().run(seg, buffer, count);
    std::optional<std::size_t> got = file->read(run.first);
    if (got && *got == run.first.size() && !run.second.empty()) {
      std::optional<std::size_t> more = file->read(run.second);
      got = more ? std::optional<std::size_t>(*got + *more) : std::nullopt;
    }
    if (!got) return DosError::access_denied;
    m.work().charge(*got);
    return static_cast<word>(*got);
  }
  std::vector<byte> data(count);
  if (std::optional<DosResult<std::size_t>> got = read_from(m, *f, data)) {
    if (got->failed()) return got->error();
    data.resize(got->value());
    m.memory().write_run(seg, buffer, data);
    m.work().charge(data.size());
    return static_cast<word>(data.size());
  }
  switch (std::get<CharacterDevice>(f->target)) {
    case CharacterDevice::console:
      return read_console(m, seg, buffer, count);
    case CharacterDevice::aux:
    case CharacterDevice::printer:
    case CharacterDevice::printer_1:
    case CharacterDevice::printer_2:
    case CharacterDevice::nul:
      return 0;  // nothing comes from them: end of file
    case CharacterDevice::clock: {
      // As the clock driver gives it: the days since 1 January 1980, then
      // minutes, hours, hundredths and seconds.
      LocalTime t = dos_date_and_time(m);
      auto days_from_civil = [](int y, unsigned mo, unsigned d) {
        y -= mo <= 2;
        const int era = (y >= 0 ? y : y - 399) / 400;
        const unsigned yoe = static_cast<unsigned>(y - era * 400);
        const unsigned doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
        const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        return era * 146097 + static_cast<int>(doe);
      };
      const int days = days_from_civil(t.year, t.month, t.day) - days_from_civil(1980, 1, 1);
      const byte record[6] = {low_byte(static_cast<word>(days)), high_byte(static_cast<word>(days)), t.minute, t.hour,
                              t.hundredths, t.second};
      const word n = std::min<word>(count, sizeof record);
      m.memory().write_run(seg, buffer, std::span<const byte>(record, n));
      return n;
    }
  }
  return 0;
}

DosResult<word> dos_write(Dos& m, word handle, segment seg, near_ptr data, word count) {
  OpenFile* f = m.handles().find(handle);
  if (!f) return DosError::invalid_handle;
  m.work().charge(count);
  if (HostFile* file = std::get_if<HostFile>(&f->target)) {
    f->written = true;
    return write_file(m, *file, seg, data, count);
  }
  if (std::holds_alternative<StandardStream>(f->target)) {
    // Straight from the program's memory where it is one run, as to a file.
    Memory::Run run = m.memory().run(seg, data, count);
    if (run.second.empty()) return write_stream(m, *f, run.first);
    return write_stream(m, *f, m.memory().read_run(seg, data, count));
  }
  if (std::holds_alternative<ResidentFile>(f->target)) return DosError::access_denied;
  return write_device(m, *f, m.memory().read_run(seg, data, count));
}

bool standard_input_typed(Dos& m) {
  OpenFile* f = m.handles().find(handle::standard_input);
  const CharacterDevice* device = f ? std::get_if<CharacterDevice>(&f->target) : nullptr;
  return device && *device == CharacterDevice::console && m.keyboard().is_terminal();
}

std::optional<byte> read_standard_input(Dos& m) {
  OpenFile* f = m.handles().find(handle::standard_input);
  if (!f) return std::nullopt;
  byte b;
  std::optional<DosResult<std::size_t>> got = read_from(m, *f, std::span<byte>(&b, 1));
  if (!got) {
    // The console with no terminal for input: its bytes as they come.
    if (std::get<CharacterDevice>(f->target) != CharacterDevice::console) return std::nullopt;
    got = m.keyboard().read_bytes(std::span<byte>(&b, 1));
  }
  if (got->failed() || got->value() != 1) return std::nullopt;
  return b;
}

bool standard_input_ready(Dos& m) {
  OpenFile* f = m.handles().find(handle::standard_input);
  if (!f) return false;
  if (HostFile* file = std::get_if<HostFile>(&f->target)) return readable(*file) && file->position < file->size();
  if (ResidentFile* r = std::get_if<ResidentFile>(&f->target)) return r->position < r->bytes.size();
  const StandardStream* stream = std::get_if<StandardStream>(&f->target);
  const CharacterDevice* device = std::get_if<CharacterDevice>(&f->target);
  bool from_input = stream ? stream->direction == StandardStream::input : *device == CharacterDevice::console;
  return from_input && m.keyboard().key_ready();
}

void write_standard_output(Dos& m, std::span<const byte> bytes) {
  m.work().charge(bytes.size());
  OpenFile* f = m.handles().find(handle::standard_output);
  if (!f) return;  // closed: the bytes go nowhere
  if (HostFile* file = std::get_if<HostFile>(&f->target)) {
    f->written = true;
    if (writable(*file)) put_bytes(*file, bytes);
    return;
  }
  if (std::holds_alternative<StandardStream>(f->target)) {
    write_stream(m, *f, bytes);
    return;
  }
  if (std::holds_alternative<ResidentFile>(f->target)) return;  // read only
  write_device(m, *f, bytes);
}

DosResult<word> dos_delete(Dos& m, segment seg, near_ptr name) {
  DosResult<DosPath> path = read_name(m, seg, name);
  if (path.failed()) return path.error();
  if (device_named(path.value())) return DosError::access_denied;  // a device is no file to delete
  if (resident(m, path.value())) return DosError::access_denied;
  return drive_of(m, path.value()).remove(path.value());
}

DosResult<word> dos_get_attributes(Dos& m, segment seg, near_ptr name) {
  DosResult<DosPath> path = read_name(m, seg, name);
  if (path.failed()) return path.error();
  if (device_named(path.value())) return 0;
  if (resident(m, path.value())) return command_com_attributes;
  return drive_of(m, path.value()).attributes(path.value());
}

DosResult<word> dos_set_attributes(Dos& m, segment seg, near_ptr name, word attributes) {
  DosResult<DosPath> path = read_name(m, seg, name);
  if (path.failed()) return path.error();
  if (device_named(path.value()) || resident(m, path.value()) ||
      (attributes & (attribute::volume_label | attribute::directory)))
    return DosError::access_denied;
  Drive& drive = drive_of(m, path.value());
  DosResult<word> now = drive.attributes(path.value());
  if (now.failed()) return now.error();
  if (now.value() & attribute::directory) return DosError::access_denied;
  DosResult<word> done = drive.set_read_only(path.value(), attributes & attribute::read_only);
  if (done.failed()) return done;
  return drive.set_archive(path.value(), attributes & attribute::archive);
}

DosResult<word> dos_duplicate(Dos& m, word handle) { return m.handles().duplicate(handle); }

DosResult<word> dos_force_duplicate(Dos& m, word from, word to) { return m.handles().force_duplicate(from, to); }

DosResult<word> dos_rename(Dos& m, segment seg, near_ptr name, segment new_seg, near_ptr new_name) {
  DosResult<DosPath> from = read_name(m, seg, name);
  if (from.failed()) return from.error();
  DosResult<DosPath> to = read_name(m, new_seg, new_name);
  if (to.failed()) return to.error();
  if (device_named(from.value()) || device_named(to.value()) || resident(m, from.value()) || resident(m, to.value()))
    return DosError::access_denied;
  // A file stays on its drive, as its directory entry does.
  if (from.value().drive != to.value().drive) return DosError::not_same_device;
  return drive_of(m, from.value()).rename(from.value(), to.value());
}

DosResult<word> dos_create_new(Dos& m, segment seg, near_ptr name, word attributes) {
  if (attributes & (attribute::volume_label | attribute::directory)) return DosError::access_denied;
  DosResult<DosPath> path = read_name(m, seg, name);
  if (path.failed()) return path.error();
  if (device_named(path.value()) || resident(m, path.value())) return DosError::file_exists;
  Drive& drive = drive_of(m, path.value());
  return add_handle(m, drive, drive.create_new(path.value(), attributes & attribute::read_only), Access::read_write,
                    true);
}

DosResult<word> dos_create_temporary(Dos& m, segment seg, near_ptr path, word attributes) {
  std::optional<std::vector<byte>> folder = m.memory().read_asciz(seg, path, max_dos_name - 13);
  if (!folder) return DosError::path_not_found;
  // A name of eight hexadecimal digits from the clock, the next one while
  // the name is taken.
  LocalTime t = m.now();
  dword seed = static_cast<dword>(((t.hour * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths);
  for (dword attempt = 0; attempt < 256; ++attempt) {
    char name[9];
    std::snprintf(name, sizeof name, "%08X", static_cast<unsigned>(seed + attempt));
    std::vector<byte> full = *folder;
    if (!full.empty() && full.back() != '\\' && full.back() != '/' && full.back() != ':') full.push_back('\\');
    full.insert(full.end(), name, name + 8);
    full.push_back(0);
    m.memory().write_bytes(seg, path, full);
    DosResult<word> h = dos_create_new(m, seg, path, attributes);
    if (!h.failed() || h.error() != DosError::file_exists) return h;
  }
  return DosError::access_denied;
}

DosResult<word> dos_set_handle_count(Dos& m, word count) { return m.handles().set_size(count); }

DosResult<word> dos_commit(Dos& m, word handle) {
  OpenFile* f = m.handles().find(handle);
  if (!f) return DosError::invalid_handle;
  if (HostFile* file = std::get_if<HostFile>(&f->target)) {
    fsync(file->fd());
    if (file->drive()) file->drive()->committed(file->fd());
  }
  return 0;
}

DosResult<word> dos_device_information(Dos& m, word handle) {
  OpenFile* f = m.handles().find(handle);
  if (!f) return DosError::invalid_handle;
  // A file gives its drive's index; a redirected standard stream is a file
  // of drive C:.
  if (!std::holds_alternative<CharacterDevice>(f->target)) {
    const HostFile* file = std::get_if<HostFile>(&f->target);
    byte drive = file && file->drive() ? file->drive()->index() : drive_index::c;
    return static_cast<word>(drive | (f->written ? 0 : bit::not_written));
  }
  word info = bit::device_high | bit::device | bit::not_at_end | (f->binary ? bit::raw : 0);
  switch (std::get<CharacterDevice>(f->target)) {
    case CharacterDevice::console: info |= bit::console_input | bit::console_output | bit::special; break;
    case CharacterDevice::nul: info = static_cast<word>((info & ~bit::not_at_end) | bit::nul); break;
    case CharacterDevice::printer:
    case CharacterDevice::printer_1:
    case CharacterDevice::printer_2: info |= bit::output_until_busy; break;
    case CharacterDevice::aux: break;
    case CharacterDevice::clock: info |= bit::clock; break;
  }
  return info;
}

DosResult<word> dos_set_device_information(Dos& m, word handle, word information) {
  OpenFile* f = m.handles().find(handle);
  if (!f) return DosError::invalid_handle;
  if (!std::holds_alternative<CharacterDevice>(f->target)) return DosError::invalid_function;
  if (high_byte(information) != 0) return DosError::invalid_data;
  f->binary = (information & bit::raw) != 0;
  return dos_device_information(m, handle);
}

DosResult<DosStamp> dos_file_stamp(Dos& m, word handle) {
  OpenFile* f = m.handles().find(handle);
  if (!f) return DosError::invalid_handle;
  if (std::holds_alternative<ResidentFile>(f->target)) return DosStamp{command_com_time, command_com_date};
  HostFile* file = std::get_if<HostFile>(&f->target);
  if (!file) return DosError::invalid_function;
  struct stat st{};
  if (fstat(file->fd(), &st) != 0) return DosError::access_denied;
  return dos_stamp(static_cast<std::int64_t>(st.st_mtim.tv_sec));
}

DosResult<word> dos_set_file_stamp(Dos& m, word handle, DosStamp stamp) {
  OpenFile* f = m.handles().find(handle);
  if (!f) return DosError::invalid_handle;
  if (std::holds_alternative<ResidentFile>(f->target)) return DosError::access_denied;
  HostFile* file = std::get_if<HostFile>(&f->target);
  if (!file) return DosError::invalid_function;
  timespec times[2] = {{0, UTIME_OMIT}, {static_cast<std::time_t>(host_seconds(stamp)), 0}};
  if (futimens(file->fd(), times) != 0) return DosError::access_denied;
  return 0;
}

DosResult<dword> dos_seek(Dos& m, word handle, dword distance, byte origin) {
  OpenFile* f = m.handles().find(handle);
  if (!f) return DosError::invalid_handle;
  if (origin > 2) return DosError::invalid_function;
  if (const StandardStream* stream = std::get_if<StandardStream>(&f->target)) {
    // A stream goes only forward: its pointer can be asked for (1, 0), and
    // the output's end is where it stands; any other move is refused.
    bool stays = distance == 0 && (origin == 1 || (origin == 2 && stream->direction == StandardStream::output));
    if (!stays) return DosError::access_denied;
    return stream->position;
  }
  if (ResidentFile* r = std::get_if<ResidentFile>(&f->target)) {
    dword base = origin == 0 ? 0 : origin == 1 ? r->position : static_cast<dword>(r->bytes.size());
    r->position = base + distance;
    return r->position;
  }
  HostFile* file = std::get_if<HostFile>(&f->target);
  if (!file) return dword{0};  // a character device has no position
  dword base = 0;
  if (origin == 1) base = file->position;
  if (origin == 2) {
    base = static_cast<dword>(file->size());
  }
  // The distance is signed; the pointer wraps at 32 bits as DOS's does.
  file->position = base + distance;
  return file->position;
}

}  // namespace pc
