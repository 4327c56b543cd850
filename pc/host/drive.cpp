#include "pc/host/drive.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace pc {

namespace {

// Opens a path relative to the root, resolved by the kernel so that no step,
// ".." or a symbolic link, leaves the root. A kernel without openat2 fails
// every request: there is no weaker fallback.
int open_beneath(int root, const std::string& relative, int flags, mode_t mode = 0) {
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
  how.mode = (flags & O_CREAT) ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_XDEV;
  const char* path = relative.empty() ? "." : relative.c_str();
  return static_cast<int>(syscall(SYS_openat2, root, path, &how, sizeof how));
}

// What a name leads to, looked at without opening it (O_PATH): a FIFO, a
// socket or a device node planted beneath the root is never opened, which
// would release or block whoever holds its other end.
enum class Kind { missing, regular, folder, other };
Kind kind_beneath(int root, const std::string& relative) {
  int fd = open_beneath(root, relative, O_PATH);
  if (fd < 0) return Kind::missing;
  struct stat st{};
  bool known = fstat(fd, &st) == 0;
  ::close(fd);
  if (!known) return Kind::missing;
  return S_ISREG(st.st_mode) ? Kind::regular : S_ISDIR(st.st_mode) ? Kind::folder : Kind::other;
}

std::string join(const std::string& parent, const std::string& name) {
  return parent.empty() ? name : parent + "/" + name;
}

DosError error_from_errno(int e) {
  switch (e) {
    case ENOENT:
      return DosError::file_not_found;
    case ENOTDIR:
      return DosError::path_not_found;
    case EMFILE:
    case ENFILE:
      return DosError::too_many_open_files;
    default:  // EXDEV and ELOOP (a way out of the root), EACCES, EISDIR, ...
      return DosError::access_denied;
  }
}

bool no_owner_write(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

// The sizes of the regular files beneath dir, on its file system, added up
// until they reach `stop`.
std::uint64_t sizes_beneath(int dir, dev_t device, std::uint64_t stop, int depth = 0) {
  constexpr int deepest = 64;
  int fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  DIR* d = fdopendir(fd);
  if (!d) {
    close(fd);
    return 0;
  }
  std::uint64_t total = 0;
  while (dirent* e = readdir(d)) {
    if (total >= stop) break;
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st{};
    if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_dev != device) continue;
    if (S_ISREG(st.st_mode)) total += static_cast<std::uint64_t>(st.st_size);
    if (S_ISDIR(st.st_mode) && depth < deepest) {
      int sub = openat(dirfd(d), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) {
        total += sizes_beneath(sub, device, stop - total, depth + 1);
        close(sub);
      }
    }
  }
  closedir(d);
  return total;
}

}  // namespace

