// A drive on a disk image file holding a FAT12 or FAT16 file system: a
// floppy image (its boot sector first) or a hard disk image (a master boot
// record whose first FAT partition is the drive). The image is read and
// written in place, as MS-DOS keeps a FAT disk: the FAT and its copies,
// folders as chains of clusters, "." and ".." in each subfolder, the date
// and time of each change. A file's bytes are held in a host descriptor of
// their own while it is open and written back to its clusters when it is
// closed or committed: the data first, then the FAT, then its directory
// entry, so that a write that fails leaves a consistent disk. Nothing is
// ever written past the image's size.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pc/host/drive.h"

namespace pc {

class ImageDrive : public Drive {
 public:
  explicit ImageDrive(const std::string& image_path, bool read_only = false);
  ~ImageDrive() override;

  // Why the image cannot be a drive ("not a FAT12 or FAT16 file system",
  // the host's error); empty when it can.
  std::string fault() const override { return fault_; }
  bool has_root() const override { return fault_.empty(); }

  DosResult<int> open(const DosPath& path, Access access) override;
  DosResult<int> create(const DosPath& path, bool read_only) override;
  DosResult<int> create_new(const DosPath& path, bool read_only) override;
  DosResult<word> remove(const DosPath& path) override;
  DosResult<word> attributes(const DosPath& path) override;
  DosResult<word> set_read_only(const DosPath& path, bool read_only) override;
  DosResult<word> set_archive(const DosPath& path, bool archive) override;
  DosResult<word> rename(const DosPath& from, const DosPath& to) override;
  DosResult<word> make_directory(const DosPath& folder) override;
  DosResult<word> remove_directory(const DosPath& folder) override;
  DosResult<word> find_folder(const DosPath& path) override;
  DosResult<std::vector<Entry>> entries(const DosPath& folder) override;
  Geometry geometry() override;
  // The root's volume label entry.
  std::string label() override;
  std::uint64_t free_space() override;
  void resized(int fd, std::uint64_t size) override;
  void modified(int fd) override;
  void closed(int fd) override;
  void committed(int fd) override;

  // The whole disk's sectors, for the BIOS disk service: a floppy image's
  // from its first, a hard disk image's from its master boot record. Each
  // gives false when a sector is past the image or the host fails; a write
  // on a read-only drive is refused. A write makes the drive read its FAT
  // and folders again.
  std::uint32_t disk_sectors() const { return static_cast<std::uint32_t>(image_size_ / sector_size); }
  bool read_sectors(std::uint32_t first, std::span<byte> out);
  bool write_sectors(std::uint32_t first, std::span<const byte> data);
  // The drive's own sectors, numbered from its boot sector, of the size
  // its boot sector gives; the same as read_sectors otherwise.
  word logical_sector_size() const { return bytes_per_sector_; }
  bool read_logical(std::uint32_t first, std::span<byte> out) const;
  bool write_logical(std::uint32_t first, std::span<const byte> data);
  // The disk's geometry as the boot sector gives it.
  struct Chs {
    word cylinders;
    byte heads, sectors;
  };
  Chs chs() const;
  // Whether the image is a floppy disk's (no master boot record).
  bool floppy() const { return volume_offset_ == 0; }

  static constexpr word sector_size = 512;

 private:
  // A directory entry as the disk holds it, and where.
  struct RawEntry {
    std::array<byte, 11> name{};
    byte attributes = 0;
    word time = 0, date = 0, cluster = 0;
    dword size = 0;
  };
  struct Found {
    std::uint64_t slot = 0;  // the entry's byte offset in the image
    RawEntry entry;
  };
  // A folder: the root's fixed table (cluster 0) or a chain of clusters.
  struct Folder {
    word cluster = 0;
  };
  struct Located {
    Folder parent;
    bool exists = false;
    Found found;
  };

  bool load();
  // The boot sector and the FAT read (again), fault_ saying why they cannot be.
  void read_layout();
  bool read_at(std::uint64_t offset, std::span<byte> out) const;
  bool write_at(std::uint64_t offset, std::span<const byte> data);
  word fat_entry(word cluster) const;
  void set_fat_entry(word cluster, word value);
  bool end_of_chain(word value) const;
  std::vector<word> chain(word first) const;
  std::uint64_t cluster_offset(word cluster) const;
  std::uint32_t cluster_bytes() const { return std::uint32_t{sectors_per_cluster_} * bytes_per_sector_; }
  word free_clusters() const;
  // A free cluster taken for a chain's end, or 0 when the disk is full.
  word take_cluster(word after);
  void free_chain(word first);
  bool write_fat();
  std::vector<std::uint64_t> slots(Folder folder) const;
  RawEntry read_entry(std::uint64_t slot) const;
  bool write_entry(std::uint64_t slot, const RawEntry& e);
  std::vector<Found> listing(Folder folder) const;
  DosResult<Folder> folder_of(const DosPath& path, std::size_t components) const;
  DosResult<Located> locate(const DosPath& path) const;
  // A free slot in the folder, growing a subfolder by a cluster when full;
  // nullopt when the root is full or the disk has no free cluster.
  std::optional<std::uint64_t> free_slot(Folder folder);
  bool write_file(int fd);

  std::string fault_;
  int fd_ = -1;
  std::uint64_t image_size_ = 0;
  std::uint64_t volume_offset_ = 0;
  word bytes_per_sector_ = sector_size;
  byte sectors_per_cluster_ = 1;
  word reserved_sectors_ = 1;
  byte fats_ = 2;
  word root_entries_ = 0;
  std::uint32_t total_sectors_ = 0;
  byte media_ = 0;
  word fat_sectors_ = 0;
  word track_sectors_ = 0, heads_ = 0;
  std::uint32_t clusters_ = 0;  // data clusters, numbered from 2
  bool fat16_ = false;
  std::uint64_t fat_start_ = 0, root_start_ = 0, data_start_ = 0;  // byte offsets in the image
  std::vector<word> fat_;

  // The files open through a descriptor of the drive: their directory
  // entry's slot, whether they have changed since they were written back,
  // their size as DOS sees it and the clusters their entry's chain holds
  // (so that the free space is counted without asking the host).
  struct OpenFile {
    std::uint64_t slot;
    bool changed;
    std::uint64_t size = 0;
    std::uint64_t held = 0;
    bool removed = false;
  };
  std::map<int, OpenFile> open_;
};

}  // namespace pc
