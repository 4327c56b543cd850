#include "pc/host/fat_image.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "pc/host/file_io.h"

namespace pc {

namespace {

namespace attribute = file_attribute;
constexpr byte deleted_mark = 0xE5, kanji_e5 = 0x05, end_of_folder = 0x00;
constexpr word entry_size = 32;
constexpr word fat12_end = 0xFFF, fat16_end = 0xFFFF;
constexpr std::uint32_t fat12_most_clusters = 4084, fat16_most_clusters = 65524;

word le16(const byte* p) { return static_cast<word>(p[0] | p[1] << 8); }
dword le32(const byte* p) { return static_cast<dword>(le16(p)) | static_cast<dword>(le16(p + 2)) << 16; }
void put16(byte* p, word v) {
  p[0] = low_byte(v);
  p[1] = high_byte(v);
}
void put32(byte* p, dword v) {
  put16(p, low_word(v));
  put16(p + 2, high_word(v));
}

// "NAME.EXT" in the 11 characters of a directory entry.
std::array<byte, 11> entry_name(const std::string& name) {
  std::array<byte, 11> out;
  out.fill(' ');
  if (name == "." || name == "..") {
    std::copy(name.begin(), name.end(), out.begin());
    return out;
  }
  std::size_t dot = name.find('.');
  std::string base = name.substr(0, dot), ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  std::copy_n(base.begin(), std::min<std::size_t>(base.size(), 8), out.begin());
  std::copy_n(ext.begin(), std::min<std::size_t>(ext.size(), 3), out.begin() + 8);
  if (out[0] == deleted_mark) out[0] = kanji_e5;
  return out;
}

std::string dos_name_of(const std::array<byte, 11>& raw) {
  std::string base(raw.begin(), raw.begin() + 8), ext(raw.begin() + 8, raw.end());
  if (!base.empty() && static_cast<byte>(base[0]) == kanji_e5) base[0] = static_cast<char>(deleted_mark);
  base.erase(base.find_last_not_of(' ') + 1);
  ext.erase(ext.find_last_not_of(' ') + 1);
  return ext.empty() ? base : base + "." + ext;
}

// The time and date of a directory entry for now, and back.
void stamp_now(word& time, word& date) {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  int year = std::clamp(local.tm_year + 1900, 1980, 2107);
  time = static_cast<word>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
  date = static_cast<word>((year - 1980) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
}

std::int64_t seconds_of(word time, word date) {
  std::tm local{};
  local.tm_year = (date >> 9) + 1980 - 1900;
  local.tm_mon = std::max(((date >> 5) & 0x0F) - 1, 0);
  local.tm_mday = std::max(date & 0x1F, 1);
  local.tm_hour = time >> 11;
  local.tm_min = (time >> 5) & 0x3F;
  local.tm_sec = (time & 0x1F) * 2;
  local.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&local));
}

bool is_dot_entry(const std::array<byte, 11>& name) { return name[0] == '.'; }

}  // namespace

ImageDrive::ImageDrive(const std::string& image_path, bool read_only) : Drive(read_only) {
  fd_ = ::open(image_path.c_str(), (read_only ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NOCTTY);
  if (fd_ < 0) {
    fault_ = std::string("not readable (") + std::strerror(errno) + ")";
    return;
  }
  struct stat st{};
  if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    fault_ = "not a regular file";
    return;
  }
  image_size_ = static_cast<std::uint64_t>(st.st_size);
  read_layout();
}

void ImageDrive::read_layout() {
  fault_.clear();
  if (!load() && fault_.empty()) fault_ = "not a FAT12 or FAT16 file system";
}

// The descriptors of open files are their handles' to close.
ImageDrive::~ImageDrive() {
  if (fd_ >= 0) ::close(fd_);
}

bool ImageDrive::read_at(std::uint64_t offset, std::span<byte> out) const {
  if (offset > image_size_ || out.size() > image_size_ - offset) return false;
  return read_fully(fd_, offset, out) == out.size();
}

bool ImageDrive::write_at(std::uint64_t offset, std::span<const byte> data) {
  if (read_only_ || offset > image_size_ || data.size() > image_size_ - offset) return false;
  return write_fully(fd_, offset, data) == data.size();
}