FolderDrive::FolderDrive(const std::string& root, std::uint64_t capacity, bool read_only)
    : Drive(read_only), capacity_(capacity) {
  root_fd_ = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

DosResult<const FolderDrive::Listing*> FolderDrive::listing(const std::string& dir) {
  int fd = open_beneath(root_fd_, dir, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return error_from_errno(errno);
  struct stat st{};
  if (fstat(fd, &st) != 0) {
    ::close(fd);
    return DosError::access_denied;
  }
  auto cached = listings_.find(dir);
  if (cached != listings_.end() && cached->second.changed_seconds == st.st_ctim.tv_sec &&
      cached->second.changed_nanoseconds == st.st_ctim.tv_nsec && cached->second.inode == st.st_ino) {
    ::close(fd);
    return &cached->second;
  }
  DIR* d = fdopendir(fd);
  if (!d) {
    ::close(fd);
    return DosError::access_denied;
  }
  Listing fresh;
  fresh.changed_seconds = st.st_ctim.tv_sec;
  fresh.changed_nanoseconds = st.st_ctim.tv_nsec;
  fresh.inode = st.st_ino;
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) names.emplace_back(e->d_name);
  closedir(d);
  fresh.by_dos_name = short_names_of(std::move(names));
  return &(listings_[dir] = std::move(fresh));
}

Drive::Geometry FolderDrive::geometry() {
  constexpr word bytes_per_sector = 512, largest_cluster_sectors = 64, most_clusters = 0xFFFF;
  constexpr byte fixed_disk = 0xF8;
  word sectors = 1;
  while (sectors < largest_cluster_sectors && capacity_ / (std::uint64_t{bytes_per_sector} * sectors) > most_clusters)
    sectors = static_cast<word>(sectors * 2);
  std::uint64_t cluster = std::uint64_t{bytes_per_sector} * sectors;
  word total = static_cast<word>(std::min<std::uint64_t>(capacity_ / cluster, most_clusters));
  word free = static_cast<word>(std::min<std::uint64_t>(free_space() / cluster, total));
  return {sectors, bytes_per_sector, total, free, fixed_disk};
}

std::uint64_t FolderDrive::free_space() {
  if (!used_) {
    struct stat root{};
    used_ = root_fd_ >= 0 && fstat(root_fd_, &root) == 0 ? sizes_beneath(root_fd_, root.st_dev, capacity_) : 0;
  }
  return *used_ >= capacity_ ? 0 : capacity_ - *used_;
}

void FolderDrive::grew(std::int64_t delta) {
  if (!used_) return;  // counted afresh at the first question
  if (delta < 0 && static_cast<std::uint64_t>(-delta) > *used_) {
    used_ = 0;
  } else {
    used_ = *used_ + static_cast<std::uint64_t>(delta);
  }
}

FolderDrive::~FolderDrive() {
  if (root_fd_ >= 0) ::close(root_fd_);
}

DosResult<FolderDrive::Located> FolderDrive::locate(const DosPath& path) {
  if (root_fd_ < 0) return DosError::path_not_found;
  Located at;
  for (std::size_t i = 0; i < path.components.size(); ++i) {
    bool last = i + 1 == path.components.size();
    DosResult<const Listing*> folder = listing(at.parent);
    if (folder.failed()) return folder.error() == DosError::file_not_found ? DosError::path_not_found : folder.error();
    auto entry = folder.value()->by_dos_name.find(path.components[i]);
    bool found = entry != folder.value()->by_dos_name.end();
    if (!last) {
      if (!found) return DosError::path_not_found;
      at.parent = join(at.parent, entry->second);
    } else {
      at.leaf = found ? entry->second : path.components[i];
      at.exists = found;
      at.entries = folder.value()->by_dos_name.size();
    }
  }
  return at;
}

DosResult<word> FolderDrive::find_folder(const DosPath& path) {
  DosResult<Located> at = locate(path);
  if (at.failed()) return at.error();
  return 0;
}

Drive::Entry FolderDrive::entry_of(const std::string& dos_name, const struct stat& st) const {
  Entry e{dos_name, S_ISDIR(st.st_mode), no_owner_write(st), S_ISREG(st.st_mode) && !unarchived_.count({st.st_dev, st.st_ino}),
          static_cast<std::uint64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtim.tv_sec)};
  if (auto open = open_files_.find({st.st_dev, st.st_ino}); open != open_files_.end()) {
    e.size = open->second.size;  // the entry as the last close or commit wrote it
    e.modified = open->second.modified;
  }
  return e;
}

