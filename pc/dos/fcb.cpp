// The file control block services: files named by an FCB (drive, name and
// extension in blanks), read and written by records at the transfer area.
// An opened FCB holds, in its reserved bytes, the handle DOS opened for it.
#include <algorithm>
#include <string>
#include <string_view>

#include "pc/dos/command_com.h"
#include "pc/dos/names.h"
#include "pc/dos/services.h"

namespace pc {

namespace {

namespace fcb {
constexpr word name = 0x01, extension = 0x09, current_block = 0x0C, record_size = 0x0E;
constexpr word file_size = 0x10, date = 0x14, time = 0x16, handle = 0x18, mark = 0x1A, current_record = 0x20;
constexpr word random_record = 0x21;
constexpr word opened_mark = 0x4346;  // "FC"
constexpr word default_record_size = 128;
}  // namespace fcb

constexpr byte extended_fcb = 0xFF, extended_prefix = 7;
constexpr byte done = 0x00, failed = 0xFF;
constexpr byte end_of_file = 0x01, no_room = 0x01, partial_record = 0x03;
// Where DOS puts the name it builds from an FCB.
constexpr word name_scratch = 0x03A0;

// The FCB proper, past an extended FCB's prefix.
FarPointer fcb_at(Dos& m, FarPointer p) {
  if (m.memory().read_byte(p.seg, p.offset) == extended_fcb) p.offset = static_cast<word>(p.offset + extended_prefix);
  return p;
}

word read(Dos& m, FarPointer f, word field) { return m.memory().read_word(f.seg, static_cast<word>(f.offset + field)); }
void write(Dos& m, FarPointer f, word field, word v) { m.memory().write_word(f.seg, static_cast<word>(f.offset + field), v); }

// The drive the FCB's drive number names (0 the current one), when it is
// there and ready.
Drive* fcb_drive(Dos& m, FarPointer f) { return dos_ready_drive(m, m.memory().read_byte(f.seg, f.offset)); }

// The entries of the current directory of the FCB's drive.
std::optional<std::vector<Drive::Entry>> current_entries(Dos& m, FarPointer f) {
  Drive* drive = fcb_drive(m, f);
  if (!drive) return std::nullopt;
  DosResult<std::vector<Drive::Entry>> entries = drive->entries(drive->current());
  if (entries.failed()) return std::nullopt;
  std::vector<Drive::Entry> listed = entries.value();
  if (drive->index() == drive_index::c && drive->current().components.empty()) list_command_com(listed);
  return listed;
}

// Whether a character may stand in an FCB's name: none that separates or
// ends a name (29h's), which would make it a path or a device's options.
bool fcb_name_character(byte c) {
  static constexpr std::string_view not_in_names = "\\/:.\"[]|<>+=;,";
  return c > ' ' && not_in_names.find(static_cast<char>(c)) == std::string_view::npos;
}

// The FCB's name and extension as they stand, 11 characters in all.
std::string form_of(Dos& m, FarPointer f) {
  std::vector<byte> raw = m.memory().read_bytes(f.seg, static_cast<word>(f.offset + fcb::name), 11);
  return std::string(raw.begin(), raw.end());
}

// Whether 11 characters, a name's 8 and an extension's 3 padded with
// blanks, are a name an FCB may hold: no path's characters, no blank
// inside either part.
bool valid_fcb_form(std::string_view form) {
  for (std::string_view part : {form.substr(0, 8), form.substr(8, 3)}) {
    bool ended = false;  // blanks pad the end of each part
    for (char ch : part) {
      byte c = static_cast<byte>(ch);
      if (c == ' ') {
        ended = true;
      } else if (ended || !fcb_name_character(c)) {
        return false;
      }
    }
  }
  return true;
}

// The FCB's name as a DOS name in the scratch area; false for a drive
// there is not, or a name no FCB may hold.
bool put_name(Dos& m, FarPointer f) {
  Drive* drive = fcb_drive(m, f);
  if (!drive) return false;
  const std::string form = form_of(m, f);
  if (!valid_fcb_form(form)) return false;
  auto part = [](std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  };
  std::string name = part(form.substr(0, 8)), ext = part(form.substr(8, 3));
  std::string full = std::string{drive_letter(drive->index()), ':'} + (ext.empty() ? name : name + "." + ext);
  std::vector<byte> text(full.begin(), full.end());
  text.push_back(0);
  m.memory().write_bytes(dos_data_segment, name_scratch, text);
  return true;
}

std::optional<word> handle_of(Dos& m, FarPointer f) {
  if (read(m, f, fcb::mark) != fcb::opened_mark) return std::nullopt;
  return read(m, f, fcb::handle);
}

// Fills an FCB DOS has just opened: its handle, record size 128, block 0,
// the file's size, date and time.
byte opened(Dos& m, FarPointer f, DosResult<word> h) {
  if (h.failed()) {
    m.last_error = h.error();
    return failed;
  }
  write(m, f, fcb::handle, h.value());
  write(m, f, fcb::mark, fcb::opened_mark);
  write(m, f, fcb::current_block, 0);
  write(m, f, fcb::record_size, fcb::default_record_size);
  DosResult<dword> size = dos_seek(m, h.value(), 0, 2);
  dword bytes = size.failed() ? 0 : size.value();
  write(m, f, fcb::file_size, low_word(bytes));
  write(m, f, static_cast<word>(fcb::file_size + 2), high_word(bytes));
  if (DosResult<DosStamp> stamp = dos_file_stamp(m, h.value()); !stamp.failed()) {
    write(m, f, fcb::date, stamp.value().date);
    write(m, f, fcb::time, stamp.value().time);
  }
  return done;
}

dword record_number(Dos& m, FarPointer f) {
  return dword{read(m, f, fcb::current_block)} * 128 + m.memory().read_byte(f.seg, static_cast<word>(f.offset + fcb::current_record));
}

dword random_record(Dos& m, FarPointer f) {
  dword r = make_dword(read(m, f, static_cast<word>(fcb::random_record + 2)), read(m, f, fcb::random_record));
  return read(m, f, fcb::record_size) >= 64 ? r & 0x00FFFFFF : r;
}

void set_record(Dos& m, FarPointer f, dword record) {
  write(m, f, fcb::current_block, static_cast<word>(record / 128));
  m.memory().write_byte(f.seg, static_cast<word>(f.offset + fcb::current_record), static_cast<byte>(record % 128));
}

word record_size(Dos& m, FarPointer f) {
  word size = read(m, f, fcb::record_size);
  if (size == 0) {
    size = fcb::default_record_size;
    write(m, f, fcb::record_size, size);
  }
  return size;
}

// Reads `count` records from `record` on into the transfer area; the
// records read, with the last one's shortfall filled with zeros.
byte transfer(Dos& m, FarPointer f, dword record, word& count, bool writing) {
  std::optional<word> h = handle_of(m, f);
  if (!h) return failed;
  word size = record_size(m, f);
  dword bytes = std::min<dword>(dword{count} * size, 0x10000 - m.transfer_area.offset);
  if (DosResult<dword> at = dos_seek(m, *h, record * size, 0); at.failed()) return failed;
  if (writing) {
    if (bytes == 0) {  // 28h with no records: the file ends at the record
      dos_write(m, *h, m.transfer_area.seg, m.transfer_area.offset, 0);
    } else {
      DosResult<word> put = dos_write(m, *h, m.transfer_area.seg, m.transfer_area.offset, static_cast<word>(bytes));
      if (put.failed()) return failed;
      count = static_cast<word>(put.value() / size);
      if (put.value() < bytes) return no_room;
    }
    DosResult<dword> end = dos_seek(m, *h, 0, 2);
    if (!end.failed()) {
      write(m, f, fcb::file_size, low_word(end.value()));
      write(m, f, static_cast<word>(fcb::file_size + 2), high_word(end.value()));
    }
    return done;
  }
  DosResult<word> got = dos_read(m, *h, m.transfer_area.seg, m.transfer_area.offset, static_cast<word>(bytes));
  if (got.failed()) return failed;
  word whole = static_cast<word>(got.value() / size), rest = static_cast<word>(got.value() % size);
  if (got.value() == 0) {
    count = 0;
    return end_of_file;
  }
  if (rest) {
    m.memory().fill(m.transfer_area.seg, static_cast<word>(m.transfer_area.offset + got.value()), size - rest, 0);
    count = static_cast<word>(whole + 1);
    return partial_record;
  }
  byte answer = whole < count ? end_of_file : done;
  count = whole;
  return answer;
}

// The FCB's 11 name characters, wildcards ("?") and all.
std::string pattern_of(Dos& m, FarPointer f) { return upper(form_of(m, f)); }

bool matches(const std::string& pattern, const std::string& form) {
  for (std::size_t i = 0; i < 11; ++i)
    if (pattern[i] != '?' && pattern[i] != form[i]) return false;
  return true;
}

// The search's place, kept in the FCB's reserved bytes as MS-DOS keeps its own.
constexpr word search_place = 0x0C;

}  // namespace

byte dos_fcb_find(Dos& m, FarPointer p, bool first) {
  bool extended = m.memory().read_byte(p.seg, p.offset) == extended_fcb;
  byte wanted = extended ? m.memory().read_byte(p.seg, static_cast<word>(p.offset + 6)) : 0;
  FarPointer f = fcb_at(m, p);
  std::optional<std::vector<Drive::Entry>> entries = current_entries(m, f);
  if (!entries) return failed;
  std::string pattern = pattern_of(m, f);
  word from = first ? 0 : read(m, f, search_place);
  const std::vector<Drive::Entry>& list = *entries;
  for (std::size_t i = from; i < list.size(); ++i) {
    m.work().charge(1);
    const Drive::Entry& e = list[i];
    if (e.directory && !(wanted & file_attribute::directory)) continue;
    std::string form = blank_padded_form(e.dos_name);
    if (!matches(pattern, form)) continue;
    write(m, f, search_place, static_cast<word>(i + 1));
    // The transfer area: an unopened FCB of the entry (an extended one for
    // an extended search), its drive, then the directory entry's 32 bytes.
    Memory& mem = m.memory();
    FarPointer out = m.transfer_area;
    std::vector<byte> found;
    if (extended) {
      found = {extended_fcb, 0, 0, 0, 0, 0, wanted};
    }
    found.push_back(3);  // C:
    found.insert(found.end(), form.begin(), form.end());
    found.push_back(e.attributes());
    found.resize(found.size() + 10, 0);
    DosStamp stamp = dos_stamp(e.modified);
    dword size = e.dos_size();
    for (word w : {stamp.time, stamp.date, word{0}, low_word(size), high_word(size)}) {
      found.push_back(low_byte(w));
      found.push_back(high_byte(w));
    }
    mem.write_bytes(out.seg, out.offset, found);
    return done;
  }
  write(m, f, search_place, static_cast<word>(list.size()));
  m.last_error = DosError::no_more_files;
  return failed;
}

byte dos_fcb_delete(Dos& m, FarPointer p) {
  FarPointer f = fcb_at(m, p);
  std::optional<std::vector<Drive::Entry>> entries = current_entries(m, f);
  if (!entries) return failed;
  std::string pattern = pattern_of(m, f);
  bool deleted = false;
  for (const Drive::Entry& e : *entries) {
    m.work().charge(1);
    if (e.directory || !matches(pattern, blank_padded_form(e.dos_name))) continue;
    Drive& drive = *fcb_drive(m, f);
    DosPath path = drive.current();
    path.components.push_back(e.dos_name);
    if (!drive.remove(path).failed()) deleted = true;
  }
  if (!deleted) m.last_error = DosError::file_not_found;
  return deleted ? done : failed;
}

byte dos_fcb_rename(Dos& m, FarPointer p) {
  FarPointer f = fcb_at(m, p);
  std::optional<std::vector<Drive::Entry>> entries = current_entries(m, f);
  if (!entries) return failed;
  std::string pattern = pattern_of(m, f);
  constexpr word new_name = 0x11;
  std::string target;
  for (word i = 0; i < 11; ++i) target += static_cast<char>(m.memory().read_byte(f.seg, static_cast<word>(f.offset + new_name + i)));
  bool renamed = false;
  for (const Drive::Entry& e : *entries) {
    m.work().charge(1);
    std::string form = blank_padded_form(e.dos_name);
    if (e.directory || !matches(pattern, form)) continue;
    // A "?" in the new name keeps the old name's character there.
    std::string made = target;
    for (std::size_t i = 0; i < 11; ++i)
      if (made[i] == '?') made[i] = form[i];
    if (!valid_fcb_form(made)) continue;
    std::string base = made.substr(0, 8), ext = made.substr(8);
    base.erase(base.find_last_not_of(' ') + 1);
    ext.erase(ext.find_last_not_of(' ') + 1);
    Drive& drive = *fcb_drive(m, f);
    DosPath from = drive.current(), to = drive.current();
    from.components.push_back(e.dos_name);
    to.components.push_back(ext.empty() ? base : base + "." + ext);
    if (!base.empty() && !drive.rename(from, to).failed()) renamed = true;
  }
  if (!renamed) m.last_error = DosError::file_not_found;
  return renamed ? done : failed;
}

byte dos_fcb_open(Dos& m, FarPointer p) {
  FarPointer f = fcb_at(m, p);
  if (!put_name(m, f)) return failed;
  DosResult<word> h = dos_open(m, dos_data_segment, name_scratch, static_cast<byte>(Access::read_write));
  if (h.failed() && h.error() == DosError::access_denied)
    h = dos_open(m, dos_data_segment, name_scratch, static_cast<byte>(Access::read));
  return opened(m, f, h);
}

byte dos_fcb_create(Dos& m, FarPointer p) {
  FarPointer f = fcb_at(m, p);
  if (!put_name(m, f)) return failed;
  return opened(m, f, dos_create(m, dos_data_segment, name_scratch, 0));
}

byte dos_fcb_close(Dos& m, FarPointer p) {
  FarPointer f = fcb_at(m, p);
  std::optional<word> h = handle_of(m, f);
  if (!h || dos_close(m, *h).failed()) return failed;
  write(m, f, fcb::mark, 0);
  return done;
}

byte dos_fcb_sequential(Dos& m, FarPointer p, bool writing) {
  FarPointer f = fcb_at(m, p);
  dword record = record_number(m, f);
  word count = 1;
  byte answer = transfer(m, f, record, count, writing);
  if (answer != failed && count > 0) set_record(m, f, record + 1);
  return answer;
}

byte dos_fcb_random(Dos& m, FarPointer p, bool writing) {
  FarPointer f = fcb_at(m, p);
  dword record = random_record(m, f);
  set_record(m, f, record);
  word count = 1;
  return transfer(m, f, record, count, writing);
}

byte dos_fcb_block(Dos& m, FarPointer p, word& count, bool writing) {
  FarPointer f = fcb_at(m, p);
  dword record = random_record(m, f);
  byte answer = transfer(m, f, record, count, writing);
  if (answer == failed) return failed;
  dword next = record + count;
  write(m, f, fcb::random_record, low_word(next));
  write(m, f, static_cast<word>(fcb::random_record + 2), high_word(next));
  set_record(m, f, next);
  return answer;
}

byte dos_fcb_file_size(Dos& m, FarPointer p) {
  FarPointer f = fcb_at(m, p);
  if (!put_name(m, f)) return failed;
  DosResult<word> h = dos_open(m, dos_data_segment, name_scratch, static_cast<byte>(Access::read));
  if (h.failed()) {
    m.last_error = h.error();
    return failed;
  }
  DosResult<dword> size = dos_seek(m, h.value(), 0, 2);
  dos_close(m, h.value());
  word each = record_size(m, f);
  dword records = size.failed() ? 0 : (size.value() + each - 1) / each;
  write(m, f, fcb::random_record, low_word(records));
  write(m, f, static_cast<word>(fcb::random_record + 2), high_word(records));
  return done;
}

void dos_fcb_set_random_record(Dos& m, FarPointer p) {
  FarPointer f = fcb_at(m, p);
  dword record = record_number(m, f);
  write(m, f, fcb::random_record, low_word(record));
  m.memory().write_byte(f.seg, static_cast<word>(f.offset + fcb::random_record + 2), static_cast<byte>(record >> 16));
}

ParsedName dos_parse_name(Dos& m, FarPointer text, FarPointer fcb_p, byte flags) {
  constexpr byte skip_separators = 0x01, keep_drive = 0x02, keep_name = 0x04, keep_extension = 0x08;
  Memory& mem = m.memory();
  word at = text.offset;
  auto peek = [&] { return mem.read_byte(text.seg, at); };
  auto separator = [](byte c) { return c == ':' || c == '.' || c == ';' || c == ',' || c == '=' || c == '+'; };
  auto terminator = [&](byte c) {
    return c <= ' ' || c == '.' || c == '"' || c == '/' || c == '\\' || c == '[' || c == ']' || c == ':' || c == '|' ||
           c == '<' || c == '>' || c == '+' || c == '=' || c == ';' || c == ',';
  };
  while (peek() == ' ' || peek() == '\t') ++at;
  if ((flags & skip_separators) && separator(peek())) {
    ++at;
    while (peek() == ' ' || peek() == '\t') ++at;
  }
  ParsedName result{0x00, {text.seg, at}};
  word f = fcb_p.offset;
  // The drive: a letter and a colon.
  if (mem.read_byte(text.seg, static_cast<word>(at + 1)) == ':' && name_upper(peek()) >= 'A' && name_upper(peek()) <= 'Z') {
    byte letter = name_upper(peek());
    mem.write_byte(fcb_p.seg, f, static_cast<byte>(letter - 'A' + 1));
    if (!m.drive(static_cast<byte>(letter - 'A'))) result.answer = 0xFF;
    at = static_cast<word>(at + 2);
  } else if (!(flags & keep_drive)) {
    mem.write_byte(fcb_p.seg, f, 0);
  }
  // Up to 8 characters of name and 3 of extension; "*" fills the rest with "?".
  auto field = [&](word offset, word length, bool keep) {
    bool given = !terminator(peek()) || peek() == '*';
    if (!given) {
      if (!keep) mem.fill(fcb_p.seg, static_cast<word>(f + offset), length, ' ');
      return;
    }
    word i = 0;
    for (; i < length && (!terminator(peek()) || peek() == '*'); ++i, ++at) {
      byte c = peek();
      if (c == '*') {
        for (; i < length; ++i) mem.write_byte(fcb_p.seg, static_cast<word>(f + offset + i), '?');
        ++at;
        break;
      }
      if (c == '?') result.answer = std::max<byte>(result.answer, 0x01);
      mem.write_byte(fcb_p.seg, static_cast<word>(f + offset + i), name_upper(c));
    }
    for (; i < length; ++i) mem.write_byte(fcb_p.seg, static_cast<word>(f + offset + i), ' ');
    while (!terminator(peek())) ++at;  // the rest of a long part is dropped
  };
  field(fcb::name, 8, flags & keep_name);
  if (peek() == '.') {
    ++at;
    field(fcb::extension, 3, flags & keep_extension);
  } else if (!(flags & keep_extension)) {
    mem.fill(fcb_p.seg, static_cast<word>(f + fcb::extension), 3, ' ');
  }
  for (word i = 0; i < 11; ++i)
    if (mem.read_byte(fcb_p.seg, static_cast<word>(f + fcb::name + i)) == '?' && result.answer == 0x00)
      result.answer = 0x01;
  result.end = {text.seg, at};
  return result;
}

}  // namespace pc