bool ImageDrive::load() {
  std::array<byte, sector_size> boot{};
  if (!read_at(0, boot)) return false;
  auto looks_like_boot_sector = [](const byte* b) {
    word bps = le16(b + 11);
    return (b[0] == 0xEB || b[0] == 0xE9) && bps >= 512 && bps <= 4096 && (bps & (bps - 1)) == 0 && b[13] != 0 &&
           (b[13] & (b[13] - 1)) == 0 && b[16] != 0;
  };
  volume_offset_ = 0;
  if (!looks_like_boot_sector(boot.data())) {
    // A master boot record: the first partition of a FAT12 or FAT16 type.
    constexpr word table = 0x1BE, signature = 0x1FE;
    if (le16(boot.data() + signature) != 0xAA55) return false;
    for (int i = 0; i < 4; ++i) {
      const byte* p = boot.data() + table + 16 * i;
      byte type = p[4];
      if (type == 0x01 || type == 0x04 || type == 0x06 || type == 0x0E) {
        volume_offset_ = std::uint64_t{le32(p + 8)} * sector_size;
        break;
      }
    }
    if (volume_offset_ == 0 || !read_at(volume_offset_, boot) || !looks_like_boot_sector(boot.data())) return false;
  }
  const byte* b = boot.data();
  bytes_per_sector_ = le16(b + 11);
  sectors_per_cluster_ = b[13];
  reserved_sectors_ = le16(b + 14);
  fats_ = b[16];
  root_entries_ = le16(b + 17);
  total_sectors_ = le16(b + 19) ? le16(b + 19) : le32(b + 32);
  media_ = b[21];
  fat_sectors_ = le16(b + 22);
  track_sectors_ = le16(b + 24);
  heads_ = le16(b + 26);
  if (fat_sectors_ == 0 || reserved_sectors_ == 0 || root_entries_ == 0) return false;  // FAT32 or nonsense
  std::uint64_t bps = bytes_per_sector_;
  std::uint64_t root_sectors = (std::uint64_t{root_entries_} * entry_size + bps - 1) / bps;
  std::uint64_t first_data = reserved_sectors_ + std::uint64_t{fats_} * fat_sectors_ + root_sectors;
  if (total_sectors_ <= first_data) return false;
  clusters_ = static_cast<std::uint32_t>((total_sectors_ - first_data) / sectors_per_cluster_);
  if (clusters_ == 0 || clusters_ > fat16_most_clusters) return false;
  fat16_ = clusters_ > fat12_most_clusters;
  fat_start_ = volume_offset_ + reserved_sectors_ * bps;
  root_start_ = fat_start_ + std::uint64_t{fats_} * fat_sectors_ * bps;
  data_start_ = root_start_ + root_sectors * bps;
  // A FAT too small for its clusters, or a volume past the image's end.
  std::uint64_t fat_bytes = std::uint64_t{fat_sectors_} * bps;
  std::uint64_t needed = fat16_ ? (std::uint64_t{clusters_} + 2) * 2 : ((std::uint64_t{clusters_} + 2) * 3 + 1) / 2;
  if (fat_bytes < needed || volume_offset_ + std::uint64_t{total_sectors_} * bps > image_size_) {
    fault_ = "its FAT file system runs past the image's end or past its FAT";
    return false;
  }
  std::vector<byte> raw(fat_bytes);
  if (!read_at(fat_start_, raw)) return false;
  fat_.assign(clusters_ + 2, 0);
  for (std::uint32_t c = 0; c < clusters_ + 2; ++c) {
    if (fat16_) {
      fat_[c] = le16(&raw[c * 2]);
    } else {
      std::size_t at = c * 3 / 2;
      word pair = le16(&raw[at]);
      fat_[c] = (c & 1) ? pair >> 4 : pair & 0x0FFF;
    }
  }
  return true;
}

word ImageDrive::fat_entry(word cluster) const { return cluster < fat_.size() ? fat_[cluster] : 0; }

void ImageDrive::set_fat_entry(word cluster, word value) {
  if (cluster >= 2 && cluster < fat_.size()) fat_[cluster] = fat16_ ? value : static_cast<word>(value & fat12_end);
}

