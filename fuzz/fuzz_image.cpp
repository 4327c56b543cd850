// A drive on any disk image: the bytes are the image, however its boot
// sector, FAT and folders lie (chains that loop or leave the disk, folders
// inside themselves, sizes past their clusters). Every folder is listed,
// every file read, a file made, grown, deleted, a folder made and removed,
// sectors read and written through INT 13h: nothing crashes, the image
// keeps its size, and a file DOS wrote on an image it took reads back as
// written.
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_machine.h"
#include "pc/host/fat_image.h"

namespace {

fuzz::Sandbox& sandbox() {
  static fuzz::Sandbox box("fuzz_image");
  return box;
}

std::vector<pc::byte> read_all(int fd) {
  std::vector<pc::byte> out;
  pc::byte chunk[4096];
  for (ssize_t n; (n = pread(fd, chunk, sizeof chunk, static_cast<off_t>(out.size()))) > 0;)
    out.insert(out.end(), chunk, chunk + n);
  return out;
}

// Lists a folder and reads its files, going into subfolders to a depth.
void walk(pc::ImageDrive& drive, const pc::DosPath& folder, int depth) {
  pc::DosResult<std::vector<pc::Drive::Entry>> entries = drive.entries(folder);
  if (entries.failed()) return;
  for (const pc::Drive::Entry& e : entries.value()) {
    pc::DosPath path = folder;
    path.components.push_back(e.dos_name);
    if (e.directory) {
      if (depth > 0) walk(drive, path, depth - 1);
      continue;
    }
    pc::DosResult<int> fd = drive.open(path, pc::Access::read);
    if (fd.failed()) continue;
    read_all(fd.value());
    drive.closed(fd.value());
    close(fd.value());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string image = (sandbox().root() / "disk.img").string();
  std::ofstream(image, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                 static_cast<std::streamsize>(size));
  {
    pc::ImageDrive drive(image);
    std::vector<pc::byte> sector(pc::ImageDrive::sector_size, 0xA5);
    drive.read_sectors(0, sector);
    if (drive.has_root()) {
      walk(drive, {}, 3);
      drive.geometry();
      pc::DosPath made{{"MADE.TXT"}, pc::drive_index::a};
      std::vector<pc::byte> text(3000);
      for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<pc::byte>('a' + i % 26);
      pc::DosResult<int> fd = drive.create(made, false);
      if (!fd.failed()) {
        std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(drive.free_space(), text.size()));
        FUZZ_CHECK(write(fd.value(), text.data(), room) == static_cast<ssize_t>(room), "the host took the bytes");
        drive.modified(fd.value());
        drive.closed(fd.value());
        close(fd.value());
        pc::DosResult<int> back = drive.open(made, pc::Access::read);
        FUZZ_CHECK(!back.failed(), "the file DOS made opens");
        std::vector<pc::byte> got = read_all(back.value());
        drive.closed(back.value());
        close(back.value());
        FUZZ_CHECK(got == std::vector<pc::byte>(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(room)),
                   "the file reads back as written (%zu of %zu bytes)", got.size(), room);
        drive.remove(made);
      }
      pc::DosPath folder{{"NEWDIR"}, pc::drive_index::a};
      if (!drive.make_directory(folder).failed()) drive.remove_directory(folder);
    }
    // A sector written back as it was read, which makes the drive read its
    // FAT and folders again.
    if (drive.read_sectors(1, sector)) drive.write_sectors(1, sector);
  }
  std::ifstream after(image, std::ios::binary | std::ios::ate);
  FUZZ_CHECK(static_cast<std::size_t>(after.tellg()) == size, "the image kept its size of %zu bytes", size);
  return 0;
}
