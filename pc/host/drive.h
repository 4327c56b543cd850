// Drives. A folder drive's root is a host folder: every name is resolved by the
// kernel beneath the root (openat2 with RESOLVE_BENEATH and RESOLVE_NO_XDEV),
// so no name, a symbolic link that leads out or a mount point inside the
// root included, reaches a file outside it. A hard link is the very file it
// links: one inside the root to a file elsewhere is that file, by definition.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pc/core/dos_error.h"
#include "pc/core/settings.h"
#include "pc/host/short_names.h"

namespace pc {

enum class Access : byte { read = 0, write = 1, read_write = 2 };

// The attribute bits of a directory entry.
namespace file_attribute {
constexpr word read_only = 0x01;
constexpr word hidden = 0x02;
constexpr word system = 0x04;
constexpr word volume_label = 0x08;
constexpr word directory = 0x10;
constexpr word archive = 0x20;
}  // namespace file_attribute

// A FAT drive's bounds on the entries of a folder: the root's fixed table,
// and what a subfolder's chain of clusters can index.
constexpr std::size_t root_folder_entries = 512;
constexpr std::size_t subfolder_entries = 65'534;

// What DOS asks of a drive: files by their DOS paths, given as host file
// descriptors that the file services read and write; folders, attributes,
// listings and space. Every change on a read-only drive is refused with
// access denied, as on a write-protected disk.
class Drive {
 public:
  virtual ~Drive() = default;
  Drive(const Drive&) = delete;
  Drive& operator=(const Drive&) = delete;
  // Whether it has what it needs (a folder, an image): without it, every
  // call fails with error 3 (path not found).
  virtual bool has_root() const = 0;
  // Whether it can be read at all: a diskette drive with no disk cannot.
  virtual bool ready() const { return true; }
  // Why it has not, for a person to read; empty when it has.
  virtual std::string fault() const { return has_root() ? "" : "not a folder"; }
  bool read_only() const { return read_only_; }

  // Each gives a host file descriptor of the file's bytes, or the DOS error.
  virtual DosResult<int> open(const DosPath& path, Access access) = 0;
  // Makes the file, or empties it if it exists; opened for reading and
  // writing. read_only makes a new file read-only.
  virtual DosResult<int> create(const DosPath& path, bool read_only) = 0;
  virtual DosResult<word> remove(const DosPath& path) = 0;
  // Like create, but an existing name is refused: file exists.
  virtual DosResult<int> create_new(const DosPath& path, bool read_only) = 0;
  // 01h read-only, 10h directory, 20h archive.
  virtual DosResult<word> attributes(const DosPath& path) = 0;
  virtual DosResult<word> set_read_only(const DosPath& path, bool read_only) = 0;
  virtual DosResult<word> set_archive(const DosPath& path, bool archive) = 0;
  // Renames a file, to a name in any folder of the drive; the new name must
  // not exist.
  virtual DosResult<word> rename(const DosPath& from, const DosPath& to) = 0;

  // The current directory, which names without a leading "\" start from;
  // the root at first.
  const DosPath& current() const { return current_; }
  // The drive's index (A: is 0), which the paths it gives carry: C: unless
  // the machine that owns it says otherwise.
  void set_index(byte index) { current_.drive = index; }
  byte index() const { return current_.drive; }
  // 3Bh: the folder becomes the current directory.
  DosResult<word> change_directory(const DosPath& folder);
  // 39h: makes a folder; 3Ah: removes an empty one, never the root or the
  // current directory (current directory, 10h).
  virtual DosResult<word> make_directory(const DosPath& folder) = 0;
  virtual DosResult<word> remove_directory(const DosPath& folder) = 0;
  // 0 when every folder on the way to the path's last component exists;
  // path not found otherwise.
  virtual DosResult<word> find_folder(const DosPath& path) = 0;

  // A folder's entries as DOS sees them (never "." or ".."), sorted by DOS
  // name for a folder of the host, in the order of its entries for an
  // image; path not found when the folder is not there.
  struct Entry {
    std::string dos_name;
    bool directory = false;
    bool read_only = false;
    bool archive = false;
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // seconds since 1970
    bool hidden = false, system = false;  // which only an image's entries can be