bool ImageDrive::end_of_chain(word value) const { return fat16_ ? value >= 0xFFF8 : value >= 0xFF8; }

std::vector<word> ImageDrive::chain(word first) const {
  std::vector<word> out;
  // A chain that loops or leaves the disk ends where it goes wrong.
  for (word c = first; c >= 2 && c < fat_.size() && out.size() < clusters_; c = fat_entry(c)) out.push_back(c);
  return out;
}

std::uint64_t ImageDrive::cluster_offset(word cluster) const {
  return data_start_ + std::uint64_t{cluster - 2u} * cluster_bytes();
}

word ImageDrive::free_clusters() const {
  return static_cast<word>(std::count(fat_.begin() + 2, fat_.end(), word{0}));
}

word ImageDrive::take_cluster(word after) {
  for (std::uint32_t c = 2; c < fat_.size(); ++c) {
    if (fat_[c] != 0) continue;
    set_fat_entry(static_cast<word>(c), fat16_ ? fat16_end : fat12_end);
    if (after) set_fat_entry(after, static_cast<word>(c));
    return static_cast<word>(c);
  }
  return 0;
}

void ImageDrive::free_chain(word first) {
  for (word c : chain(first)) set_fat_entry(c, 0);
}

bool ImageDrive::write_fat() {
  std::vector<byte> raw(std::size_t{fat_sectors_} * bytes_per_sector_, 0);
  if (!read_at(fat_start_, raw)) return false;  // the bytes past the last entry as they are
  for (std::uint32_t c = 0; c < fat_.size(); ++c) {
    if (fat16_) {
      put16(&raw[c * 2], fat_[c]);
    } else {
      std::size_t at = c * 3 / 2;
      word pair = le16(&raw[at]);
      pair = (c & 1) ? static_cast<word>((pair & 0x000F) | fat_[c] << 4) : static_cast<word>((pair & 0xF000) | fat_[c]);
      put16(&raw[at], pair);
    }
  }
  for (byte i = 0; i < fats_; ++i)
    if (!write_at(fat_start_ + std::uint64_t{i} * raw.size(), raw)) return false;
  return true;
}

std::vector<std::uint64_t> ImageDrive::slots(Folder folder) const {
  std::vector<std::uint64_t> out;
  if (folder.cluster == 0) {
    for (word i = 0; i < root_entries_; ++i) out.push_back(root_start_ + std::uint64_t{i} * entry_size);
    return out;
  }
  for (word c : chain(folder.cluster))
    for (std::uint32_t i = 0; i < cluster_bytes() / entry_size; ++i) out.push_back(cluster_offset(c) + i * entry_size);
  return out;
}

ImageDrive::RawEntry ImageDrive::read_entry(std::uint64_t slot) const {
  std::array<byte, entry_size> b{};
  RawEntry e;
  if (!read_at(slot, b)) return e;  // reads as the folder's end
  std::copy_n(b.begin(), 11, e.name.begin());
  e.attributes = b[11];
  e.time = le16(&b[22]);
  e.date = le16(&b[24]);
  e.cluster = le16(&b[26]);
  e.size = le32(&b[28]);
  return e;
}

bool ImageDrive::write_entry(std::uint64_t slot, const RawEntry& e) {
  std::array<byte, entry_size> b{};
  if (!read_at(slot, b)) return false;  // the reserved bytes as they are
  std::copy(e.name.begin(), e.name.end(), b.begin());
  b[11] = e.attributes;
  put16(&b[22], e.time);
  put16(&b[24], e.date);
  put16(&b[26], e.cluster);
  put32(&b[28], e.size);
  return write_at(slot, b);
}

std::vector<ImageDrive::Found> ImageDrive::listing(Folder folder) const {
  std::vector<Found> out;
  for (std::uint64_t slot : slots(folder)) {
    RawEntry e = read_entry(slot);
    if (e.name[0] == end_of_folder) break;
    if (e.name[0] == deleted_mark || (e.attributes & attribute::volume_label) || is_dot_entry(e.name)) continue;
    out.push_back({slot, e});
  }
  return out;
}

