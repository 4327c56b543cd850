// The DOS find services over the drives, and the disk transfer area.
#include <ctime>
#include <string_view>

#include "pc/dos/command_com.h"
#include "pc/dos/names.h"
#include "pc/dos/services.h"

namespace pc {

namespace {

namespace attribute = file_attribute;

constexpr std::size_t kept_searches = 64;

// The transfer area's parts.
namespace area {
constexpr word pattern = 0x01;   // 11 bytes: the pattern in its blank-padded 8.3 form
constexpr word attributes = 0x0C;
constexpr word next_entry = 0x0D;       // word, and its high byte at 11h: a folder's 65,536 entries and past them
constexpr word folder = 0x0F;           // word: the search's place in Dos::searches
constexpr word next_entry_high = 0x11;
constexpr word found_attribute = 0x15;
constexpr word found_time = 0x16;
constexpr word found_date = 0x18;
constexpr word found_size = 0x1A;
constexpr word found_name = 0x1E;
constexpr word name_size = 13;
}  // namespace area

bool matches(const std::string& pattern, const std::string& name) {
  for (std::size_t i = 0; i < 11; ++i)
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  return true;
}

// The entries a search walks: "." and ".." first in a subfolder, as DOS has them.
DosResult<std::vector<Drive::Entry>> search_entries(Dos& m, const DosPath& folder) {
  Drive& drive = drive_of(m, folder);
  DosResult<std::vector<Drive::Entry>> found = drive.entries(folder);
  if (!found.failed() && folder.components.empty() && folder.drive == drive_index::c) {
    std::vector<Drive::Entry> all = found.value();
    list_command_com(all);
    return all;
  }
  if (found.failed() || folder.components.empty()) return found;
  DosPath parent = folder;
  parent.components.pop_back();
  std::int64_t modified = 0;
  if (auto up = drive.entries(parent); !up.failed())
    for (const Drive::Entry& e : up.value())
      if (e.dos_name == folder.components.back()) modified = e.modified;
  std::vector<Drive::Entry> all = {{".", true, false, false, 0, modified}, {"..", true, false, false, 0, modified}};
  for (const Drive::Entry& e : found.value()) all.push_back(e);
  return all;
}

std::string entry_form(const std::string& dos_name) {
  if (dos_name == "." || dos_name == "..") return dos_name + std::string(11 - dos_name.size(), ' ');
  return blank_padded_form(dos_name);
}

// Where the next 4Fh goes on from, in the transfer area's reserved bytes.
void put_next_entry(Dos& m, std::size_t next) {
  FarPointer dta = m.transfer_area;
  m.memory().write_word(dta.seg, static_cast<word>(dta.offset + area::next_entry), static_cast<word>(next));
  m.memory().write_byte(dta.seg, static_cast<word>(dta.offset + area::next_entry_high), static_cast<byte>(next >> 16));
}

std::size_t next_entry(Dos& m) {
  FarPointer dta = m.transfer_area;
  return m.memory().read_word(dta.seg, static_cast<word>(dta.offset + area::next_entry)) |
         std::size_t{m.memory().read_byte(dta.seg, static_cast<word>(dta.offset + area::next_entry_high))} << 16;
}

// Finds the next match from entry `from` on and fills the transfer area.
DosResult<word> continue_search(Dos& m, std::size_t from) {
  Memory& mem = m.memory();
  FarPointer dta = m.transfer_area;
  std::vector<byte> raw = mem.read_bytes(dta.seg, static_cast<word>(dta.offset + area::pattern), 11);
  std::string pattern(raw.begin(), raw.end());
  byte wanted = mem.read_byte(dta.seg, static_cast<word>(dta.offset + area::attributes));
  word slot = mem.read_word(dta.seg, static_cast<word>(dta.offset + area::folder));
  // The volume label bit asks for the label alone, and the drive has none.
  if (slot >= m.searches.size() || (wanted & attribute::volume_label)) return DosError::no_more_files;
  const std::vector<Drive::Entry>& list = m.searches[slot].entries;
  for (std::size_t i = from; i < list.size(); ++i) {
    m.work().charge(1);
    const Drive::Entry& e = list[i];
    if (e.directory && !(wanted & attribute::directory)) continue;
    if ((e.hidden && !(wanted & attribute::hidden)) || (e.system && !(wanted & attribute::system))) continue;
    if (!matches(pattern, entry_form(e.dos_name))) continue;
    put_next_entry(m, i + 1);
    DosStamp stamp = dos_stamp(e.modified);
    mem.write_byte(dta.seg, static_cast<word>(dta.offset + area::found_attribute), e.attributes());
    mem.write_word(dta.seg, static_cast<word>(dta.offset + area::found_time), stamp.time);
    mem.write_word(dta.seg, static_cast<word>(dta.offset + area::found_date), stamp.date);
    dword size = e.dos_size();
    mem.write_word(dta.seg, static_cast<word>(dta.offset + area::found_size), low_word(size));
    mem.write_word(dta.seg, static_cast<word>(dta.offset + area::found_size + 2), high_word(size));
    std::vector<byte> name(area::name_size, 0);
    std::copy(e.dos_name.begin(), e.dos_name.end(), name.begin());
    mem.write_bytes(dta.seg, static_cast<word>(dta.offset + area::found_name), name);
    return 0;
  }
  put_next_entry(m, list.size());
  return DosError::no_more_files;
}

}  // namespace

void dos_set_transfer_area(Dos& m, FarPointer a) { m.transfer_area = a; }

FarPointer dos_transfer_area(Dos& m) { return m.transfer_area; }

DosStamp dos_stamp(std::int64_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_r(&t, &local);
  int year = local.tm_year + 1900;
  if (year < 1980) return {0, static_cast<word>(1 << 5 | 1)};  // DOS knows no earlier day: 1 January 1980
  if (year > 2107) year = 2107;
  return {static_cast<word>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2),
          static_cast<word>((year - 1980) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday)};
}