    // The attribute byte and the size as a directory entry holds them.
    byte attributes() const {
      return static_cast<byte>((directory ? file_attribute::directory : 0) | (read_only ? file_attribute::read_only : 0) |
                               (archive ? file_attribute::archive : 0) | (hidden ? file_attribute::hidden : 0) |
                               (system ? file_attribute::system : 0));
    }
    std::uint32_t dos_size() const { return size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(size); }
  };
  virtual DosResult<std::vector<Entry>> entries(const DosPath& folder) = 0;

  // The drive's layout as a FAT drive's parameters give it (36h, 32h).
  struct Geometry {
    word sectors_per_cluster, bytes_per_sector, total_clusters, free_clusters;
    byte media;
  };
  virtual Geometry geometry() = 0;
  // The volume label, up to 11 characters; empty for none.
  virtual std::string label() { return {}; }
  // The bytes the drive's files may still grow by.
  virtual std::uint64_t free_space() = 0;
  // What a write, a truncation, a create or a delete changed in the size of
  // the drive's files.
  virtual void grew(std::int64_t) {}
  // The size a write or a truncation through a descriptor the drive gave
  // left the file at, as DOS sees it (bytes still buffered included).
  virtual void resized(int, std::uint64_t) {}
  // A write through a descriptor the drive gave.
  virtual void modified(int) {}

  // A file descriptor the drive gave is open until closed(fd), called just
  // before it is closed; committed(fd) at 68h, when DOS writes a file's
  // directory entry without closing it.
  virtual void opened(int) {}
  virtual void closed(int) {}
  virtual void committed(int) {}

 protected:
  explicit Drive(bool read_only) : read_only_(read_only) {}
  bool read_only_;
  DosPath current_;
};

// A diskette drive with no disk in it: there (0Eh selects it, 44h 08h finds
// it removable, the list of lists holds it) but not ready for anything that
// reads or writes it, which DOS then reports as a critical error.
class EmptyDrive final : public Drive {
 public:
  EmptyDrive() : Drive(false) {}
  bool has_root() const override { return true; }
  bool ready() const override { return false; }
  DosResult<int> open(const DosPath&, Access) override { return DosError::drive_not_ready; }
  DosResult<int> create(const DosPath&, bool) override { return DosError::drive_not_ready; }
  DosResult<word> remove(const DosPath&) override { return DosError::drive_not_ready; }
  DosResult<int> create_new(const DosPath&, bool) override { return DosError::drive_not_ready; }
  DosResult<word> attributes(const DosPath&) override { return DosError::drive_not_ready; }
  DosResult<word> set_read_only(const DosPath&, bool) override { return DosError::drive_not_ready; }
  DosResult<word> set_archive(const DosPath&, bool) override { return DosError::drive_not_ready; }
  DosResult<word> rename(const DosPath&, const DosPath&) override { return DosError::drive_not_ready; }
  DosResult<word> make_directory(const DosPath&) override { return DosError::drive_not_ready; }
  DosResult<word> remove_directory(const DosPath&) override { return DosError::drive_not_ready; }
  DosResult<word> find_folder(const DosPath&) override { return DosError::drive_not_ready; }
  DosResult<std::vector<Entry>> entries(const DosPath&) override { return DosError::drive_not_ready; }
  // A 1.44 MB diskette's layout, with nothing free.
  Geometry geometry() override { return {1, 512, 2847, 0, 0xF0}; }
  std::uint64_t free_space() override { return 0; }
};

// A drive whose root is a host folder.
class FolderDrive : public Drive {
 public:
  // capacity: the bytes its files may hold in all; writes past it are cut
  // short and creates refused, as on a full disk. read_only: every change
  // (a write open, a create, a delete, a rename, a folder made or removed,
  // an attribute set) is refused with access denied, as on a
  // write-protected disk.
  explicit FolderDrive(const std::string& root, std::uint64_t capacity = default_drive_capacity, bool read_only = false);
  ~FolderDrive() override;
  // Whether its root opened as a folder.
  bool has_root() const override { return root_fd_ >= 0; }