DosResult<ImageDrive::Folder> ImageDrive::folder_of(const DosPath& path, std::size_t components) const {
  if (!has_root()) return DosError::path_not_found;
  Folder folder;
  for (std::size_t i = 0; i < components; ++i) {
    std::array<byte, 11> want = entry_name(path.components[i]);
    bool found = false;
    for (const Found& f : listing(folder)) {
      if (f.entry.name == want && (f.entry.attributes & attribute::directory) && f.entry.cluster >= 2) {
        folder.cluster = f.entry.cluster;
        found = true;
        break;
      }
    }
    if (!found) return DosError::path_not_found;
  }
  return folder;
}

DosResult<ImageDrive::Located> ImageDrive::locate(const DosPath& path) const {
  if (path.components.empty()) return DosError::path_not_found;
  DosResult<Folder> parent = folder_of(path, path.components.size() - 1);
  if (parent.failed()) return parent.error();
  Located at{parent.value(), false, {}};
  std::array<byte, 11> want = entry_name(path.components.back());
  for (const Found& f : listing(parent.value())) {
    if (f.entry.name == want) {
      at.exists = true;
      at.found = f;
      break;
    }
  }
  return at;
}

std::optional<std::uint64_t> ImageDrive::free_slot(Folder folder) {
  for (std::uint64_t slot : slots(folder)) {
    byte first = read_entry(slot).name[0];
    if (first == end_of_folder || first == deleted_mark) return slot;
  }
  if (folder.cluster == 0) return std::nullopt;
  // A full subfolder grows by a cleared cluster.
  std::vector<word> c = chain(folder.cluster);
  word added = take_cluster(c.back());
  if (!added) return std::nullopt;
  std::vector<byte> zeros(cluster_bytes(), 0);
  if (!write_at(cluster_offset(added), zeros) || !write_fat()) return std::nullopt;
  return cluster_offset(added);
}

DosResult<int> ImageDrive::open(const DosPath& path, Access access) {
  DosResult<Located> at = locate(path);
  if (at.failed()) return at.error();
  if (!at.value().exists) return DosError::file_not_found;
  const RawEntry& e = at.value().found.entry;
  if (e.attributes & attribute::directory) return DosError::access_denied;
  if (access != Access::read && (read_only_ || (e.attributes & attribute::read_only))) return DosError::access_denied;
  int fd = memfd_create("dos-file", MFD_CLOEXEC);
  if (fd < 0) return DosError::too_many_open_files;
  std::vector<byte> buffer(cluster_bytes());
  std::uint64_t left = e.size;
  const std::vector<word> clusters = chain(e.cluster);
  for (word c : clusters) {
    if (left == 0) break;
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
    if (!read_at(cluster_offset(c), std::span<byte>(buffer.data(), n)) ||
        write(fd, buffer.data(), n) != static_cast<ssize_t>(n)) {
      ::close(fd);
      return DosError::access_denied;
    }
    left -= n;
  }
  lseek(fd, 0, SEEK_SET);
  open_[fd] = {at.value().found.slot, false, e.size, clusters.size()};
  return fd;
}

DosResult<int> ImageDrive::create(const DosPath& path, bool make_read_only) {
  DosResult<Located> at = locate(path);
  if (at.failed()) return at.error();
  if (read_only_) return DosError::access_denied;
  RawEntry e;
  std::uint64_t slot;
  if (at.value().exists) {
    e = at.value().found.entry;
    if (e.attributes & (attribute::directory | attribute::read_only)) return DosError::access_denied;
    slot = at.value().found.slot;
    free_chain(e.cluster);
    e.cluster = 0;
    e.size = 0;
  } else {
    std::optional<std::uint64_t> free = free_slot(at.value().parent);
    if (!free) return DosError::access_denied;
    slot = *free;
    e.name = entry_name(path.components.back());
    e.attributes = static_cast<byte>(attribute::archive | (make_read_only ? attribute::read_only : 0));
  }
  stamp_now(e.time, e.date);
  if (!write_fat() || !write_entry(slot, e)) return DosError::access_denied;
  int fd = memfd_create("dos-file", MFD_CLOEXEC);
  if (fd < 0) return DosError::too_many_open_files;
  open_[fd] = {slot, false};
  return fd;
}

