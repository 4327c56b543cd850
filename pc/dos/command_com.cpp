#include "pc/dos/command_com.h"

#include <algorithm>

#include "pc/core/vector_table.h"
#include "pc/dos/services.h"

namespace pc {

void list_command_com(std::vector<Drive::Entry>& root) {
  auto place =
      std::find_if(root.begin(), root.end(), [](const Drive::Entry& e) { return e.dos_name >= "COMMAND.COM"; });
  if (place != root.end() && place->dos_name == "COMMAND.COM") return;
  root.insert(place, Drive::Entry{"COMMAND.COM", false, true, true, command_com_image().size(),
                                  host_seconds({command_com_time, command_com_date})});
}

bool is_command_com(const DosPath& path) {
  return path.drive == drive_index::c && path.components.size() == 1 && path.components[0] == "COMMAND.COM";
}

std::vector<byte> command_com_image() {
  constexpr byte pushf = 0x9C, call_far = 0x9A, jc = 0x72, int_n = 0xCD, jmp_short = 0xEB, iret = 0xCF, nop = 0x90;
  std::vector<byte> image = {
      pushf,                                                              // 100h
      call_far, interrupt_vector::command_interpreter, 0x00,              // 101h: CALL F000:00FFh
      low_byte(service_area_segment), high_byte(service_area_segment),
      jc, 0xF8,                                                           // 106h: again when the model asks
      int_n, interrupt_vector::dos,                                       // 108h: EXEC or the end
      jmp_short, 0xF4,                                                    // 10Ah
      iret,                                                               // 10Ch: the break handler
      nop,
      0x00, 0x00,                                                         // 10Eh: not started
  };
  static_assert(command_com::after_step == command_com::entry + 6);
  static_assert(command_com::break_handler == command_com::entry + 12);
  static_assert(command_com::started == command_com::entry + 14);
  return image;
}

}  // namespace pc
