// INT 13h, the BIOS disk service, over the drives on disk images.
#include "pc/bios/bios_data.h"
#include "pc/bios/functions.h"
#include "pc/bios/services.h"
#include "pc/host/fat_image.h"

namespace pc {

namespace {

constexpr byte first_fixed_disk = 0x80;

// The image behind a BIOS unit, if there is one.
ImageDrive* image_of(Hardware& hw, byte unit) {
  if (unit < first_fixed_disk) {
    if (unit > drive_index::b) return nullptr;
    auto* image = dynamic_cast<ImageDrive*>(hw.drive(unit));
    return image && image->floppy() && image->has_root() ? image : nullptr;
  }
  byte wanted = static_cast<byte>(unit - first_fixed_disk);
  for (byte i = drive_index::c; i < drive_count; ++i) {
    auto* image = dynamic_cast<ImageDrive*>(hw.drive(i));
    if (image && !image->floppy() && wanted-- == 0) return image;
  }
  return nullptr;
}

void set_status(Hardware& hw, byte unit, byte status) {
  constexpr word diskette_status = bda::diskette + 3, fixed_disk_status = bda::fixed_disk;
  hw.memory().write_byte(bios_data_segment, unit < first_fixed_disk ? diskette_status : fixed_disk_status, status);
}

byte last_status(Hardware& hw, byte unit) {
  constexpr word diskette_status = bda::diskette + 3, fixed_disk_status = bda::fixed_disk;
  return hw.memory().read_byte(bios_data_segment, unit < first_fixed_disk ? diskette_status : fixed_disk_status);
}

// The first sector's number from the disk's start, when the address is on
// the disk and every sector of the run is there.
std::optional<std::uint32_t> first_sector(const ImageDrive& image, const DiskAddress& at) {
  ImageDrive::Chs g = image.chs();
  if (at.sector == 0 || at.sector > g.sectors || at.head >= g.heads || at.cylinder >= g.cylinders || at.count == 0)
    return std::nullopt;
  std::uint32_t first = (std::uint32_t{at.cylinder} * g.heads + at.head) * g.sectors + at.sector - 1u;
  if (first + at.count > image.disk_sectors()) return std::nullopt;
  return first;
}

// Whether the transfer buffer ends within the megabyte.
bool buffer_fits(segment seg, word buffer, std::size_t bytes) {
  return static_cast<linear>(seg) * paragraph + buffer + bytes <= memory_size;
}

// The image and the sectors a read or write names, or the status that
// refuses it.
struct Transfer {
  ImageDrive* image = nullptr;
  std::uint32_t first = 0;
  std::size_t bytes = 0;
  byte status = disk_status::ok;
};
Transfer transfer_of(Hardware& hw, const DiskAddress& at, segment seg, word buffer) {
  Transfer t;
  t.image = image_of(hw, at.unit);
  if (!t.image) return {nullptr, 0, 0, disk_status::not_ready};
  std::optional<std::uint32_t> first = first_sector(*t.image, at);
  t.bytes = std::size_t{at.count} * ImageDrive::sector_size;
  if (!first || !buffer_fits(seg, buffer, t.bytes)) return {nullptr, 0, 0, disk_status::sector_not_found};
  t.first = *first;
  return t;
}

}  // namespace

byte bios_disk_read(Hardware& hw, const DiskAddress& at, segment seg, word buffer) {
  Transfer t = transfer_of(hw, at, seg, buffer);
  if (!t.image) return t.status;
  std::vector<byte> data(t.bytes);
  if (!t.image->read_sectors(t.first, data)) return disk_status::sector_not_found;
  hw.memory().write_run(seg, buffer, data);
  hw.work().charge(t.bytes);
  return disk_status::ok;
}

byte bios_disk_write(Hardware& hw, const DiskAddress& at, segment seg, word buffer) {
  Transfer t = transfer_of(hw, at, seg, buffer);
  if (!t.image) return t.status;
  if (t.image->read_only()) return disk_status::write_protected;
  std::vector<byte> data = hw.memory().read_run(seg, buffer, t.bytes);
  if (!t.image->write_sectors(t.first, data)) return disk_status::sector_not_found;
  hw.work().charge(t.bytes);
  return disk_status::ok;
}

byte bios_disk_verify(Hardware& hw, const DiskAddress& at) {
  ImageDrive* image = image_of(hw, at.unit);
  if (!image) return disk_status::not_ready;
  return first_sector(*image, at) ? disk_status::ok : disk_status::sector_not_found;
}

std::optional<DiskParameters> bios_disk_parameters(Hardware& hw, byte unit) {
  ImageDrive* image = image_of(hw, unit);
  if (!image) return std::nullopt;
  byte units = 0;
  for (byte u = unit < first_fixed_disk ? 0 : first_fixed_disk; image_of(hw, u); ++u) ++units;
  ImageDrive::Chs g = image->chs();
  // The drive type by the diskette's size: 360K, 1.2M, 720K, 1.44M, 2.88M.
  std::uint32_t kib = image->disk_sectors() / 2;
  byte type = kib <= 360 ? 0x01 : kib <= 720 ? 0x03 : kib <= 1200 ? 0x02 : kib <= 1440 ? 0x04 : 0x06;
  return DiskParameters{static_cast<word>(g.cylinders - 1), static_cast<byte>(g.heads - 1), g.sectors, units, type};
}

void bios_count_disks(Hardware& hw) {
  constexpr word diskettes_present = 0x0001, diskette_count_shift = 6, diskette_count_bits = 0x00C0;
  byte diskettes = 0, fixed = 0;
  for (byte u = 0; u <= drive_index::b; ++u)
    if (hw.drive(u)) diskettes = static_cast<byte>(u + 1);
  while (image_of(hw, static_cast<byte>(first_fixed_disk + fixed))) ++fixed;
  word equipment = hw.memory().read_word(bios_data_segment, bda::equipment);
  equipment = static_cast<word>(equipment & ~(diskettes_present | diskette_count_bits));
  if (diskettes) equipment = static_cast<word>(equipment | diskettes_present | (diskettes - 1) << diskette_count_shift);
  hw.memory().write_word(bios_data_segment, bda::equipment, equipment);
  hw.memory().write_byte(bios_data_segment, bda::fixed_disk + 1, fixed);
}

Service bios_disk_dispatch(Hardware& hw, Registers& r) {
  const byte unit = r.dl();
  // CH the cylinder's low byte, CL's bits 6-7 its high bits and 0-5 the sector.
  DiskAddress at{unit, static_cast<word>(high_byte(r.cx) | (r.cl() & 0xC0) << 2), high_byte(r.dx),
                 static_cast<byte>(r.cl() & 0x3F), r.al()};
  auto finish = [&](byte status) {
    set_status(hw, unit, status);
    r.set_ah(status);
    r.set_carry(status != disk_status::ok);
  };
  switch (r.ah()) {
    case bios_function::disk_reset:
      finish(image_of(hw, unit) || unit < first_fixed_disk ? disk_status::ok : disk_status::not_ready);
      return Service::handled;
    case bios_function::disk_status: {
      byte status = last_status(hw, unit);
      r.set_ah(status);
      r.set_carry(status != disk_status::ok);
      return Service::handled;
    }
    case bios_function::read_sectors:
    case bios_function::write_sectors:
    case bios_function::verify_sectors: {
      byte status = r.ah() == bios_function::read_sectors    ? bios_disk_read(hw, at, r.es, r.bx)
                    : r.ah() == bios_function::write_sectors ? bios_disk_write(hw, at, r.es, r.bx)
                                                             : bios_disk_verify(hw, at);
      finish(status);
      r.set_al(status == disk_status::ok ? at.count : 0);  // the sectors moved
      return Service::handled;
    }
    case bios_function::drive_parameters: {
      std::optional<DiskParameters> p = bios_disk_parameters(hw, unit);
      if (!p) {
        finish(disk_status::bad_command);
        return Service::handled;
      }
      finish(disk_status::ok);
      r.set_al(0);
      r.cx = make_word(low_byte(p->last_cylinder), static_cast<byte>(p->sectors | (p->last_cylinder >> 2 & 0xC0)));
      r.dx = make_word(p->last_head, p->units);
      if (unit < first_fixed_disk) r.bx = make_word(high_byte(r.bx), p->floppy_type);
      return Service::handled;
    }
    case bios_function::disk_type: {
      constexpr byte none = 0x00, diskette_with_change_line = 0x02, fixed_disk = 0x03;
      ImageDrive* image = image_of(hw, unit);
      r.set_carry(false);
      if (!image) {
        r.set_ah(none);
      } else if (unit < first_fixed_disk) {
        r.set_ah(diskette_with_change_line);
      } else {
        r.set_ah(fixed_disk);
        r.cx = high_word(image->disk_sectors());
        r.dx = low_word(image->disk_sectors());
      }
      return Service::handled;
    }
    case bios_function::change_line:
      // An image is never taken out: the disk has not changed.
      finish(image_of(hw, unit) ? disk_status::ok : disk_status::not_ready);
      return Service::handled;
    default:
      finish(disk_status::bad_command);
      return Service::handled;
  }
}

}  // namespace pc