DosResult<int> ImageDrive::create_new(const DosPath& path, bool make_read_only) {
  DosResult<Located> at = locate(path);
  if (at.failed()) return at.error();
  if (at.value().exists) return DosError::file_exists;
  return create(path, make_read_only);
}

DosResult<word> ImageDrive::remove(const DosPath& path) {
  DosResult<Located> at = locate(path);
  if (at.failed()) return at.error();
  if (!at.value().exists) return DosError::file_not_found;
  RawEntry e = at.value().found.entry;
  if (read_only_ || (e.attributes & (attribute::directory | attribute::read_only))) return DosError::access_denied;
  free_chain(e.cluster);
  e.name[0] = deleted_mark;
  if (!write_fat() || !write_entry(at.value().found.slot, e)) return DosError::access_denied;
  for (auto& [fd, file] : open_)
    if (file.slot == at.value().found.slot) file.removed = true;
  return 0;
}

DosResult<word> ImageDrive::attributes(const DosPath& path) {
  if (path.components.empty()) return has_root() ? DosResult<word>(attribute::directory) : DosError::path_not_found;
  DosResult<Located> at = locate(path);
  if (at.failed()) return at.error();
  if (!at.value().exists) return DosError::file_not_found;
  constexpr word shown = attribute::read_only | attribute::hidden | attribute::system | attribute::directory |
                       attribute::archive;
  return static_cast<word>(at.value().found.entry.attributes & shown);
}

DosResult<word> ImageDrive::set_read_only(const DosPath& path, bool make_read_only) {
  DosResult<Located> at = locate(path);
  if (at.failed()) return at.error();
  if (!at.value().exists) return DosError::file_not_found;
  if (read_only_) return DosError::access_denied;
  RawEntry e = at.value().found.entry;
  e.attributes = static_cast<byte>(make_read_only ? e.attributes | attribute::read_only
                                                  : e.attributes & ~attribute::read_only);
  return write_entry(at.value().found.slot, e) ? DosResult<word>(0) : DosError::access_denied;
}

DosResult<word> ImageDrive::set_archive(const DosPath& path, bool archive) {
  DosResult<Located> at = locate(path);
  if (at.failed()) return at.error();
  if (!at.value().exists) return DosError::file_not_found;
  if (read_only_) return DosError::access_denied;
  RawEntry e = at.value().found.entry;
  e.attributes = static_cast<byte>(archive ? e.attributes | attribute::archive : e.attributes & ~attribute::archive);
  return write_entry(at.value().found.slot, e) ? DosResult<word>(0) : DosError::access_denied;
}

DosResult<word> ImageDrive::rename(const DosPath& from, const DosPath& to) {
  DosResult<Located> old_at = locate(from);
  if (old_at.failed()) return old_at.error();
  if (!old_at.value().exists) return DosError::file_not_found;
  if (read_only_) return DosError::access_denied;
  DosResult<Located> new_at = locate(to);
  if (new_at.failed()) return new_at.error();
  if (new_at.value().exists) return DosError::access_denied;
  RawEntry e = old_at.value().found.entry;
  const std::uint64_t old_slot = old_at.value().found.slot;
  // A folder keeps its place: its ".." names its parent.
  if (e.attributes & attribute::directory) {
    if (new_at.value().parent.cluster != old_at.value().parent.cluster) return DosError::access_denied;
  }
  e.name = entry_name(to.components.back());
  if (new_at.value().parent.cluster == old_at.value().parent.cluster) {
    return write_entry(old_slot, e) ? DosResult<word>(0) : DosError::access_denied;
  }
  std::optional<std::uint64_t> slot = free_slot(new_at.value().parent);
  if (!slot || !write_entry(*slot, e)) return DosError::access_denied;
  RawEntry gone = old_at.value().found.entry;
  gone.name[0] = deleted_mark;
  if (!write_entry(old_slot, gone)) return DosError::access_denied;
  for (auto& [fd, file] : open_)
    if (file.slot == old_slot) file.slot = *slot;
  return 0;
}