std::int64_t host_seconds(DosStamp stamp) {
  std::tm local{};
  local.tm_year = (stamp.date >> 9) + 1980 - 1900;
  local.tm_mon = ((stamp.date >> 5) & 0x0F) - 1;
  local.tm_mday = stamp.date & 0x1F;
  local.tm_hour = stamp.time >> 11;
  local.tm_min = (stamp.time >> 5) & 0x3F;
  local.tm_sec = (stamp.time & 0x1F) * 2;
  local.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&local));
}

DosResult<word> dos_find_first(Dos& m, segment seg, near_ptr spec, word attributes) {
  std::optional<std::vector<byte>> text = m.memory().read_asciz(seg, spec, max_dos_name);
  if (!text || text->empty()) return DosError::path_not_found;
  std::string name(text->begin(), text->end());
  std::size_t cut = name.find_last_of("\\/");
  if (cut == std::string::npos && name.size() >= 2 && name[1] == ':') cut = 1;
  std::string folder_text = cut == std::string::npos ? "" : name.substr(0, cut + 1);
  std::string leaf = cut == std::string::npos ? name : name.substr(cut + 1);
  // The folder part: "" and "A:" are a drive's current directory; anything
  // else, less the separator before the leaf, is a folder's name ("\\",
  // "..\\", "A:\\").
  CurrentFolders currents = current_folders(m);
  std::string bare = folder_text;
  if (bare.size() > 1 && (bare.back() == '\\' || bare.back() == '/') && bare[bare.size() - 2] != ':') bare.pop_back();
  if (bare.empty()) bare = std::string{drive_letter(currents.drive), ':'};
  DosResult<DosPath> parsed = parse_dos_folder(std::vector<byte>(bare.begin(), bare.end()), currents);
  if (parsed.failed()) return DosError::path_not_found;
  DosPath folder = parsed.value();
  if (leaf.empty()) return DosError::no_more_files;
  // A folder the search cannot walk is path not found, before any entry is
  // looked at. Its listing is taken once, here.
  DosResult<std::vector<Drive::Entry>> listed = search_entries(m, folder);
  if (listed.failed()) return DosError::path_not_found;
  m.work().charge(listed.value().size());
  word slot = 0;
  for (; slot < m.searches.size(); ++slot)
    if (m.searches[slot].folder.components == folder.components && m.searches[slot].folder.drive == folder.drive) break;
  if (slot == m.searches.size()) {
    if (m.searches.size() >= kept_searches) m.searches.erase(m.searches.begin());
    m.searches.push_back({folder, {}});
    slot = static_cast<word>(m.searches.size() - 1);
  }
  m.searches[slot].entries = listed.value();
  Memory& mem = m.memory();
  FarPointer dta = m.transfer_area;
  std::vector<byte> state(21, 0);
  state[0] = static_cast<byte>(folder.drive + 1);  // A: is 1
  std::string pattern = blank_padded_form(leaf);
  std::copy(pattern.begin(), pattern.end(), state.begin() + area::pattern);
  state[area::attributes] = static_cast<byte>(attributes);
  state[area::folder] = low_byte(slot);
  state[area::folder + 1] = high_byte(slot);
  mem.write_bytes(dta.seg, dta.offset, state);
  return continue_search(m, 0);
}

DosResult<word> dos_find_next(Dos& m) { return continue_search(m, next_entry(m)); }

}  // namespace pc
