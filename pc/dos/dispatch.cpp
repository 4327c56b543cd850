// INT 21h: decodes the registers and hands each function to its typed service.
#include <array>

#include "pc/dos/functions.h"
#include "pc/dos/services.h"

namespace pc {

namespace {

constexpr byte direct_input_request = 0xFF;
constexpr byte invalid_subfunction = 0xFF;
constexpr byte date_taken = 0x00, date_refused = 0xFF;

}  // namespace

namespace {

// Where MS-DOS checks for Ctrl-C before it serves a call: the console
// services but for 06h and 07h, a read or write of the console device,
// and with BREAK ON every call but those two; never a call that ends the
// program.
bool checks_break(Dos& m, const Registers& r) {
  switch (r.ah()) {
    case dos_function::direct_console_io:
    case dos_function::direct_character_input:
      return false;
    case dos_function::program_terminate:
    case dos_function::terminate:
    case dos_function::stay_resident:
      return false;
    case dos_function::read:
    case dos_function::write:
      if (m.break_checking) return true;
      {
        constexpr word console_bits = 0x80 | 0x03;  // a device, the console's input or output
        DosResult<word> info = dos_device_information(m, r.bx);
        return !info.failed() && (info.value() & console_bits) > 0x80;
      }
    default:
      return r.ah() <= dos_function::flush_and_input || m.break_checking;
  }
}

}  // namespace

KeyWait dos_key_wait(Dos& m, const Registers& r) {
  if (!m.keyboard().is_terminal() || m.pending_scan_code) return KeyWait::none;
  auto typed_key_there = [&] { return bios_peek_key(m).has_value(); };
  switch (r.ah()) {
    case dos_function::character_input_echo:
    case dos_function::direct_character_input:
    case dos_function::character_input:
    case dos_function::buffered_input:
      return standard_input_typed(m) && !typed_key_there() ? KeyWait::blocks : KeyWait::none;
    case dos_function::read: {
      OpenFile* f = m.handles().find(r.bx);
      const CharacterDevice* device = f ? std::get_if<CharacterDevice>(&f->target) : nullptr;
      bool console = device && *device == CharacterDevice::console;
      return console && m.console_line.empty() && !typed_key_there() ? KeyWait::blocks : KeyWait::none;
    }
    case dos_function::direct_console_io:
      if (r.dl() != 0xFF) return KeyWait::none;
      [[fallthrough]];
    case dos_function::input_status:
      return standard_input_typed(m) && !typed_key_there() ? KeyWait::finds_none : KeyWait::none;
    default:
      return KeyWait::none;
  }
}

namespace {

// The services that reach the drives only through a handle's buffers, or
// not at all: every other one (an open, a search, a rename, the FCB calls,
// EXEC, an end, a reset) finds the host's files as every byte written has
// left them, all buffers flushed first.
constexpr std::array<bool, 256> leaves_buffers = [] {
  std::array<bool, 256> t{};
  namespace f = dos_function;
  for (byte ah : {f::character_input_echo, f::character_output, f::direct_console_io, f::direct_character_input,
                  f::character_input, f::display_string, f::buffered_input, f::input_status, f::flush_and_input,
                  f::current_drive, f::set_transfer_area, f::set_vector, f::get_date, f::set_date, f::get_time,
                  f::set_time, f::get_transfer_area, f::get_version, f::break_checking, f::indos_flag, f::get_vector,
                  f::read, f::write, f::seek, f::ioctl, f::duplicate, f::allocate, f::free_memory, f::resize,
                  f::set_psp, f::get_psp, f::get_verify, f::extended_error, f::get_psp_documented})
    t[ah] = true;
  return t;
}();

}  // namespace

Service dos_dispatch(Dos& m, Registers& r) {
  if (!leaves_buffers[r.ah()]) m.file_buffers().flush_all();
  // A Ctrl-C found ends the program, or calls its handler and asks again.
  if (checks_break(m, r) && dos_check_break(m)) return Service::handled;
  switch (r.ah()) {
    case dos_function::program_terminate:
      dos_terminate(m, 0);
      return Service::handled;
    case dos_function::character_input_echo:
      r.set_al(dos_character_input_echo(m));
      return Service::handled;
    case dos_function::direct_console_io:
      if (r.dl() == direct_input_request) {
        std::optional<byte> c = dos_direct_console_input(m);
        r.set_zero(!c);
        r.set_al(c.value_or(0));
      } else {
        dos_direct_console_output(m, r.dl());
        r.set_al(r.dl());
      }
      return Service::handled;
    case dos_function::direct_character_input:
      r.set_al(dos_direct_character_input(m));
      return Service::handled;
    case dos_function::input_status:
      r.set_al(dos_input_waiting(m) ? 0xFF : 0x00);
      return Service::handled;
    case dos_function::flush_and_input: {
      dos_flush_input(m);
      byte then = r.al();
      bool runs = then == dos_function::character_input_echo || then == dos_function::direct_console_io ||
                  then == dos_function::direct_character_input || then == dos_function::character_input ||
                  then == dos_function::buffered_input;
      if (!runs) {
        r.set_al(0);
        return Service::handled;
      }
      r.set_ah(then);
      Service s = dos_dispatch(m, r);
      r.set_ah(dos_function::flush_and_input);
      return s;
    }
    case dos_function::select_drive:
      r.set_al(dos_select_drive(m, r.dl()));
      return Service::handled;
    case dos_function::current_drive:
      r.set_al(dos_current_drive(m));
      return Service::handled;
    case dos_function::disk_space: {
      std::optional<DiskSpace> d = dos_disk_space(m, r.dl());
      if (!d) {
        r.ax = 0xFFFF;  // an invalid drive
      } else {
        r.ax = d->sectors_per_cluster;
        r.bx = d->free_clusters;
        r.cx = d->bytes_per_sector;
        r.dx = d->total_clusters;
      }
      return Service::handled;
    }
    case dos_function::make_directory:
      complete(m, r, dos_make_directory(m, r.ds, r.dx));
      return Service::handled;
    case dos_function::remove_directory:
      complete(m, r, dos_remove_directory(m, r.ds, r.dx));
      return Service::handled;
    case dos_function::change_directory:
      complete(m, r, dos_change_directory(m, r.ds, r.dx));
      return Service::handled;
    case dos_function::current_directory:
      complete(m, r, dos_current_directory(m, r.dl(), r.ds, r.si));
      return Service::handled;
    case dos_function::set_transfer_area:
      dos_set_transfer_area(m, {r.ds, r.dx});
      return Service::handled;
    case dos_function::get_transfer_area: {
      FarPointer a = dos_transfer_area(m);
      r.es = a.seg;
      r.bx = a.offset;
      return Service::handled;
    }
    case dos_function::find_first:
      complete(m, r, dos_find_first(m, r.ds, r.dx, r.cx));
      return Service::handled;
    case dos_function::find_next:
      complete(m, r, dos_find_next(m));
      return Service::handled;
    case dos_function::set_vector:
      dos_set_vector(m, r.al(), {r.ds, r.dx});
      return Service::handled;
    case dos_function::get_vector: {
      FarPointer v = dos_get_vector(m, r.al());
      r.es = v.seg;
      r.bx = v.offset;
      return Service::handled;
    }
    case dos_function::get_date: {
      LocalTime t = dos_date_and_time(m);
      r.cx = t.year;
      r.dx = make_word(t.month, t.day);
      r.set_al(t.weekday);
      return Service::handled;
    }
    case dos_function::get_time: {
      LocalTime t = dos_date_and_time(m);
      r.cx = make_word(t.hour, t.minute);
      r.dx = make_word(t.second, t.hundredths);
      return Service::handled;
    }
    case dos_function::set_date:
      r.set_al(dos_date_valid(r.cx, high_byte(r.dx), r.dl()) ? date_taken : date_refused);
      return Service::handled;
    case dos_function::set_time:
      r.set_al(dos_time_valid(high_byte(r.cx), r.cl(), high_byte(r.dx), r.dl()) ? date_taken : date_refused);
      return Service::handled;
    case dos_function::get_version:
      r.ax = make_word(model_dos_version.minor, model_dos_version.major);
      r.bx = make_word(model_dos_version.oem, 0);
      r.cx = 0;
      return Service::handled;
    case dos_function::stay_resident:
      dos_stay_resident(m, r.al(), r.dx);
      return Service::handled;
    case dos_function::exec: {
      constexpr byte load_and_execute = 0x00, load_only = 0x01, overlay = 0x03;
      if (r.al() == overlay) {
        complete_keeping_ax(m, r, dos_load_overlay(m, {r.ds, r.dx}, {r.es, r.bx}));
        return Service::handled;
      }
      if (r.al() != load_and_execute && r.al() != load_only) {
        complete(m, r, DosError::invalid_function);
        return Service::handled;
      }
      DosResult<Registers> child = dos_execute(m, {r.ds, r.dx}, {r.es, r.bx}, r, r.al() == load_and_execute);
      if (child.failed()) {
        complete(m, r, child.error());
      } else {
        r = child.value();
      }
      return Service::handled;
    }
    case dos_function::break_checking: {
      std::optional<bool> state = dos_break_checking(m, r.al(), r.dl() != 0);
      if (state) {
        r.dx = make_word(high_byte(r.dx), *state ? 1 : 0);
      } else {
        r.set_al(invalid_subfunction);
      }
      return Service::handled;
    }
    case dos_function::allocate: {
      word largest = 0;
      DosResult<word> block = dos_allocate(m, r.bx, largest);
      complete(m, r, block);
      if (block.failed()) r.bx = largest;
      return Service::handled;
    }
    case dos_function::free_memory: {
      complete_keeping_ax(m, r, dos_free(m, r.es));
      return Service::handled;
    }
    case dos_function::resize: {
      word largest = 0, ax = r.ax;
      DosResult<word> done = dos_resize(m, r.es, r.bx, largest);
      complete(m, r, done);
      if (done.failed()) {
        if (done.error() == DosError::insufficient_memory) r.bx = largest;
      } else {
        r.ax = ax;
      }
      return Service::handled;
    }
    case dos_function::child_return_code:
      r.ax = dos_child_return_code(m);
      return Service::handled;
    case dos_function::get_psp:
    case dos_function::get_psp_documented:
      r.bx = dos_current_psp(m);
      return Service::handled;
    case dos_function::create_psp:
      dos_create_psp(m, r.dx);
      return Service::handled;
    case dos_function::create_child_psp:
      dos_create_child_psp(m, r.dx, r.si, r);
      return Service::handled;
    case dos_function::character_output:
      r.set_al(dos_character_output(m, r.dl()));
      return Service::handled;
    case dos_function::character_input:
      r.set_al(dos_character_input(m));
      return Service::handled;
    case dos_function::display_string:
      dos_display_string(m, r.ds, r.dx);
      return Service::handled;
    case dos_function::buffered_input:
      dos_buffered_input(m, r.ds, r.dx);
      return Service::handled;
    case dos_function::create:
      complete(m, r, dos_create(m, r.ds, r.dx, r.cx));
      return Service::handled;
    case dos_function::open:
      complete(m, r, dos_open(m, r.ds, r.dx, r.al()));
      return Service::handled;
    case dos_function::close:
      complete(m, r, dos_close(m, r.bx));
      return Service::handled;
    case dos_function::read:
      complete(m, r, dos_read(m, r.bx, r.ds, r.dx, r.cx));
      return Service::handled;
    case dos_function::write:
      complete(m, r, dos_write(m, r.bx, r.ds, r.dx, r.cx));
      return Service::handled;
    case dos_function::remove:
      complete(m, r, dos_delete(m, r.ds, r.dx));
      return Service::handled;
    case dos_function::seek: {
      DosResult<dword> moved = dos_seek(m, r.bx, static_cast<dword>(r.cx) << 16 | r.dx, r.al());
      complete(m, r, moved.failed() ? DosResult<word>(moved.error()) : DosResult<word>(low_word(moved.value())));
      if (!moved.failed()) r.dx = high_word(moved.value());
      return Service::handled;
    }
    case dos_function::terminate:
      dos_terminate(m, r.al());
      return Service::handled;
    case dos_function::attributes: {
      constexpr byte get = 0x00, set = 0x01;
      if (r.al() == get) {
        DosResult<word> a = dos_get_attributes(m, r.ds, r.dx);
        complete(m, r, a);
        if (!a.failed()) r.cx = a.value();
      } else if (r.al() == set) {
        complete(m, r, dos_set_attributes(m, r.ds, r.dx, r.cx));
      } else {
        complete(m, r, DosError::invalid_function);
      }
      return Service::handled;
    }
    case dos_function::ioctl: {
      constexpr byte get_info = 0x00, set_info = 0x01, removable = 0x08, remote = 0x09;
      if (r.al() == removable) {
        complete(m, r, dos_removable(m, r.bl()));
        return Service::handled;
      }
      DosResult<word> info = r.al() == get_info   ? dos_device_information(m, r.bx)
                             : r.al() == set_info ? dos_set_device_information(m, r.bx, r.dx)
                             : r.al() == remote   ? dos_remote(m, r.bl())
                                                  : DosResult<word>(DosError::invalid_function);
      word ax = r.ax;
      complete(m, r, info);
      if (!info.failed()) {
        r.dx = info.value();
        if (low_byte(ax) == remote) r.ax = ax;
      }
      return Service::handled;
    }
    case dos_function::duplicate:
      complete(m, r, dos_duplicate(m, r.bx));
      return Service::handled;
    case dos_function::force_duplicate: {
      complete_keeping_ax(m, r, dos_force_duplicate(m, r.bx, r.cx));
      return Service::handled;
    }
    case dos_function::rename:
      complete(m, r, dos_rename(m, r.ds, r.dx, r.es, r.di));
      return Service::handled;
    case dos_function::file_stamp: {
      constexpr byte get = 0x00, set = 0x01;
      if (r.al() == get) {
        DosResult<DosStamp> st = dos_file_stamp(m, r.bx);
        complete(m, r, st.failed() ? DosResult<word>(st.error()) : DosResult<word>(r.ax));
        if (!st.failed()) {
          r.cx = st.value().time;
          r.dx = st.value().date;
        }
      } else if (r.al() == set) {
        complete_keeping_ax(m, r, dos_set_file_stamp(m, r.bx, {r.cx, r.dx}));
      } else {
        complete(m, r, DosError::invalid_function);
      }
      return Service::handled;
    }
    case dos_function::create_new:
      complete(m, r, dos_create_new(m, r.ds, r.dx, r.cx));
      return Service::handled;
    case dos_function::disk_reset:
      dos_disk_reset(m);
      return Service::handled;
    case dos_function::fcb_open:
      r.set_al(dos_fcb_open(m, {r.ds, r.dx}));
      return Service::handled;
    case dos_function::fcb_close:
      r.set_al(dos_fcb_close(m, {r.ds, r.dx}));
      return Service::handled;
    case dos_function::fcb_create:
      r.set_al(dos_fcb_create(m, {r.ds, r.dx}));
      return Service::handled;
    case dos_function::fcb_find_first:
    case dos_function::fcb_find_next:
      r.set_al(dos_fcb_find(m, {r.ds, r.dx}, r.ah() == dos_function::fcb_find_first));
      return Service::handled;
    case dos_function::fcb_delete:
      r.set_al(dos_fcb_delete(m, {r.ds, r.dx}));
      return Service::handled;
    case dos_function::fcb_rename:
      r.set_al(dos_fcb_rename(m, {r.ds, r.dx}));
      return Service::handled;
    case dos_function::fcb_read:
    case dos_function::fcb_write:
      r.set_al(dos_fcb_sequential(m, {r.ds, r.dx}, r.ah() == dos_function::fcb_write));
      return Service::handled;
    case dos_function::fcb_random_read:
    case dos_function::fcb_random_write:
      r.set_al(dos_fcb_random(m, {r.ds, r.dx}, r.ah() == dos_function::fcb_random_write));
      return Service::handled;
    case dos_function::fcb_block_read:
    case dos_function::fcb_block_write:
      r.set_al(dos_fcb_block(m, {r.ds, r.dx}, r.cx, r.ah() == dos_function::fcb_block_write));
      return Service::handled;
    case dos_function::fcb_file_size:
      r.set_al(dos_fcb_file_size(m, {r.ds, r.dx}));
      return Service::handled;
    case dos_function::fcb_set_random_record:
      dos_fcb_set_random_record(m, {r.ds, r.dx});
      return Service::handled;
    case dos_function::parse_name: {
      ParsedName parsed = dos_parse_name(m, {r.ds, r.si}, {r.es, r.di}, r.al());
      r.set_al(parsed.answer);
      r.si = parsed.end.offset;
      return Service::handled;
    }
    case dos_function::default_drive_parameters:
    case dos_function::drive_parameters: {
      constexpr byte current = 0, found = 0x00;
      std::optional<FarPointer> block =
          dos_drive_parameters(m, r.ah() == dos_function::drive_parameters ? r.dl() : current);
      r.set_al(block ? found : invalid_subfunction);
      if (block) {
        r.ds = block->seg;
        r.bx = block->offset;
      }
      return Service::handled;
    }
    case dos_function::list_of_lists: {
      FarPointer lol = dos_list_of_lists(m);
      r.es = lol.seg;
      r.bx = lol.offset;
      return Service::handled;
    }
    case dos_function::default_allocation_info:
    case dos_function::allocation_info: {
      constexpr byte current = 0;
      std::optional<AllocationInfo> a =
          dos_allocation_info(m, r.ah() == dos_function::allocation_info ? r.dl() : current);
      if (!a) {
        r.set_al(invalid_subfunction);  // an invalid drive
        return Service::handled;
      }
      r.set_al(a->sectors_per_cluster);
      r.cx = a->bytes_per_sector;
      r.dx = a->total_clusters;
      r.ds = a->media_byte.seg;
      r.bx = a->media_byte.offset;
      return Service::handled;
    }
    case dos_function::set_verify:
      dos_set_verify(m, r.al() != 0);
      return Service::handled;
    case dos_function::get_verify:
      r.set_al(dos_verify(m) ? 1 : 0);
      return Service::handled;
    case dos_function::indos_flag: {
      FarPointer flag = dos_indos_flag(m);
      r.es = flag.seg;
      r.bx = flag.offset;
      return Service::handled;
    }
    case dos_function::switch_character: {
      std::optional<byte> c = dos_switch_character(m, r.al(), r.dl());
      if (!c) {
        r.set_al(invalid_subfunction);
      } else {
        r.set_al(0);
        r.dx = make_word(high_byte(r.dx), *c);
      }
      return Service::handled;
    }
    case dos_function::country_information: {
      constexpr word set_country = 0xFFFF;
      if (r.dx == set_country) {
        complete(m, r, DosError::invalid_function);
        return Service::handled;
      }
      DosResult<word> country = dos_country_information(m, r.al(), {r.ds, r.dx});
      complete(m, r, country);
      if (!country.failed()) r.bx = country.value();
      return Service::handled;
    }
    case dos_function::set_psp:
      dos_set_psp(m, r.bx, r);
      return Service::handled;
    case dos_function::allocation_strategy:
      complete(m, r, dos_allocation_strategy(m, r.al(), r.bx));
      return Service::handled;
    case dos_function::extended_error: {
      ExtendedError e = dos_extended_error(m);
      r.ax = e.code;
      r.bx = make_word(e.error_class, e.action);
      r.cx = make_word(e.locus, r.cl());
      return Service::handled;
    }
    case dos_function::create_temporary:
      complete(m, r, dos_create_temporary(m, r.ds, r.dx, r.cx));
      return Service::handled;
    case dos_function::lock_region:
      complete(m, r, DosError::invalid_function);  // without SHARE, as MS-DOS answers
      return Service::handled;
    case dos_function::extended_country: {
      DosResult<word> written = dos_extended_country(m, r.al(), {r.es, r.di}, r.cx);
      complete_keeping_ax(m, r, written);
      if (!written.failed()) r.cx = written.value();
      return Service::handled;
    }
    case dos_function::code_page: {
      DosResult<CodePages> pages = dos_code_page(m, r.al(), r.bx);
      word ax = r.ax;
      complete(m, r, pages.failed() ? DosResult<word>(pages.error()) : DosResult<word>(ax));
      if (!pages.failed()) {
        r.bx = pages.value().active;
        r.dx = pages.value().system;
      }
      return Service::handled;
    }
    case dos_function::handle_count: {
      complete_keeping_ax(m, r, dos_set_handle_count(m, r.bx));
      return Service::handled;
    }
    case dos_function::commit: {
      complete_keeping_ax(m, r, dos_commit(m, r.bx));
      return Service::handled;
    }
    default:
      return Service::not_offered;
  }
}

}  // namespace pc