DosResult<word> ImageDrive::make_directory(const DosPath& folder) {
  DosResult<Located> at = locate(folder);
  if (at.failed()) return at.error();
  if (at.value().exists || read_only_) return DosError::access_denied;
  word cluster = take_cluster(0);
  if (!cluster) return DosError::access_denied;
  // The folder's cluster with its "." and "..", then the FAT, then its entry.
  std::vector<byte> data(cluster_bytes(), 0);
  RawEntry self, parent;
  stamp_now(self.time, self.date);
  self.name = entry_name(".");
  self.attributes = attribute::directory;
  self.cluster = cluster;
  parent = self;
  parent.name = entry_name("..");
  parent.cluster = at.value().parent.cluster;
  std::optional<std::uint64_t> slot;
  bool written = write_at(cluster_offset(cluster), data) && write_entry(cluster_offset(cluster), self) &&
                 write_entry(cluster_offset(cluster) + entry_size, parent) && write_fat();
  if (written) slot = free_slot(at.value().parent);
  RawEntry e = self;
  e.name = entry_name(folder.components.back());
  if (!slot || !write_entry(*slot, e)) {
    set_fat_entry(cluster, 0);
    write_fat();
    return DosError::access_denied;
  }
  return 0;
}

DosResult<word> ImageDrive::remove_directory(const DosPath& folder) {
  if (folder.components.empty()) return DosError::access_denied;
  DosResult<Located> at = locate(folder);
  if (at.failed()) return at.error();
  if (!at.value().exists || !(at.value().found.entry.attributes & attribute::directory))
    return DosError::path_not_found;
  if (read_only_) return DosError::access_denied;
  if (folder.components == current_.components) return DosError::current_directory;
  RawEntry e = at.value().found.entry;
  if (!listing({e.cluster}).empty()) return DosError::access_denied;  // not empty
  free_chain(e.cluster);
  e.name[0] = deleted_mark;
  if (!write_fat() || !write_entry(at.value().found.slot, e)) return DosError::access_denied;
  return 0;
}

DosResult<word> ImageDrive::find_folder(const DosPath& path) {
  if (path.components.empty()) return has_root() ? DosResult<word>(0) : DosError::path_not_found;
  DosResult<Folder> f = folder_of(path, path.components.size() - 1);
  if (f.failed()) return f.error();
  return 0;
}

DosResult<std::vector<Drive::Entry>> ImageDrive::entries(const DosPath& folder) {
  DosResult<Folder> f = folder_of(folder, folder.components.size());
  if (f.failed()) return f.error();
  std::vector<Entry> out;
  for (const Found& found : listing(f.value())) {
    const RawEntry& e = found.entry;
    Entry entry{dos_name_of(e.name), (e.attributes & attribute::directory) != 0,
                (e.attributes & attribute::read_only) != 0, (e.attributes & attribute::archive) != 0, e.size,
                seconds_of(e.time, e.date)};
    entry.hidden = e.attributes & attribute::hidden;
    entry.system = e.attributes & attribute::system;
    out.push_back(std::move(entry));
  }
  return out;
}

