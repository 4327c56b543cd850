/*
 * Maps DOS paths onto a host folder and opens, creates or removes the regular files in it. Each
 * operation first has locate walk the path one component at a time, matching DOS names against
 * directory entries, and then works on the host path that results. Paths stay relative to the root
 * descriptor, and every open below it goes through open_beneath. Host errors become DOS errors on
 * the way out, and a descriptor returned by open or create is the caller's to close.
 */
#include "pc/drive.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace pc {

namespace {

// Opens a path relative to the root, resolved by the kernel so that no step,
// ".." or a symbolic link, leaves the root. A kernel without openat2 fails
// every request: there is no weaker fallback.
int open_beneath(int root, const std::string& relative, int flags, mode_t mode = 0) {
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
  // openat2 rejects a nonzero mode when no file is to be created.
  how.mode = (flags & O_CREAT) ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_XDEV;
  // An empty path stands for the root itself, but the kernel fails an empty name with ENOENT.
  const char* path = relative.empty() ? "." : relative.c_str();
  return static_cast<int>(syscall(SYS_openat2, root, path, &how, sizeof how));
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

// Tests the owner's write bit, not what this process may do: 0444 is read-only, 0644 is not.
bool read_only(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

// The host entry of dir whose DOS form is `dos_name`: the first by byte
// order when several differ only in case.
DosResult<std::string> find_entry(int root, const std::string& dir, const std::string& dos_name, bool& found) {
  int fd = open_beneath(root, dir, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return error_from_errno(errno);
  // On success the stream owns fd and closedir closes it; on failure fd must be closed here.
  DIR* d = fdopendir(fd);
  if (!d) {
    close(fd);
    return DosError::access_denied;
  }
  std::string best;
  found = false;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    // Taking the lowest name makes the choice independent of readdir's order: of README and
    // Readme, README wins, as E sorts before e.
    if (dos_form_of_host_name(name) == dos_name && (!found || name < best)) {
      best = name;
      found = true;
    }
  }
  closedir(d);
  // With no match this is an empty string and still a success, so callers must test found.
  return best;
}

}  // namespace

Drive::Drive(const std::string& root) { root_fd_ = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); }

Drive::~Drive() {
  if (root_fd_ >= 0) ::close(root_fd_);
}

// For SUB, A.TXT with a host folder "sub", the first pass sets parent to "sub" and the second
// looks for A.TXT there. A missing last component is no error, as create needs it; a missing
// folder before it is.
DosResult<Drive::Located> Drive::locate(const DosPath& path) {
  if (root_fd_ < 0) return DosError::path_not_found;
  Located at;
  for (std::size_t i = 0; i < path.components.size(); ++i) {
    bool last = i + 1 == path.components.size();
    bool found = false;
    DosResult<std::string> entry = find_entry(root_fd_, at.parent, path.components[i], found);
    if (entry.failed()) return entry.error() == DosError::file_not_found ? DosError::path_not_found : entry.error();
    if (!last) {
      if (!found) return DosError::path_not_found;
      at.parent = join(at.parent, entry.value());
    } else {
      at.leaf = found ? entry.value() : path.components[i];
      at.exists = found;
    }
  }
  return at;
}

DosResult<word> Drive::find_folder(const DosPath& path) {
  DosResult<Located> at = locate(path);
  if (at.failed()) return at.error();
  return 0;
}

DosResult<int> Drive::open(const DosPath& path, Access access) {
  DosResult<Located> at = locate(path);
  if (at.failed()) return at.error();
  if (!at.value().exists) return DosError::file_not_found;
  int mode = access == Access::read ? O_RDONLY : access == Access::write ? O_WRONLY : O_RDWR;
  // Non-blocking, so that a FIFO in the folder cannot hold the open.
  int fd = open_beneath(root_fd_, join(at.value().parent, at.value().leaf), mode | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return error_from_errno(errno);
  struct stat st{};
  // The checks use the open descriptor, so they apply to the very file that is returned.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (access != Access::read && read_only(st))) {
    ::close(fd);
    return DosError::access_denied;
  }
  return fd;
}

DosResult<int> Drive::create(const DosPath& path, bool make_read_only) {
  DosResult<Located> at = locate(path);
  if (at.failed()) return at.error();
  std::string relative = join(at.value().parent, at.value().leaf);
  if (!at.value().exists) {
    // O_EXCL makes this fail if the name has appeared since locate looked. Mode 0444 binds later
    // opens only; this descriptor can still write.
    int fd = open_beneath(root_fd_, relative, O_RDWR | O_CREAT | O_EXCL | O_NOCTTY, make_read_only ? 0444 : 0666);
    if (fd < 0) return error_from_errno(errno);
    return fd;
  }
  int fd = open_beneath(root_fd_, relative, O_RDWR | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return error_from_errno(errno);
  struct stat st{};
  // ftruncate comes last in the chain, so a file refused by an earlier test keeps its contents.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || read_only(st) || ftruncate(fd, 0) != 0) {
    ::close(fd);
    return DosError::access_denied;
  }
  return fd;
}

DosResult<word> Drive::remove(const DosPath& path) {
  DosResult<Located> at = locate(path);
  if (at.failed()) return at.error();
  if (!at.value().exists) return DosError::file_not_found;
  // The name must lead to a regular file beneath the root, as for open.
  int target = open_beneath(root_fd_, join(at.value().parent, at.value().leaf), O_PATH);
  if (target < 0) return error_from_errno(errno);
  struct stat st{};
  // The host lets a file be unlinked by its directory's permissions, so the read-only rule has to
  // be applied here.
  bool removable = fstat(target, &st) == 0 && S_ISREG(st.st_mode) && !read_only(st);
  ::close(target);
  if (!removable) return DosError::access_denied;
  int parent = open_beneath(root_fd_, at.value().parent, O_PATH | O_DIRECTORY);
  if (parent < 0) return error_from_errno(errno);
  int r = unlinkat(parent, at.value().leaf.c_str(), 0);
  // Saved at once, because close may change errno.
  int e = errno;
  ::close(parent);
  if (r != 0) return error_from_errno(e);
  return 0;
}

}  // namespace pc