DosResult<std::vector<Drive::Entry>> FolderDrive::entries(const DosPath& folder) {
  if (root_fd_ < 0) return DosError::path_not_found;
  std::string relative;
  if (!folder.components.empty()) {
    DosResult<Located> at = locate(folder);
    if (at.failed()) return at.error();
    if (!at.value().exists) return DosError::path_not_found;
    relative = join(at.value().parent, at.value().leaf);
  }
  DosResult<const Listing*> names = listing(relative);
  if (names.failed()) return names.error() == DosError::file_not_found ? DosError::path_not_found : names.error();
  int dir = open_beneath(root_fd_, relative, O_RDONLY | O_DIRECTORY);
  if (dir < 0) return DosError::path_not_found;
  std::vector<Entry> out;
  // The most a FAT folder holds, the root's too: a host folder made a
  // drive's root may well hold more than a FAT root's 512, and shows them.
  const std::size_t bound = subfolder_entries;
  for (const auto& [dos_name, host_name] : names.value()->by_dos_name) {
    struct stat st{};
    if (fstatat(dir, host_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;  // links and devices are no DOS entries
    if (out.size() == bound) {
      if (!told_of_a_full_folder_) {
        std::string name = "C:";
        for (const std::string& c : folder.components) name += "\\" + c;
        if (folder.components.empty()) name += "\\";
        std::fprintf(stderr, "pc: %s holds more entries than a DOS folder can; DOS sees the first %zu of them\n",
                     name.c_str(), bound);
        told_of_a_full_folder_ = true;
      }
      break;
    }
    out.push_back(entry_of(dos_name, st));
  }
  ::close(dir);
  return out;
}

DosResult<int> FolderDrive::open(const DosPath& path, Access access) {
  DosResult<Located> at = locate(path);
  if (at.failed()) return at.error();
  if (!at.value().exists) return DosError::file_not_found;
  if (read_only_ && access != Access::read) return DosError::access_denied;
  int mode = access == Access::read ? O_RDONLY : access == Access::write ? O_WRONLY : O_RDWR;
  std::string relative = join(at.value().parent, at.value().leaf);
  if (kind_beneath(root_fd_, relative) != Kind::regular) return DosError::access_denied;
  // Non-blocking, so that a FIFO put in its place meanwhile cannot hold the open.
  int fd = open_beneath(root_fd_, relative, mode | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return error_from_errno(errno);
  struct stat st{};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (access != Access::read && no_owner_write(st))) {
    ::close(fd);
    return DosError::access_denied;
  }
  return fd;
}

DosResult<int> FolderDrive::create(const DosPath& path, bool make_read_only) {
  DosResult<Located> at = locate(path);
  if (at.failed()) return at.error();
  if (read_only_) return DosError::access_denied;
  std::string relative = join(at.value().parent, at.value().leaf);
  if (!at.value().exists) {
    // A full disk, or a folder with no free entry, takes no new file.
    std::size_t bound = at.value().parent.empty() ? root_folder_entries : subfolder_entries;
    if (free_space() == 0 || at.value().entries >= bound) return DosError::access_denied;
    int fd = open_beneath(root_fd_, relative, O_RDWR | O_CREAT | O_EXCL | O_NOCTTY, make_read_only ? 0444 : 0666);
    if (fd < 0) return error_from_errno(errno);
    forget(at.value().parent);
    return fd;
  }
  if (kind_beneath(root_fd_, relative) != Kind::regular) return DosError::access_denied;
  int fd = open_beneath(root_fd_, relative, O_RDWR | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return error_from_errno(errno);
  struct stat st{};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || no_owner_write(st) || ftruncate(fd, 0) != 0) {
    ::close(fd);
    return DosError::access_denied;
  }
  grew(-static_cast<std::int64_t>(st.st_size));
  return fd;
}

DosResult<int> FolderDrive::create_new(const DosPath& path, bool make_read_only) {
  DosResult<Located> at = locate(path);
  if (at.failed()) return at.error();
  if (at.value().exists) return DosError::file_exists;
  return create(path, make_read_only);
}

DosResult<struct stat> FolderDrive::stat_of(const DosPath& path, std::string* leaf) {
  DosResult<Located> at = locate(path);
  if (at.failed()) return at.error();
  if (!at.value().exists) return DosError::file_not_found;
  int fd = open_beneath(root_fd_, join(at.value().parent, at.value().leaf), O_PATH);
  if (fd < 0) return error_from_errno(errno);
  struct stat st{};
  bool ok = fstat(fd, &st) == 0;
  ::close(fd);
  if (!ok) return DosError::file_not_found;
  if (leaf) *leaf = at.value().leaf;
  return st;
}

DosResult<word> FolderDrive::attributes(const DosPath& path) {
  std::string leaf;
  DosResult<struct stat> st = stat_of(path, &leaf);
  if (st.failed()) return st.error();
  if (!S_ISREG(st.value().st_mode) && !S_ISDIR(st.value().st_mode)) return DosError::file_not_found;
  return entry_of(leaf, st.value()).attributes();
}

DosResult<word> FolderDrive::set_read_only(const DosPath& path, bool make_read_only) {
  DosResult<Located> at = locate(path);
  if (at.failed()) return at.error();
  if (!at.value().exists) return DosError::file_not_found;
  if (read_only_) return DosError::access_denied;
  std::string relative = join(at.value().parent, at.value().leaf);
  if (Kind k = kind_beneath(root_fd_, relative); k != Kind::regular && k != Kind::folder) return DosError::file_not_found;
  int fd = open_beneath(root_fd_, relative, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return error_from_errno(errno);
  struct stat st{};
  int r = -1;
  if (fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
    r = fchmod(fd, make_read_only ? (st.st_mode & ~S_IWUSR & 07777) : ((st.st_mode | S_IWUSR) & 07777));
  ::close(fd);
  if (r != 0) return DosError::access_denied;
  return 0;
}

DosResult<word> FolderDrive::rename(const DosPath& from, const DosPath& to) {
  DosResult<Located> old_at = locate(from);
  if (old_at.failed()) return old_at.error();
  if (!old_at.value().exists) return DosError::file_not_found;
  if (read_only_) return DosError::access_denied;
  DosResult<Located> new_at = locate(to);
  if (new_at.failed()) return new_at.error();
  if (new_at.value().exists) return DosError::access_denied;
  int target = open_beneath(root_fd_, join(old_at.value().parent, old_at.value().leaf), O_PATH);
  if (target < 0) return error_from_errno(errno);
  struct stat st{};
  bool is_file = fstat(target, &st) == 0 && S_ISREG(st.st_mode);
  ::close(target);
  if (!is_file) return DosError::access_denied;
  int old_parent = open_beneath(root_fd_, old_at.value().parent, O_PATH | O_DIRECTORY);
  int new_parent = open_beneath(root_fd_, new_at.value().parent, O_PATH | O_DIRECTORY);
  int r = -1, e = EACCES;
  if (old_parent >= 0 && new_parent >= 0) {
    r = static_cast<int>(syscall(SYS_renameat2, old_parent, old_at.value().leaf.c_str(), new_parent,
                                 new_at.value().leaf.c_str(), RENAME_NOREPLACE));
    e = errno;
  }
  if (old_parent >= 0) ::close(old_parent);
  if (new_parent >= 0) ::close(new_parent);
  if (r != 0) return e == EEXIST ? DosError::access_denied : error_from_errno(e);
  forget(old_at.value().parent);
  forget(new_at.value().parent);
  return 0;
}

DosResult<word> Drive::change_directory(const DosPath& folder) {
  if (folder.components.empty()) {
    current_.components.clear();
    return 0;
  }
  DosResult<word> a = attributes(folder);
  if (a.failed() || !(a.value() & file_attribute::directory)) return DosError::path_not_found;
  current_.components = folder.components;
  return 0;
}

DosResult<word> FolderDrive::make_directory(const DosPath& folder) {
  DosResult<Located> at = locate(folder);
  if (at.failed()) return at.error();
  if (at.value().exists || read_only_) return DosError::access_denied;
  std::size_t bound = at.value().parent.empty() ? root_folder_entries : subfolder_entries;
  if (free_space() == 0 || at.value().entries >= bound) return DosError::access_denied;
  int parent = open_beneath(root_fd_, at.value().parent, O_PATH | O_DIRECTORY);
  if (parent < 0) return error_from_errno(errno);
  int r = mkdirat(parent, at.value().leaf.c_str(), 0777);
  int e = errno;
  ::close(parent);
  if (r != 0) return e == EEXIST ? DosError::access_denied : error_from_errno(e);
  forget(at.value().parent);
  return 0;
}

DosResult<word> FolderDrive::remove_directory(const DosPath& folder) {
  if (folder.components.empty()) return DosError::access_denied;
  DosResult<Located> at = locate(folder);
  if (at.failed()) return at.error();
  if (!at.value().exists) return DosError::path_not_found;
  if (read_only_) return DosError::access_denied;
  if (folder.components == current_.components) return DosError::current_directory;
  int parent = open_beneath(root_fd_, at.value().parent, O_PATH | O_DIRECTORY);
  if (parent < 0) return error_from_errno(errno);
  struct stat st{};
  bool is_folder = fstatat(parent, at.value().leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
  int r = is_folder ? unlinkat(parent, at.value().leaf.c_str(), AT_REMOVEDIR) : -1;
  int e = is_folder ? errno : ENOTDIR;
  ::close(parent);
  if (r != 0) return e == ENOTDIR ? DosError::path_not_found : DosError::access_denied;  // not empty: access denied
  forget(at.value().parent);
  forget(join(at.value().parent, at.value().leaf));
  return 0;
}

DosResult<word> FolderDrive::set_archive(const DosPath& path, bool archive) {
  DosResult<struct stat> st = stat_of(path);
  if (st.failed()) return st.error();
  if (read_only_) return DosError::access_denied;
  if (archive) {
    unarchived_.erase({st.value().st_dev, st.value().st_ino});
  } else {
    unarchived_.insert({st.value().st_dev, st.value().st_ino});
  }
  return 0;
}

void FolderDrive::modified(int fd) {
  struct stat st{};
  if (!unarchived_.empty() && fstat(fd, &st) == 0) unarchived_.erase({st.st_dev, st.st_ino});
}

void FolderDrive::opened(int fd) {
  struct stat st{};
  if (fstat(fd, &st) != 0) return;
  OpenEntry& f = open_files_[{st.st_dev, st.st_ino}];
  if (f.descriptors++ == 0) {
    f.size = static_cast<std::uint64_t>(st.st_size);
    f.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  }
}

void FolderDrive::committed(int fd) {
  struct stat st{};
  if (fstat(fd, &st) != 0) return;
  auto it = open_files_.find({st.st_dev, st.st_ino});
  if (it == open_files_.end()) return;
  it->second.size = static_cast<std::uint64_t>(st.st_size);
  it->second.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec);
}

void FolderDrive::closed(int fd) {
  struct stat st{};
  if (fstat(fd, &st) != 0) return;
  auto it = open_files_.find({st.st_dev, st.st_ino});
  if (it == open_files_.end()) return;
  if (--it->second.descriptors > 0) return;
  open_files_.erase(it);
  if (st.st_nlink == 0) grew(-static_cast<std::int64_t>(st.st_size));  // deleted while open: its bytes go now
}

DosResult<word> FolderDrive::remove(const DosPath& path) {
  DosResult<Located> at = locate(path);
  if (at.failed()) return at.error();
  if (!at.value().exists) return DosError::file_not_found;
  if (read_only_) return DosError::access_denied;
  // The name must lead to a regular file beneath the root, as for open.
  int target = open_beneath(root_fd_, join(at.value().parent, at.value().leaf), O_PATH);
  if (target < 0) return error_from_errno(errno);
  struct stat st{};
  bool removable = fstat(target, &st) == 0 && S_ISREG(st.st_mode) && !no_owner_write(st);
  ::close(target);
  if (!removable) return DosError::access_denied;
  int parent = open_beneath(root_fd_, at.value().parent, O_PATH | O_DIRECTORY);
  if (parent < 0) return error_from_errno(errno);
  int r = unlinkat(parent, at.value().leaf.c_str(), 0);
  int e = errno;
  ::close(parent);
  if (r != 0) return error_from_errno(e);
  forget(at.value().parent);
  // An open file's bytes stay on the host until its last close (closed()).
  bool open = open_files_.count({st.st_dev, st.st_ino}) != 0;
  if (st.st_nlink <= 1 && !open) grew(-static_cast<std::int64_t>(st.st_size));
  return 0;
}

}  // namespace pc
