// INT 25h and 26h: a drive's logical sectors, read and written directly.
#include "pc/dos/services.h"
#include "pc/host/fat_image.h"

namespace pc {

namespace {

namespace result {
constexpr word done = 0x0000;
constexpr word no_such_drive = 0x0101;
constexpr word not_ready = 0x8002;
constexpr word write_protected = 0x0300;
constexpr word sector_not_found = 0x0408;
constexpr word no_sectors = 0x800C;
}  // namespace result

struct Transfer {
  ImageDrive* image = nullptr;
  word error = result::done;
  std::size_t bytes = 0;
};

Transfer transfer_of(Dos& m, byte drive, word count) {
  Drive* d = m.drive(drive);
  if (!d) return {nullptr, result::no_such_drive};
  if (!d->ready()) return {nullptr, result::not_ready};
  auto* image = dynamic_cast<ImageDrive*>(d);
  if (!image) return {nullptr, result::no_sectors};
  // A run past the image's end is found by the read or write, which then
  // moves nothing.
  if (count == 0) return {nullptr, result::sector_not_found};
  return {image, result::done, std::size_t{count} * image->logical_sector_size()};
}

}  // namespace

word dos_absolute_read(Dos& m, byte drive, word first, word count, FarPointer buffer) {
  Transfer t = transfer_of(m, drive, count);
  if (!t.image) return t.error;
  std::vector<byte> data(t.bytes);
  if (!t.image->read_logical(first, data)) return result::sector_not_found;
  m.memory().write_run(buffer.seg, buffer.offset, data);
  m.work().charge(t.bytes);
  return result::done;
}

word dos_absolute_write(Dos& m, byte drive, word first, word count, FarPointer buffer) {
  Transfer t = transfer_of(m, drive, count);
  if (!t.image) return t.error;
  if (t.image->read_only()) return result::write_protected;
  if (!t.image->write_logical(first, m.memory().read_run(buffer.seg, buffer.offset, t.bytes)))
    return result::sector_not_found;
  m.work().charge(t.bytes);
  return result::done;
}

}  // namespace pc