std::string ImageDrive::label() {
  constexpr byte long_name_part = 0x0F;
  if (!has_root()) return {};
  for (std::uint64_t slot : slots({})) {
    RawEntry e = read_entry(slot);
    if (e.name[0] == end_of_folder) break;
    if (e.name[0] == deleted_mark || e.attributes == long_name_part || !(e.attributes & attribute::volume_label)) continue;
    std::string text(e.name.begin(), e.name.end());
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  return {};
}

Drive::Geometry ImageDrive::geometry() {
  word total = static_cast<word>(std::min<std::uint32_t>(clusters_, 0xFFFF));
  word free = static_cast<word>(std::min<std::uint64_t>(free_space() / cluster_bytes(), total));
  return {sectors_per_cluster_, bytes_per_sector_, total, free, media_};
}

std::uint64_t ImageDrive::free_space() {
  if (!has_root()) return 0;
  // Less what the open files have grown by, not yet written back.
  std::uint64_t free = std::uint64_t{free_clusters()} * cluster_bytes();
  for (const auto& [fd, file] : open_) {
    if (file.removed) continue;
    std::uint64_t needed = (file.size + cluster_bytes() - 1) / cluster_bytes();
    if (needed > file.held) free -= std::min<std::uint64_t>(free, (needed - file.held) * cluster_bytes());
  }
  return free;
}

void ImageDrive::resized(int fd, std::uint64_t size) {
  if (auto it = open_.find(fd); it != open_.end()) it->second.size = size;
}

void ImageDrive::modified(int fd) {
  if (auto it = open_.find(fd); it != open_.end()) it->second.changed = true;
}

bool ImageDrive::write_file(int fd) {
  auto it = open_.find(fd);
  if (it == open_.end() || !it->second.changed || it->second.removed) return true;
  struct stat st{};
  if (fstat(fd, &st) != 0) return false;
  RawEntry e = read_entry(it->second.slot);
  const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
  const std::size_t needed = static_cast<std::size_t>((size + cluster_bytes() - 1) / cluster_bytes());
  std::vector<word> clusters = chain(e.cluster);
  // The chain cut or grown to the size, as far as the disk's free clusters go.
  while (clusters.size() > needed) {
    set_fat_entry(clusters.back(), 0);
    clusters.pop_back();
  }
  if (!clusters.empty()) set_fat_entry(clusters.back(), fat16_ ? fat16_end : fat12_end);
  while (clusters.size() < needed) {
    word c = take_cluster(clusters.empty() ? 0 : clusters.back());
    if (!c) break;
    clusters.push_back(c);
  }
  const std::uint64_t kept = std::min<std::uint64_t>(size, std::uint64_t{clusters.size()} * cluster_bytes());
  std::vector<byte> buffer(cluster_bytes());
  for (std::size_t i = 0; i < clusters.size(); ++i) {
    std::fill(buffer.begin(), buffer.end(), 0);
    std::uint64_t at = std::uint64_t{i} * cluster_bytes();
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kept - at, buffer.size()));
    if (pread(fd, buffer.data(), n, static_cast<off_t>(at)) != static_cast<ssize_t>(n)) return false;
    if (!write_at(cluster_offset(clusters[i]), buffer)) return false;
  }
  if (!write_fat()) return false;
  e.cluster = clusters.empty() ? 0 : clusters.front();
  e.size = static_cast<dword>(kept);
  e.attributes |= attribute::archive;
  stamp_now(e.time, e.date);
  if (!write_entry(it->second.slot, e)) return false;
  it->second.changed = false;
  it->second.size = kept;
  it->second.held = clusters.size();
  return true;
}

void ImageDrive::closed(int fd) {
  write_file(fd);
  open_.erase(fd);
}

void ImageDrive::committed(int fd) { write_file(fd); }

bool ImageDrive::read_sectors(std::uint32_t first, std::span<byte> out) {
  return fd_ >= 0 && read_at(std::uint64_t{first} * sector_size, out);
}

bool ImageDrive::write_sectors(std::uint32_t first, std::span<const byte> data) {
  if (fd_ < 0 || !write_at(std::uint64_t{first} * sector_size, data)) return false;
  read_layout();
  return true;
}

bool ImageDrive::read_logical(std::uint32_t first, std::span<byte> out) const {
  return fd_ >= 0 && read_at(volume_offset_ + std::uint64_t{first} * bytes_per_sector_, out);
}

bool ImageDrive::write_logical(std::uint32_t first, std::span<const byte> data) {
  if (fd_ < 0 || !write_at(volume_offset_ + std::uint64_t{first} * bytes_per_sector_, data)) return false;
  read_layout();
  return true;
}

ImageDrive::Chs ImageDrive::chs() const {
  byte heads = static_cast<byte>(std::clamp<word>(heads_, 1, 255));
  byte sectors = static_cast<byte>(std::clamp<word>(track_sectors_, 1, 63));
  std::uint32_t cylinders = disk_sectors() / (std::uint32_t{heads} * sectors);
  return {static_cast<word>(std::clamp<std::uint32_t>(cylinders, 1, 1024)), heads, sectors};
}

}  // namespace pc
