// Drive C:, whose root is a host folder. Every name is resolved by the
// kernel beneath the root (openat2 with RESOLVE_BENEATH and RESOLVE_NO_XDEV),
// so no name, a symbolic link that leads out or a mount point inside the
// root included, reaches a file outside it. A hard link is the very file it
// links: one inside the root to a file elsewhere is that file, by definition.
#pragma once

#include <string>

#include "pc/dos_error.h"
#include "pc/dos_names.h"

namespace pc {

enum class Access : byte { read = 0, write = 1, read_write = 2 };

class Drive {
 public:
  explicit Drive(const std::string& root);
  ~Drive();
  Drive(const Drive&) = delete;
  Drive& operator=(const Drive&) = delete;

  // Each gives a host file descriptor of a regular file, or the DOS error.
  // A host file without its owner's write permission is a read-only file.
  DosResult<int> open(const DosPath& path, Access access);
  // Makes the file, or empties it if it exists; opened for reading and
  // writing. read_only makes a new file without write permission.
  DosResult<int> create(const DosPath& path, bool read_only);
  DosResult<word> remove(const DosPath& path);
  // 0 when every folder on the way to the path's last component exists;
  // path not found otherwise.
  DosResult<word> find_folder(const DosPath& path);

 private:
  struct Located {
    std::string parent;  // host path of the directory, relative to the root
    std::string leaf;    // host name of the entry, or the DOS name of a new one
    bool exists = false;
  };
  // Finds the host entries the components name, case-insensitively.
  DosResult<Located> locate(const DosPath& path);
  int root_fd_ = -1;
};

}  // namespace pc