  // Each gives a host file descriptor of a regular file, or the DOS error.
  // A host file without its owner's write permission is a read-only file.
  DosResult<int> open(const DosPath& path, Access access) override;
  // Makes the file, or empties it if it exists; opened for reading and
  // writing. read_only makes a new file without write permission.
  DosResult<int> create(const DosPath& path, bool read_only) override;
  DosResult<word> remove(const DosPath& path) override;
  // Like create, but an existing name is refused: file exists.
  DosResult<int> create_new(const DosPath& path, bool read_only) override;
  // The DOS attributes the host can show: 01h read-only (no owner write
  // permission), 10h directory.
  DosResult<word> attributes(const DosPath& path) override;
  // Sets or clears the read-only attribute (the owner's write permission).
  DosResult<word> set_read_only(const DosPath& path, bool read_only) override;
  // The archive attribute, "changed since it was backed up": every file
  // has it until a program clears it (kept for the run, since the host has
  // no such bit), and a create or a write through a descriptor the drive
  // gave (modified) sets it again.
  DosResult<word> set_archive(const DosPath& path, bool archive) override;
  void modified(int fd) override;
  // Renames a file, to a name in any folder of the drive; the new name must
  // not exist.
  DosResult<word> rename(const DosPath& from, const DosPath& to) override;

  // 39h: makes a folder; 3Ah: removes an empty one, never the root or the
  // current directory (current directory, 10h).
  DosResult<word> make_directory(const DosPath& folder) override;
  DosResult<word> remove_directory(const DosPath& folder) override;

  // 0 when every folder on the way to the path's last component exists;
  // path not found otherwise.
  DosResult<word> find_folder(const DosPath& path) override;

  // A folder's entries as DOS sees them, sorted by DOS name: the files and
  // folders with 8.3 names; path not found when the folder is not there.
  // A host folder with more entries than a DOS folder holds gives the
  // first subfolder_entries of them in DOS's order, as DOS would see a FAT
  // folder, and says so on standard error once.
  DosResult<std::vector<Entry>> entries(const DosPath& folder) override;
  // Clusters as a FAT16 drive of the capacity would have them.
  Geometry geometry() override;

  // The bytes the drive's files may still grow by. The files' sizes are
  // added up (beneath the root, on its file system) at the first call, then
  // kept up to date by grew().
  std::uint64_t free_space() override;
  std::uint64_t capacity() const { return capacity_; }
  // What a write, a truncation, a create or a delete changed in the size of
  // the drive's files.
  void grew(std::int64_t delta) override;

  // A file descriptor the drive gave is open until closed(fd), called just
  // before it is closed. A file deleted while open keeps its bytes on the
  // host until its last descriptor closes: they are given back then, not at
  // the delete, and once however many handles shared the descriptor.
  void opened(int fd) override;
  void closed(int fd) override;
  // A file open for writing keeps, in its directory entry, the size and
  // time it had at its opening, its last close or its last commit (68h,
  // committed), as FAT's entry is written then: entries() shows those.
  void committed(int fd) override;

 private:
  bool told_of_a_full_folder_ = false;  // said once on standard error
  struct Located {
    std::string parent;  // host path of the directory, relative to the root
    std::string leaf;    // host name of the entry, or the DOS name of a new one
    bool exists = false;
    std::size_t entries = 0;  // the DOS names the leaf's folder holds
  };
  // The entry a host file shows as: its attributes (archive kept here), and
  // its size and time as its directory entry holds them while it is open.
  Entry entry_of(const std::string& dos_name, const struct stat& st) const;

  // Finds the host entries the components name, case-insensitively.
  DosResult<Located> locate(const DosPath& path);
  // The host's stat of the entry a name finds: file not found when there is
  // none; `leaf`, when given, gets the entry's name as the host spells it.
  DosResult<struct stat> stat_of(const DosPath& path, std::string* leaf = nullptr);

  // A folder's entries by their DOS names, kept between calls while the
  // folder's change time and inode stay as they were, and dropped when the
  // model changes the folder itself: a name is found without rereading the
  // folder each time.
  struct Listing {
    std::int64_t changed_seconds = 0, changed_nanoseconds = 0;
    std::uint64_t inode = 0;
    std::map<std::string, std::string> by_dos_name;  // the first host name by byte order
  };
  DosResult<const Listing*> listing(const std::string& dir);
  void forget(const std::string& dir) { listings_.erase(dir); }

  int root_fd_ = -1;
  std::uint64_t capacity_;
  std::optional<std::uint64_t> used_;
  std::map<std::string, Listing> listings_;
  // The files whose archive attribute a program cleared, by device and inode.
  std::set<std::pair<std::uint64_t, std::uint64_t>> unarchived_;
  // The open descriptors of each file, by device and inode, and the size
  // and time its directory entry holds meanwhile.
  struct OpenEntry {
    int descriptors = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0;
  };
  std::map<std::pair<std::uint64_t, std::uint64_t>, OpenEntry> open_files_;
};

}  // namespace pc
